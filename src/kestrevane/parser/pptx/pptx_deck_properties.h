// Deck-wide settings: part reading, typeface classes, core properties, default language.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/convert.h"
#include "kestrevane/model/document.h"
#include "kestrevane/parser/core_properties.h"
#include "zip/archive.h"

namespace kestrevane::parser::pptx {

// The part's text; fails with "Missing {} in PPTX: {}" or "Failed to read {}: {}".
ConvertOutcome<std::string> read_pptx_part(const qv::zip::Archive& archive, const std::string& name);

// 0 serif, 1 sans-serif, 2 monospace, from pitchFamily's upper nibble, else the panose.
std::optional<std::uint8_t> typeface_class(const std::optional<std::string>& pitch_family,
                                           const std::optional<std::string>& panose);

// Lower-case typeface to its class, from the latin elements of the deck's slides,
// layouts, masters, themes, charts and notes; the first declaration wins.
std::map<std::string, std::uint64_t> read_typeface_classes(const qv::zip::Archive& archive);

}  // namespace kestrevane::parser::pptx

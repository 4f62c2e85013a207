// The few DrawingML readers the chart readers lean on, kept local until the shared
// drawing readers are in this tree; the names match theirs so the switch is a rename.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/model/common.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/xml/event.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::chart {

struct DrawingColor {
  std::optional<model::Rgb> color;
  std::optional<double> alpha;
};

// Full name or local part equal to `key`; references resolved.
std::optional<std::string> attr_value(const xml::Event& tag, std::string_view key);
std::optional<std::string> resolve_general_ref(const xml::Event& reference);
// srgbClr (hex "val"), sysClr ("lastClr") or schemeClr (through the colour map, then the
// theme).
std::optional<model::Rgb> color_from_element(const xml::Event& tag, const ThemeColorMap& theme,
                                             const ColorMap& color_map);
// Called right after the colour's start tag; reads to its end tag. Of the modifiers only
// "alpha" is applied.
DrawingColor read_color(xml::Reader& reader, const xml::Event& tag, const ThemeColorMap& theme,
                        const ColorMap& color_map);
// "cap": "flat" 0, "rnd" 1, "sq" 2; 255 for anything else.
std::uint8_t parse_line_cap(const xml::Event& tag);

}  // namespace kestrevane::parser::chart

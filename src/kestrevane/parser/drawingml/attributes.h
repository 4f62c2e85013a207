// Attribute lookups on a start tag, shared by every DrawingML reader. The members differ
// on purpose in key matching, decoding and failure value; each reader names the one it
// means. The first attribute that matches ends the search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/model/common.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::drawingml {

// Full name or local part equal to `key`; strict UTF-8 with references resolved.
std::optional<std::string> attr_value(const xml::Event& tag, std::string_view key);
// Local part only; lossy UTF-8, references left as written.
std::optional<std::string> attr_local_value(const xml::Event& tag, std::string_view key);
std::optional<std::int64_t> attr_i64(const xml::Event& tag, std::string_view key);
// Local part only; raw bytes trimmed of Unicode white space, not entity-decoded.
std::optional<double> attr_f64(const xml::Event& tag, std::string_view key);
// As attr_local_value, not trimmed.
std::optional<double> attr_local_f64(const xml::Event& tag, std::string_view key);
// Exactly "true" or "1".
bool attr_local_flag(const xml::Event& tag, std::string_view key);
// An integer EMU text in points.
std::optional<double> attr_emu_int_pt(const xml::Event& tag, std::string_view key);
// "rot" in degrees within [0, 360); none for no turn at all and for values that are not
// finite.
std::optional<double> rotation_degrees(const xml::Event& tag);
// "w" as an integer; 0 when it is unusable.
std::int64_t line_width_emu(const xml::Event& tag);
std::optional<model::Rgb> hex_color_from_value(const std::optional<std::string>& text);

// The text of a reference reported as an event of its own; none for names that are
// neither predefined nor numeric.
std::optional<std::string> resolve_general_ref(const xml::Event& reference);

// The integer and float syntaxes of the helpers above, for texts read some other way.
std::optional<std::int64_t> parse_drawing_i64(std::string_view text);
std::optional<double> parse_drawing_f64(std::string_view text);

}  // namespace kestrevane::parser::drawingml

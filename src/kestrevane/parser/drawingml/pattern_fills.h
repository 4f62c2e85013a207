// Pattern and gradient fills of shapes, and small reader helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/shape.h"
#include "kestrevane/parser/drawingml/text_properties.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::drawingml {

using PatternPreset = std::uint8_t;  // 255: no pattern

struct ShapeGradient {
  std::vector<model::GradientStop> stops;
  double angle = 0.0;  // degrees as written
  std::optional<model::GradientPath> path;
  bool operator==(const ShapeGradient&) const = default;
};

PatternPreset parse_pattern_preset(const std::optional<std::string>& prst);
// Called right after the pattFill start; with preset 255 nothing is read.
model::PatternFill read_pattern_fill(PatternPreset preset, xml::Reader& reader, const DrawingTheme& theme);
// Called right after the gradFill start; none when no stop has a colour.
std::optional<ShapeGradient> read_shape_gradient_fill(xml::Reader& reader, const DrawingTheme& theme);
// Consumes events through the end tag that closes `name`.
void skip_xml_element(xml::Reader& reader, std::string_view name);
std::optional<std::int64_t> parse_opt_i64(const std::optional<std::string>& text);
bool parse_bool_attr(const std::optional<std::string>& text);

}  // namespace kestrevane::parser::drawingml

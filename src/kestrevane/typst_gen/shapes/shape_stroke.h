// Outlines of shapes, connectors and frames as Typst strokes, and the colour texts the
// shape writers share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/model/common.h"
#include "kestrevane/model/shape.h"

namespace kestrevane::typst_gen::shapes {

// clamp(opacity, 0, 1), where NaN, as an unreadable opacity, counts as opaque.
double clamp_opacity(double opacity);
// round(clamp_opacity(opacity) × 255).
std::uint8_t alpha_of(double opacity);

// "rgb(r, g, b)" and "rgb(r, g, b, a)".
std::string rgb_text(const model::Rgb& color);
std::string rgba_text(const model::Rgb& color, std::uint8_t alpha);
// With the alpha of the opacity when there is one.
std::string paint_text(const model::Rgb& color, std::optional<double> opacity);

// Typst's name for the dash code, also used by the border writer.
std::string_view dash_style_name(model::DashStyle dash);

// "round", "bevel" or "miter" for the join codes 0, 1 and 2.
const char* join_name(std::uint8_t join);

// "(paint: …, thickness: …pt, dash: …, join: …, cap: …)".
std::string format_stroke_dict(const model::LineStyle& line, std::string_view paint);
// The dictionary painted with the line's own colour.
std::string format_line_stroke(const model::LineStyle& line);

// ", stroke: …" for a present line; dash code 6 is ", stroke: none".
void write_shape_stroke(std::string& out, const std::optional<model::LineStyle>& line,
                        std::optional<double> opacity);

// A present line whose dash code is not 6 (the code of an explicitly absent line).
bool line_is_drawn(const std::optional<model::LineStyle>& line);
// Drawn, and wider than 0.
bool outline_is_visible(const std::optional<model::LineStyle>& line);

}  // namespace kestrevane::typst_gen::shapes

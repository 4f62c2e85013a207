// The paints of a shape's interior: solid colours, linear gradients and preset patterns.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "kestrevane/model/shape.h"

namespace kestrevane::typst_gen::shapes {

// ", fill: rgb(…)", with the alpha of the opacity when there is one.
void write_fill_paint(std::string& out, const model::Rgb& color, std::optional<double> opacity);

// The paint value alone: nothing for no stops, a colour for one, else "gradient.linear(…)",
// or "gradient.radial(…)" for a gradient that spreads from a focus.
void write_gradient_paint(std::string& out, std::span<const model::GradientStop> stops, double angle,
                          std::optional<double> opacity, const std::optional<model::GradientPath>& path = std::nullopt);

// Whether the preset has a drawing; other codes (255 among them) mean no pattern fill.
bool pattern_has_drawing(const model::PatternFill& pattern);
// A "tiling(…)[…]" paint of the preset; nothing for a code without a drawing.
void write_pattern_paint(std::string& out, const model::PatternFill& pattern);

// The shape's fill argument: the pattern, else the gradient, else the solid colour.
void write_shape_fill(std::string& out, const model::Shape& shape);
// Whether `write_shape_fill` writes the pattern, a gradient or a solid colour.
bool shape_has_pattern(const model::Shape& shape);
bool shape_has_gradient(const model::Shape& shape);
bool shape_has_fill(const model::Shape& shape);

}  // namespace kestrevane::typst_gen::shapes

// Shadows the markup cannot draw (blurred, or under a translucent fill or outline) as a
// small SVG picture of the shape in the shadow colour.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/model/shape.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen::shapes {

// "x,y" texts of the points scaled to the box and moved by the margin.
std::vector<std::string> svg_point_list(std::span<const model::Point> points, double width, double height,
                                        double pad);

// Stores the picture under the next picture number and places it at the shadow's offset;
// writes nothing, and takes no number, when nothing would be drawn or a number of the
// picture would not be finite.
void write_shape_svg(std::string& out, TypstGenContext& context, const model::ShapeGeometry& geometry, double width,
                     double height, const std::optional<model::LineStyle>& line, const model::Shadow& shadow,
                     double fill_alpha, double line_alpha, double dx, double dy);

}  // namespace kestrevane::typst_gen::shapes

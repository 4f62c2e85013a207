// Effects the markup cannot draw as small SVG pictures: shadows (blurred, or under a
// translucent fill or outline) in the shadow colour, shadows inside a shape's outline and
// shapes whose edges fade.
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

// The shadow inside the outline of a shape drawn in the box at the origin, its silhouette
// moved by (dx, dy); `alpha` scales the shadow's own (the fill's opacity).
void write_inner_shadow_svg(std::string& out, TypstGenContext& context, const model::ShapeGeometry& geometry,
                            double width, double height, const model::Shadow& shadow, double alpha, double dx,
                            double dy);

// The shape's solid fill, inner shadow (moved by the offset) and solid outline, fading to
// nothing over its soft edge. False, writing nothing, for a shape without a soft edge or
// with a paint the picture does not draw (gradients, patterns, dashes), and once the
// generation's budget of rasterised area is spent.
bool write_soft_edged_shape_svg(std::string& out, TypstGenContext& context, const model::Shape& shape, double width,
                                double height, double inner_dx, double inner_dy);

}  // namespace kestrevane::typst_gen::shapes

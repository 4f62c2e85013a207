// Drawing shapes of every source format as Typst markup: shadow, rotation, geometry with
// its fill and outline, and arrowheads.
#pragma once

#include <optional>
#include <string>

#include "kestrevane/model/shape.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen::shapes {

// Appends the shape drawn at the origin of the caller's placement, in a box of the given
// size; a size that is not finite draws nothing. The context keeps the shadow pictures.
void write_shape(std::string& out, const model::Shape& shape, double width, double height,
                 TypstGenContext& context);

// "width: …pt, height: …pt", then the fill and the outline arguments.
void write_shape_box_args(std::string& out, const model::Shape& shape, double width, double height);

// The smaller side, the width when the height is NaN.
double shorter_side(double width, double height);
// The radius within 0 … shorter_side / 2.
double clamp_corner_radius(double radius, double width, double height);

// A filled triangle at the "to" end of the segment, sized by the line width.
void write_arrowhead(std::string& out, const std::optional<model::LineStyle>& line,
                     std::optional<double> line_opacity, double from_x, double from_y, double to_x, double to_y);

}  // namespace kestrevane::typst_gen::shapes

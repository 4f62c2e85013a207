// The lit and shaded edges of a shape's top bevel, laid over its fill.
#pragma once

#include <string>

#include "kestrevane/model/shape.h"

namespace kestrevane::typst_gen::shapes {

// Nothing for a shape without a bevel, without a fill, or drawn as a line; else one
// overlay of the shape's outline, in the same box as the shape.
void write_shape_bevel(std::string& out, const model::Shape& shape, double width, double height);

}  // namespace kestrevane::typst_gen::shapes

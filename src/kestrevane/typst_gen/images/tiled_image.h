// A picture repeated over its frame: the frame's outline painted with a tiling of it.
#pragma once

#include <string>

#include "kestrevane/model/image.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen::images {

// Writes the outline (the clip's sub-paths, the rounded rectangle or ellipse of its corner
// shape, else the whole frame) of `width` × `height` pt filled with the tiles; an empty
// frame when the picture or its tiles cannot be written.
void write_tiled_image(std::string& out, const model::Image& image, double width, double height,
                       TypstGenContext& context);

}  // namespace kestrevane::typst_gen::images

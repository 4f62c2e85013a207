// Edits of an SVG picture's text that stand in for what the engine cannot do to a
// picture it places: fitting it to its frame, clipping it to an outline.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "kestrevane/model/shape.h"
#include "kestrevane/parser/drawingml/picture_shapes.h"

namespace kestrevane::parser::drawingml {

// The root viewBox cut around its centre to the frame's aspect (width ÷ height), with the
// root width and height set to the new box's; the text unchanged when its root tag does
// not carry a usable viewBox.
std::string fit_svg_to_aspect(std::string_view svg, double aspect);

// The drawing wrapped in a clip path of the closed sub-paths (fractions of the frame, the
// whole picture lying at `placed` in it), inside by the even-odd rule; none when the text
// or the outline does not allow it.
std::optional<std::string> clip_svg_to_paths(std::string_view svg, std::span<const model::SubPath> sub_paths,
                                             const ImagePlacement& placed);

}  // namespace kestrevane::parser::drawingml

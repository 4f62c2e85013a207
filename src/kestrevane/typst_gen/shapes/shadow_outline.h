// Hard shadows of polygon and path shapes: the outline grown by half the line width, with
// corners shaped like the line's joins, filled as one even-odd curve; and the stroked
// shadow of a path's sub-paths.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/model/shape.h"

namespace kestrevane::typst_gen::shapes {

// A point corner (start = end) or an arc about a centre from start to end.
struct OutlineCorner {
  bool arc = false;
  double center_x = 0.0;
  double center_y = 0.0;
  double radius = 0.0;
  double start_angle = 0.0;  // radians
  double sweep = 0.0;        // radians, signed
  double start_x = 0.0;
  double start_y = 0.0;
  double end_x = 0.0;
  double end_y = 0.0;
};

// One closed outline in pt; a hole shrinks where its outer ring grows.
struct ShadowOutline {
  std::vector<model::Point> points;
  bool hole = false;
};

// The corners of the outline offset outward by `distance` (inward for a hole); none for
// a degenerate outline (fewer than 3 distinct points, or a coordinate that is not finite).
std::optional<std::vector<OutlineCorner>> offset_closed_path(std::span<const model::Point> outline, bool hole,
                                                             double distance, bool rounded);

// The grown outlines as one even-odd curve in the shadow colour, placed at the offset.
void write_shadow_outline(std::string& out, std::span<const ShadowOutline> outlines, double distance, bool rounded,
                          const model::Shadow& shadow, std::uint8_t alpha, double dx, double dy);

// The stroked shadow of the open sub-paths, or of all of them when `all` is set.
void write_path_stroke_shadow(std::string& out, std::span<const model::SubPath> sub_paths, double width,
                              double height, const std::optional<model::LineStyle>& line,
                              const model::Shadow& shadow, bool all, double opacity_factor, double dx, double dy);

}  // namespace kestrevane::typst_gen::shapes

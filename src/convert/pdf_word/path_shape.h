// The shape facts of a painted path that decide what the Word layout keeps of it.
#pragma once

#include <vector>

namespace qv::convert::pdf_word {

struct Point {
  double x = 0;
  double y = 0;
};

struct PathElement {
  enum class Kind { MoveTo, LineTo, CurveTo, Close };
  Kind kind = Kind::MoveTo;
  Point p;       // the end point (MoveTo, LineTo, CurveTo)
  Point c1, c2;  // cubic control points (CurveTo)
};

using Path = std::vector<PathElement>;

// An affine map [a b c d e f]: (u, v) -> (a u + c v + e, b u + d v + f).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
};

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty = true;
  void add(Point p);
};

// The bounding box of the transformed path over its curves, not their control points.
Box transformed_bounds(const Path& path, const Affine& transform);

// At most 7 elements, no curves, each line within 0.01 of horizontal or vertical.
bool is_axis_aligned_polyline(const Path& path);

}  // namespace qv::convert::pdf_word

/*
 * Measures painted paths: a tight bounding box after a transform, and a test for short paths made
 * only of level and upright lines. transformed_bounds maps each point first and feeds the results
 * into a Box, which grows by one point at a time. Curves go through add_curve, which asks extrema
 * where each coordinate turns and adds the curve's points there.
 */
#include "convert/pdf_word/path_shape.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv::convert::pdf_word {
namespace {

double cubic(double p0, double p1, double p2, double p3, double t) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// The parameters in (0, 1) where one coordinate of the cubic has a turning point.
std::vector<double> extrema(double p0, double p1, double p2, double p3) {
  // Derivative / 3: a t^2 + b t + c.
  const double a = -p0 + 3 * p1 - 3 * p2 + p3;
  const double b = 2 * (p0 - 2 * p1 + p2);
  const double c = p1 - p0;
  std::vector<double> ts;
  constexpr double kTiny = 1e-12;
  // With a near zero the derivative is a straight line, and the quadratic formula would divide by
  // almost nothing. If b is near zero too, the coordinate has no turning point to add. Coordinates
  // 0, 1, 1, 0 give a = 0, b = -2, c = 1, so t = 0.5 and the curve peaks at 0.75, not at the
  // control value 1.
  if (std::abs(a) < kTiny) {
    if (std::abs(b) > kTiny) ts.push_back(-c / b);
  } else {
    const double disc = b * b - 4 * a * c;
    if (disc >= 0) {
      const double root = std::sqrt(disc);
      ts.push_back((-b + root) / (2 * a));
      ts.push_back((-b - root) / (2 * a));
    }
  }
  // Written as a negation so that a NaN parameter is dropped as well.
  std::erase_if(ts, [](double t) { return !(t > 0 && t < 1); });
  return ts;
}

void add_curve(Box& box, Point p0, Point c1, Point c2, Point p3) {
  // Only the end point is added: the start point went in with the element before.
  box.add(p3);
  std::vector<double> ts = extrema(p0.x, c1.x, c2.x, p3.x);
  const std::vector<double> ty = extrema(p0.y, c1.y, c2.y, p3.y);
  ts.insert(ts.end(), ty.begin(), ty.end());
  for (const double t : ts) box.add({cubic(p0.x, c1.x, c2.x, p3.x, t), cubic(p0.y, c1.y, c2.y, p3.y, t)});
}

}  // namespace

void Box::add(Point p) {
  // The first point replaces the zero corners, which would otherwise pull the origin into every
  // box.
  if (empty) {
    x0 = x1 = p.x;
    y0 = y1 = p.y;
    empty = false;
    return;
  }
  x0 = std::min(x0, p.x);
  y0 = std::min(y0, p.y);
  x1 = std::max(x1, p.x);
  y1 = std::max(y1, p.y);
}

Box transformed_bounds(const Path& path, const Affine& transform) {
  Box box;
  Point current;
  for (const PathElement& e : path) {
    switch (e.kind) {
      case PathElement::Kind::MoveTo:
      case PathElement::Kind::LineTo:
        current = transform.apply(e.p);
        box.add(current);
        break;
      case PathElement::Kind::CurveTo: {
        // Affine maps keep Bézier curves Bézier, so the extrema are found after mapping.
        const Point end = transform.apply(e.p);
        add_curve(box, current, transform.apply(e.c1), transform.apply(e.c2), end);
        current = end;
        break;
      }
      case PathElement::Kind::Close: break;
    }
  }
  return box;
}

bool is_axis_aligned_polyline(const Path& path) {
  if (path.size() > 7) return false;
  std::optional<Point> current;
  for (const PathElement& e : path) {
    switch (e.kind) {
      case PathElement::Kind::MoveTo: current = e.p; break;
      case PathElement::Kind::LineTo:
        if (!current) return false;
        // A line fails only when it moves more than 0.01 both ways: (0, 0) to (5, 0.005) passes,
        // (0, 0) to (5, 0.02) does not.
        if (std::abs(e.p.x - current->x) > 0.01 && std::abs(e.p.y - current->y) > 0.01) return false;
        current = e.p;
        break;
      case PathElement::Kind::Close: break;
      case PathElement::Kind::CurveTo: return false;
    }
  }
  return true;
}

}  // namespace qv::convert::pdf_word

/*
 * Draws shadows as Typst curves, with no blur. For filled shapes, each closed outline is grown or
 * shrunk by a distance into corners, which are single points or arcs; the arcs become cubic
 * curves, and all outlines go into one even-odd curve so that holes stay open. For paths, the
 * stroke itself is drawn again in the shadow's colour. Outlines that cannot be offset are left
 * out, and nothing is written when none remain.
 */
#include "kestrevane/typst_gen/shapes/shadow_outline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/custom_geometry.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"

namespace kestrevane::typst_gen::shapes {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNear = 1e-6;

struct Vec {
  double x = 0.0;
  double y = 0.0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }

double angle_of(Vec v) { return std::atan2(v.y, v.x); }

// The sweep turned to the side the outline runs round.
double signed_sweep(double sweep, Vec normal_in, double orientation, Vec start, Vec centre) {
  // The test is whether `orientation` times the dot product of the normal and `start - centre` is
  // positive. The raw sweep is a difference of two `atan2` angles and lies within one turn either
  // way, so one added or taken turn is enough: -270 degrees becomes 90 on the positive side.
  if (normal_in.x * orientation * (start.x - centre.x) > -orientation * normal_in.y * (start.y - centre.y)) {
    while (sweep <= 0) sweep += 2 * kPi;
  } else {
    while (sweep >= 0) sweep -= 2 * kPi;
  }
  return sweep;
}

OutlineCorner point_corner(Vec p) { return {false, 0, 0, 0, 0, 0, p.x, p.y, p.x, p.y}; }

OutlineCorner arc_corner(Vec centre, double radius, Vec start, Vec end, Vec normal_in, double orientation) {
  const double start_angle = angle_of(start - centre);
  const double sweep = signed_sweep(angle_of(end - centre) - start_angle, normal_in, orientation, start, centre);
  return {true, centre.x, centre.y, radius, start_angle, sweep, start.x, start.y, end.x, end.y};
}

bool corner_finite(const OutlineCorner& c) {
  for (const double v : {c.center_x, c.center_y, c.radius, c.start_angle, c.sweep, c.start_x, c.start_y, c.end_x,
                         c.end_y}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

struct Segment {
  enum Kind { Move, Line, Cubic } kind = Move;
  Vec a, b, c;  // the end point alone, or two control points and the end point
};

void arc_segments(const OutlineCorner& corner, std::vector<Segment>& segments) {
  // The sweep is within one turn, so this is at most four pieces.
  const int pieces = std::clamp(static_cast<int>(std::ceil(std::abs(corner.sweep) / (kPi / 2))), 1, 4);
  const double delta = corner.sweep / pieces;
  const double r = corner.radius;
  // Length of the cubic's handles along the tangents: a quarter turn at radius 10 gives about
  // 5.52. It takes the sign of the sweep, so the handles follow the direction of travel both ways
  // round.
  const double h = r * (4.0 / 3.0) * std::tan(delta / 4);
  const double cx = corner.center_x;
  const double cy = corner.center_y;
  for (int i = 0; i < pieces; ++i) {
    const double a0 = corner.start_angle + i * delta;
    const double a1 = a0 + delta;
    segments.push_back({Segment::Cubic,
                        {cx + r * std::cos(a0) - h * std::sin(a0), cy + r * std::sin(a0) + h * std::cos(a0)},
                        {cx + r * std::cos(a1) + h * std::sin(a1), cy + r * std::sin(a1) - h * std::cos(a1)},
                        {cx + r * std::cos(a1), cy + r * std::sin(a1)}});
  }
}

std::string point_text(Vec p, double min_x, double min_y) {
  return "(" + pt(p.x - min_x) + ", " + pt(p.y - min_y) + ")";
}

}  // namespace

std::optional<std::vector<OutlineCorner>> offset_closed_path(std::span<const model::Point> outline, bool hole,
                                                             double distance, bool rounded) {
  const double f = distance;
  // Growing a filled shape narrows its holes, so a hole is offset the opposite way.
  const double g = hole ? -f : f;
  if (!std::isfinite(g)) return std::nullopt;

  std::vector<Vec> p;
  p.reserve(outline.size());
  for (const model::Point& point : outline) {
    // Such an outline has no shape to grow.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    const Vec v{point.x, point.y};
    // Merging near-equal neighbours also keeps edge lengths above zero, which the division by
    // `lengths[j]` relies on.
    if (!p.empty() && std::hypot(v.x - p.back().x, v.y - p.back().y) < kNear) continue;
    p.push_back(v);
  }
  while (p.size() > 1 && std::hypot(p.back().x - p.front().x, p.back().y - p.front().y) < kNear) p.pop_back();
  const std::size_t count = p.size();
  if (count < 3) return std::nullopt;

  double area = 0;
  for (std::size_t j = 0; j < count; ++j) {
    const Vec a = p[j];
    const Vec b = p[(j + 1) % count];
    area += a.x * b.y - a.y * b.x;
  }
  // The sign of the area gives the winding, and `c` turns the normals outward whichever way the
  // points run.
  const double c = area > 0 ? 1.0 : -1.0;

  std::vector<double> lengths(count);
  std::vector<Vec> normals(count);
  for (std::size_t j = 0; j < count; ++j) {
    const Vec d = p[(j + 1) % count] - p[j];
    lengths[j] = std::hypot(d.x, d.y);
    normals[j] = {d.y * c / lengths[j], -d.x * c / lengths[j]};
  }

  std::vector<OutlineCorner> corners;
  corners.reserve(count);
  for (std::size_t l = 0; l < count; ++l) {
    const std::size_t in = (l + count - 1) % count;
    const Vec na = normals[in];
    const Vec nb = normals[l];
    const Vec at = p[l];
    // `k` is the cosine of the turn between the two edges and `q` its sine, positive at a convex
    // corner and negative at a concave one. Rounding could push the cosine just past 1, hence the
    // clamp.
    const double k = std::clamp(na.x * nb.x + na.y * nb.y, -1.0, 1.0);
    const double q = (na.x * nb.y - na.y * nb.x) * c;
    const Vec e2 = at + nb * g;

    if (k > 0 && std::abs(q) < 0.001) {
      corners.push_back(point_corner(e2));
      continue;
    }
    // The outline doubles back here. This must come before `1.0 / (k + 1)`, which would blow up;
    // the tip gets a half circle about the vertex.
    if (k + 1 < 0.001) {
      if (std::abs(f) < kNear) {
        corners.push_back(point_corner(at));
      } else {
        corners.push_back(arc_corner(at, std::abs(f), at + na * g, e2, na, c));
      }
      continue;
    }

    // Moving by `m * g` from the vertex puts a point at distance `g` from both edge lines.
    const Vec m = (na + nb) * (1.0 / (k + 1));
    const double m_len = std::hypot(m.x, m.y);
    const double big_r = rounded && q * g > 0 ? g / m_len : g;
    const double c2 = q < 0 ? -1.0 / m_len : 1.0 / m_len;
    double e = 0;
    double r = 0;
    // For a rounded right angle with `g` = 10, `m_len` is about 1.414, `big_r` 7.07 and `s` = 2.93
    // / 0.293 = 10, so `e` is 0 and the arc runs about the vertex at radius 10. Unrounded, `big_r`
    // equals `g`, `s` is 0 and the corner is the miter point.
    if (g >= big_r) {
      const double s = g == big_r ? 0.0 : (g - big_r) / (1 - c2);
      e = g - s;
      r = s;
    } else {
      const double t = (big_r - g) / (c2 + 1);
      e = g + t;
      r = t;
    }
    // A miter point may reach no further than the middle of either edge at the vertex.
    const auto limit = [&](double length, Vec n) {
      // How far the point slides along the edge per unit of `e`; at a right angle it is 1, so an
      // edge of 8 allows 4.
      const double v = std::abs(n.x * m.y - n.y * m.x);
      return v <= kNear ? std::numeric_limits<double>::max() : length * 0.5 / v;
    };
    const double reach = std::min(limit(lengths[in], na), limit(lengths[l], nb));
    if (reach < std::abs(e)) {
      // A radius of `g - e` keeps both arc ends on the offset edge lines although the centre was
      // pulled in: with `g` 10 and a reach of 4, `r` is 6.
      e = std::copysign(reach, e);
      r = std::abs(g - e);
    }
    const Vec centre = at + m * e;
    if (r < kNear) {
      corners.push_back(point_corner(centre));
    } else {
      corners.push_back(arc_corner(centre, r, centre + na * (g - e), centre + nb * (g - e), na, c));
    }
  }
  // Coordinates near the limits of f64 can still overflow on the way.
  if (!std::all_of(corners.begin(), corners.end(), corner_finite)) return std::nullopt;
  return corners;
}

void write_shadow_outline(std::string& out, std::span<const ShadowOutline> outlines, double distance, bool rounded,
                          const model::Shadow& shadow, std::uint8_t alpha, double dx, double dy) {
  std::vector<std::vector<Segment>> shapes;
  for (const ShadowOutline& outline : outlines) {
    const auto corners = offset_closed_path(outline.points, outline.hole, distance, rounded);
    if (!corners) continue;
    std::vector<Segment> segments;
    for (std::size_t k = 0; k < corners->size(); ++k) {
      const OutlineCorner& corner = (*corners)[k];
      segments.push_back({k == 0 ? Segment::Move : Segment::Line, {corner.start_x, corner.start_y}, {}, {}});
      if (corner.arc) arc_segments(corner, segments);
    }
    shapes.push_back(std::move(segments));
  }
  if (shapes.empty()) return;

  // The least x and y over all outlines shift the curve to start at 0, and the placement adds them
  // back: with `min_x` -3 and `dx` 5 the curve is placed at 2 and its point at -3 is written as 0.
  double min_x = std::numeric_limits<double>::max();
  double min_y = std::numeric_limits<double>::max();
  for (const auto& segments : shapes) {
    for (const Segment& s : segments) {
      const std::size_t used = s.kind == Segment::Cubic ? 3 : 1;
      const Vec points[3] = {s.a, s.b, s.c};
      for (std::size_t i = 0; i < used; ++i) {
        min_x = std::min(min_x, points[i].x);
        min_y = std::min(min_y, points[i].y);
      }
    }
  }

  out += "#place(top + left, dx: " + pt(dx + min_x) + ", dy: " + pt(dy + min_y) + ")[#curve(fill-rule: \"even-odd\"" +
         ", fill: " + rgba_text(shadow.color, alpha);
  for (const auto& segments : shapes) {
    for (const Segment& s : segments) {
      switch (s.kind) {
        case Segment::Move: out += ", curve.move(" + point_text(s.a, min_x, min_y) + ")"; break;
        case Segment::Line: out += ", curve.line(" + point_text(s.a, min_x, min_y) + ")"; break;
        case Segment::Cubic:
          out += ", curve.cubic(" + point_text(s.a, min_x, min_y) + ", " + point_text(s.b, min_x, min_y) + ", " +
                 point_text(s.c, min_x, min_y) + ")";
          break;
      }
    }
    out += ", curve.close()";
  }
  out += ")]\n";
}

void write_path_stroke_shadow(std::string& out, std::span<const model::SubPath> sub_paths, double width,
                              double height, const std::optional<model::LineStyle>& line,
                              const model::Shadow& shadow, bool all, double opacity_factor, double dx, double dy) {
  if (!outline_is_visible(line)) return;
  const auto qualifies = [all](const model::SubPath& s) { return s.points.size() >= 2 && (all || !sub_path_closed(s)); };
  // Without this a curve with no elements would be written. Unless `all` is set, only open
  // sub-paths count, and a single point has no line to stroke.
  if (std::none_of(sub_paths.begin(), sub_paths.end(), qualifies)) return;
  const std::string paint = rgba_text(shadow.color, alpha_of(opacity_factor * clamp_opacity(shadow.opacity)));
  out += "#place(top + left, dx: " + pt(dx) + ", dy: " + pt(dy) + ")[#curve(stroke: " +
         format_stroke_dict(*line, paint);
  for (const model::SubPath& sub_path : sub_paths) {
    if (qualifies(sub_path)) write_curve_polyline(out, width, height, sub_path);
  }
  out += ")]\n";
}

}  // namespace kestrevane::typst_gen::shapes

/*
 * Turns a bounding box and a few parameters into SVG path data. An unusable box stops a figure
 * before any text is built; otherwise the outline is worked out from the box's edges, or from its
 * centre and radii, and written with two small helpers for coordinate pairs and arc commands. The
 * move and line appenders work apart from that, on a path the caller builds up.
 */
#include "kestrevane/metafile/emf_figures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrevane/metafile/svg_text.h"

namespace kestrevane::metafile {
namespace {

// The comparisons refuse flat boxes and swapped edges, so arc_figure() does not divide by the zero
// radius of a flat box.
bool usable(const Rect& box) {
  return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
         std::isfinite(box.bottom) && box.right > box.left && box.bottom > box.top;
}

std::string point(double x, double y) { return svg_number(x) + " " + svg_number(y); }

std::string arc_to(double rx, double ry, bool large, bool sweep, double x, double y) {
  return " A " + point(rx, ry) + " 0 " + (large ? "1 " : "0 ") + (sweep ? "1 " : "0 ") + point(x, y);
}

}  // namespace

void append_move(std::string& data, PointI p) {
  if (!data.empty()) data += ' ';
  data += "M " + std::to_string(p.x) + ' ' + std::to_string(p.y);
}

void append_line(std::string& data, PointI p) {
  data += " L " + std::to_string(p.x) + ' ' + std::to_string(p.y);
}

std::optional<Figure> rectangle_figure(const Rect& box) {
  if (!usable(box)) return std::nullopt;
  Figure figure{.box = box};
  figure.path = "M " + point(box.left, box.top) + " L " + point(box.right, box.top) + " L " +
                point(box.right, box.bottom) + " L " + point(box.left, box.bottom) + " Z";
  return figure;
}

std::optional<Figure> ellipse_figure(const Rect& box) {
  if (!usable(box)) return std::nullopt;
  const double rx = (box.right - box.left) / 2;
  const double ry = (box.bottom - box.top) / 2;
  const double cy = box.top + ry;
  Figure figure{.box = box};
  // Two half turns, left to right along the bottom and back along the top, since an SVG arc that
  // ends where it starts draws nothing.
  figure.path = "M " + point(box.left, cy) + arc_to(rx, ry, true, false, box.right, cy) +
                arc_to(rx, ry, true, false, box.left, cy) + " Z";
  return figure;
}

std::optional<Figure> round_rect_figure(const Rect& box, double width, double height) {
  if (!usable(box) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  // Half the corner ellipse, without its sign and at most half a side: 300 by 20 on a box of 100
  // by 40 gives radii 50 and 10.
  const double rx = std::clamp(std::fabs(width) / 2, 0.0, (box.right - box.left) / 2);
  const double ry = std::clamp(std::fabs(height) / 2, 0.0, (box.bottom - box.top) / 2);
  if (rx == 0 || ry == 0) return rectangle_figure(box);
  Figure figure{.box = box};
  figure.path = "M " + point(box.left + rx, box.top) + " L " + point(box.right - rx, box.top) +
                arc_to(rx, ry, false, true, box.right, box.top + ry) + " L " + point(box.right, box.bottom - ry) +
                arc_to(rx, ry, false, true, box.right - rx, box.bottom) + " L " + point(box.left + rx, box.bottom) +
                arc_to(rx, ry, false, true, box.left, box.bottom - ry) + " L " + point(box.left, box.top + ry) +
                arc_to(rx, ry, false, true, box.left + rx, box.top) + " Z";
  return figure;
}

std::optional<Figure> arc_figure(const Rect& box, PointI start, PointI end, ArcKind kind, bool clockwise) {
  if (!usable(box)) return std::nullopt;
  const double rx = (box.right - box.left) / 2;
  const double ry = (box.bottom - box.top) / 2;
  const double cx = box.left + rx;
  const double cy = box.top + ry;
  // Dividing by the radii turns the ellipse into a unit circle, so cos and sin of this angle land
  // on the ray from the centre through the point.
  const double a1 = std::atan2((static_cast<double>(start.y) - cy) / ry, (static_cast<double>(start.x) - cx) / rx);
  const double a2 = std::atan2((static_cast<double>(end.y) - cy) / ry, (static_cast<double>(end.x) - cx) / rx);
  if (!std::isfinite(a1) || !std::isfinite(a2)) return std::nullopt;
  // With y down, counterclockwise on the page runs towards smaller angles.
  constexpr double kTurn = 2 * std::numbers::pi;
  double span = clockwise ? a2 - a1 : a1 - a2;
  // fmod keeps the sign, so a negative span goes up by a turn, and a zero one becomes a whole
  // ellipse. Clockwise from angle 3 to -3, -6 becomes about 0.283.
  span = std::fmod(span, kTurn);
  if (span <= 1e-9) span += kTurn;
  const double x1 = cx + rx * std::cos(a1), y1 = cy + ry * std::sin(a1);
  const double x2 = cx + rx * std::cos(a2), y2 = cy + ry * std::sin(a2);
  Figure figure{.box = box, .closed = kind != ArcKind::Open};
  if (kind == ArcKind::Pie) figure.path = "M " + point(cx, cy) + " L " + point(x1, y1);
  else figure.path = "M " + point(x1, y1);
  if (span >= kTurn - 1e-9) {
    // A whole turn: two halves, since one arc cannot end where it starts.
    const double xm = cx - rx * std::cos(a1), ym = cy - ry * std::sin(a1);
    figure.path += arc_to(rx, ry, false, clockwise, xm, ym) + arc_to(rx, ry, false, clockwise, x1, y1);
  } else {
    // The large-arc flag picks the longer of the two arcs between the points: set for three
    // quarters of a turn, not for a quarter.
    figure.path += arc_to(rx, ry, span > std::numbers::pi, clockwise, x2, y2);
  }
  if (kind != ArcKind::Open) figure.path += " Z";
  return figure;
}

}  // namespace kestrevane::metafile

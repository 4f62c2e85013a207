/*
 * Finds the single colour a group's paint has at a point. to_parent_space carries a point outward
 * by one group, so a point in nested groups can be brought step by step into the painting group's
 * child space before group_paint_at is asked.
 */
#include "kestrevane/parser/pptx/pptx_group_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace kestrevane::parser::pptx {

namespace {

std::uint8_t mix(std::uint8_t a, std::uint8_t b, double t) {
  return static_cast<std::uint8_t>(std::clamp(std::round(a + (b - a) * t), 0.0, 255.0));
}

}  // namespace

std::optional<model::Rgb> group_paint_at(const GroupPaint& paint, model::Point point) {
  if (!paint.gradient || paint.gradient->stops.empty()) return paint.color;
  // Sorted in a copy, since the search below needs rising positions; equal positions keep their
  // order.
  std::vector<model::GradientStop> stops = paint.gradient->stops;
  std::stable_sort(stops.begin(), stops.end(),
                   [](const model::GradientStop& a, const model::GradientStop& b) { return a.position < b.position; });
  const double theta = paint.gradient->angle * std::numbers::pi / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  // Along the gradient's direction, from the box's first corner to its last.
  auto along = [&](double u, double v) { return u * c + v * s; };
  const double w = paint.width, h = paint.height;
  // The four corners projected on the direction give the gradient's extent: at 90 degrees a box
  // 100 high runs from 0 to 100, and a point 25 down has t = 0.25.
  const double low = std::min({along(0, 0), along(w, 0), along(0, h), along(w, h)});
  const double high = std::max({along(0, 0), along(w, 0), along(0, h), along(w, h)});
  const double span = high - low;
  double t = span > 0 ? (along(point.x - paint.x, point.y - paint.y) - low) / span : 0.0;
  // Tested before the clamp, which lets NaN through.
  if (!std::isfinite(t)) return stops.front().color;
  t = std::clamp(t, 0.0, 1.0);
  if (t <= stops.front().position) return stops.front().color;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t > stops[i].position) continue;
    const double gap = stops[i].position - stops[i - 1].position;
    // Stops at 0.2 and 0.6 with t = 0.3 give f = 0.25.
    const double f = gap > 0 ? (t - stops[i - 1].position) / gap : 1.0;
    const model::Rgb& a = stops[i - 1].color;
    const model::Rgb& b = stops[i].color;
    return model::Rgb{mix(a.r, b.r, f), mix(a.g, b.g, f), mix(a.b, b.b, f)};
  }
  return stops.back().color;
}

model::Point to_parent_space(const GroupTransform& group, model::Point point) {
  // With child_off_x 100, a scale of 0.5 and off_x 20, x = 140 becomes 40.
  return {group.off_x + (point.x - group.child_off_x) * group.scale_x(),
          group.off_y + (point.y - group.child_off_y) * group.scale_y()};
}

}  // namespace kestrevane::parser::pptx

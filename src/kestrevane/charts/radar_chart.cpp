/*
 * Draws a radar chart around one centre and radius: rings and spokes first, then value labels, the
 * series polygons, category labels, the legend and user shapes, so that later parts lie over
 * earlier ones. The legend margins and title settle the radius, the radius settles how close the
 * rings may stand, and the resulting scale turns values into distances from the centre. The series
 * and the rings pass through the same angle and distance helpers, which keeps their corners on the
 * spokes.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kestrevane/charts/chart_drawing.h"
#include "kestrevane/charts/chart_paint.h"
#include "kestrevane/charts/label_text.h"
#include "kestrevane/charts/plot_area.h"
#include "kestrevane/charts/render_chart.h"
#include "kestrevane/charts/value_scale.h"
#include "kestrevane/markup/escape.h"

namespace kestrevane::charts {
namespace {

constexpr double kRadarPi = std::numbers::pi;
constexpr std::string_view kGridStroke = "0.75pt + rgb(134, 134, 134)";

// Joins the points with commas and no leading one, so the result can follow other arguments in a
// polygon call. One bad coordinate marks the whole list as not finite.
Fragment polygon_points(std::span<const XY> points) {
  Fragment out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Fragment p = fill(i == 0 ? "({}pt, {}pt)" : ", ({}pt, {}pt)", {points[i].x, points[i].y});
    out.text += p.text;
    out.finite = out.finite && p.finite;
  }
  return out;
}

}  // namespace

void write_radar_chart(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame,
                       const std::optional<SheetOffset>& offset) {
  const std::size_t n = chart.categories.size();
  // Fewer than three corners enclose no area, so nothing is written, not even the frame or title.
  if (n < 3) return;
  // Starting from zero means negative values never shape the scale.
  double data_max = 0;
  for (const auto& s : chart.series)
    for (const double v : s.values)
      if (std::isfinite(v)) data_max = std::max(data_max, v);
  AxisMax scale = nice_axis_max(data_max);
  const LegendMargins M = round_legend_margins(chart);
  const std::optional<std::string> title = displayed_chart_title(chart);
  const double t = title ? title_band_height(chart) : 0.0;
  double W = 0, H = 0;
  if (frame) {
    W = frame->width;
    // The title's band comes off the frame's height first. Without a frame the drawing grows
    // instead, from a plot room of 200 by 200 plus the legend margins.
    H = std::max(frame->height - t, 24.0);
  } else {
    W = M.left + 200 + M.right;
    H = M.top + 200 + M.bottom;
  }
  const double pw = W - M.left - M.right;
  const double ph = H - M.top - M.bottom;
  // The 30pt leaves room for the category labels outside the outer ring, so a 200 by 200 room
  // gives a radius of 70. A height that is not a number leaves the width to decide, and the radius
  // stays at 12 or more.
  const double R = std::max((std::isnan(ph) ? pw : std::min(pw, ph)) / 2 - 30, 12.0);
  const double cx = M.left + pw / 2;
  const double cy = M.top + ph / 2;
  if (const auto u = chart.value_axis_major_unit; u && *u > 0 && std::isfinite(*u)) {
    scale.step = *u;
    // Rounds the maximum up to a whole number of the given steps, at least one. A maximum of 10
    // with a step of 4 becomes 12, and the small subtrahend keeps an exact 12 from turning into
    // 16.
    scale.max = std::max(1.0, std::ceil(scale.max / *u - 1e-9)) * *u;
  } else {
    // Rings no closer than a tick label is high.
    scale = readable_axis_max(data_max, R, 1.25 * style_size(chart, chart.value_axis_style).value_or(10));
  }
  // Values are divided by the maximum below, so an unusable one ends the drawing before any output
  // is written.
  if (!(scale.max > 0) || !std::isfinite(scale.max)) return;
  const bool title_written = write_chart_frame_and_title(out, chart, title, frame, W, H, t, false);

  // The quarter turn back puts the first category at the top. Page y grows downward, so the rest
  // follow clockwise: four categories stand at top, right, bottom and left.
  const auto angle = [n](std::size_t j) { return static_cast<double>(j) * 2 * kRadarPi / static_cast<double>(n) - kRadarPi / 2; };
  const auto at = [&](std::size_t j, double rho) { return XY{cx + rho * std::cos(angle(j)), cy + rho * std::sin(angle(j))}; };
  std::vector<double> rings;
  // A ring at zero would shrink to the centre, so it is left out, and its label with it.
  for (const double v : tick_offsets(scale.max, scale.step))
    if (v > 0) rings.push_back(v);
  for (const double v : rings) {
    const double rho = std::min(1.0, v / scale.max) * R;
    std::vector<XY> points;
    for (std::size_t j = 0; j < n; ++j) points.push_back(at(j, rho));
    emit(out, fill("#place(top + left, polygon(stroke: {}, {}))\n", {kGridStroke, polygon_points(points)}));
  }
  for (std::size_t j = 0; j < n; ++j) {
    // The end point is relative to the placed start, so the centre is not added to it.
    emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, line(end: ({}pt, {}pt), stroke: {}))\n",
                   {cx, cy, R * std::cos(angle(j)), R * std::sin(angle(j)), kGridStroke}));
  }
  if (!chart.value_axis_deleted && !chart.value_axis_labels_hidden) {
    const double s = style_size(chart, chart.value_axis_style).value_or(10);
    const double lh = 1.25 * s;
    const std::string style = label_text_style(chart, chart.value_axis_style, chart.value_axis_typeface);
    for (const double v : rings) {
      // The box starts 30 left of the centre and is 24 wide, so labels end 6pt short of the
      // upright spoke, level with the top of their ring.
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(right + horizon)["
                     "#text(size: {}pt{})[{}]]])\n",
                     {cx - 30, cy - std::min(1.0, v / scale.max) * R - lh / 2, 24.0, lh, s, style,
                      markup::escape_typst_markup(label_number_text(v))}));
    }
  }
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const model::ChartSeries& s = chart.series[i];
    const std::string colour = series_point_color(s, i, 0, chart.palette);
    std::vector<XY> points;
    for (std::size_t j = 0; j < n; ++j) {
      // A missing value is drawn at the centre, which keeps one corner per category. The marker
      // loop below tests the value again, so no marker appears there.
      const double v = j < s.values.size() && std::isfinite(s.values[j]) ? s.values[j] : 0.0;
      // Negative values stay at the centre and values past the maximum on the outer ring. With a
      // maximum of 12, a 6 lands halfway out.
      points.push_back(at(j, std::clamp(v / scale.max, 0.0, 1.0) * R));
    }
    if (chart.radar_filled) {
      const std::string paint = s.fill_mode == model::ChartFillMode::NoFill ? std::string("none") : colour;
      emit(out, fill("#place(top + left, polygon(fill: {}, stroke: {}, {}))\n",
                     {paint, series_outline_stroke(s), polygon_points(points)}));
      // Filled series get no point markers.
      continue;
    }
    emit(out, fill("#place(top + left, polygon(stroke: {}, {}))\n", {series_line_stroke(s, colour), polygon_points(points)}));
    for (std::size_t j = 0; j < n; ++j) {
      if (j < s.values.size() && std::isfinite(s.values[j])) {
        write_point_marker(out, i, s, points[j].x, points[j].y, colour, offset);
      }
    }
  }
  if (!chart.category_axis_deleted && !chart.category_axis_labels_hidden) {
    const double s = style_size(chart, chart.category_axis_style).value_or(10);
    const double lh = 1.25 * s;
    const std::string style = label_text_style(chart, chart.category_axis_style, chart.category_axis_typeface);
    for (std::size_t j = 0; j < n; ++j) {
      const std::string text = format_category_label(chart, chart.categories[j]);
      if (text.empty()) continue;
      // The 96pt box is centred on a point 6pt beyond the spoke's end, hence the shift by 48.
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(center + horizon)["
                     "#text(size: {}pt{})[{}]]])\n",
                     {cx + (R + 6) * std::cos(angle(j)) - 48, cy + (R + 6) * std::sin(angle(j)) - lh / 2, 96.0, lh, s,
                      style, protect_edge_spaces(text)}));
    }
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < chart.series.size(); ++i) names.push_back(series_display_name(chart.series[i], i));
  if (chart.legend_visible) {
    LegendLayout layout;
    // The key width and the zero gap must match what the entries below are drawn with, or the
    // measured widths would not fit them.
    layout.entry_widths = legend_entry_widths(chart, 19.2, 0, names);
    const double size = legend_text_size(chart);
    layout.row_height = std::max(14.0, 1.25 * size);
    const std::string suffix = text_style_suffix(chart, chart.legend_style);
    const PlotBox box{M.left, M.top, pw, ph};
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
      const model::ChartSeries& s = chart.series[i];
      const std::string colour = series_point_color(s, i, 0, chart.palette);
      const XY p = legend_entry_position(M, chart.legend_position, i, chart.series.size(), box, layout);
      const Fragment key =
          chart.radar_filled ? legend_area_key(s, colour, size) : legend_line_sample(i, s, colour, size);
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box[{}#h({}pt)#text(size: {}pt{})[{}]])\n",
                     {p.x, p.y, key, 0.0, size, suffix,
                      markup::escape_typst_markup(names[i])}));
    }
  }
  // User shapes are given the full height with the title's band, which the frame already includes
  // and H does not.
  write_chart_user_shapes(out, chart.user_shapes, W, frame ? frame->height : H + t, t);
  close_chart_frame(out, title_written);
}

}  // namespace kestrevane::charts

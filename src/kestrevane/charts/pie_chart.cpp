/*
 * Draws the first series of a pie or doughnut chart as Typst markup appended to the output string.
 * The room left by title, legend and padding sets a circle, which shrinks until the furthest
 * pulled-out slice still fits. A running angle then walks the values, turning a positive one into
 * a closed Bézier outline, or into part of a merged wedge where slices are very thin, and placing
 * its label. Legend and user shapes follow the slices, and the frame opened before them is closed
 * last.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/charts/chart_drawing.h"
#include "kestrevane/charts/chart_paint.h"
#include "kestrevane/charts/dense_marks.h"
#include "kestrevane/charts/label_text.h"
#include "kestrevane/charts/plot_area.h"
#include "kestrevane/charts/render_chart.h"
#include "kestrevane/markup/escape.h"

namespace kestrevane::charts {
namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

// Room is fixed per side and does not depend on the entries' text. A hidden legend keeps the
// defaults of LegendMargins.
LegendMargins round_legend_margins(const model::Chart& chart) {
  LegendMargins m;
  if (!chart.legend_visible) return m;
  switch (chart.legend_position) {
    case model::LegendPosition::Bottom: m.bottom = 20; m.horizontal = true; break;
    case model::LegendPosition::Top: m.top = 20; m.horizontal = true; break;
    case model::LegendPosition::Left: m.left = 84; break;
    case model::LegendPosition::Right:
    case model::LegendPosition::TopRight: m.right = 84; break;
  }
  return m;
}

namespace {

bool is_doughnut(const model::Chart& chart) {
  const auto* k = std::get_if<model::KnownChartKind>(&chart.kind);
  return k && *k == model::KnownChartKind::Doughnut;
}

// The vertices of an arc of radius rho from angle a over n steps, forward or backward.
void add_arc(std::vector<CurvePoint>& out, double cx, double cy, double rho, double a, double step, int n,
             bool forward) {
  // Handle length, as a share of the radius, that makes a cubic Bézier follow a circular arc of
  // this step. A quarter turn gives 4/3 * tan(22.5 degrees), about 0.552.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i <= n; ++i) {
    const double theta = forward ? a + i * step : a + (n - i) * step;
    CurvePoint p;
    p.x = cx + rho * std::cos(theta);
    p.y = cy + rho * std::sin(theta);
    // Handles are offsets from the vertex along the tangent; walking backward swaps their
    // directions.
    XY in{k * rho * std::sin(theta), -k * rho * std::cos(theta)};
    XY outgoing{-k * rho * std::sin(theta), k * rho * std::cos(theta)};
    if (!forward) {
      in = {-in.x, -in.y};
      outgoing = {-outgoing.x, -outgoing.y};
    }
    // The outer ends get no handle, so whatever joins the arc there meets it in a straight line.
    if (i > 0) p.in = in;
    if (i < n) p.out = outgoing;
    out.push_back(p);
  }
}

// A percentage of the radius returned as a fraction: 25 gives 0.25. A point's own entry wins over
// the series value even when it is zero, and a non-finite one counts as no pull.
double explosion_of(const model::ChartSeries& s, std::size_t j) {
  const double e = j < s.point_explosions.size() ? s.point_explosions[j] : s.explosion;
  return std::isfinite(e) ? std::clamp(e, 0.0, 400.0) / 100 : 0.0;
}

}  // namespace

void write_pie_chart(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame) {
  if (chart.series.empty()) return;
  const model::ChartSeries& s = chart.series.front();
  // Negative values lower the total but get no slice, so values 3 and -1 give a total of 2 and a
  // slice of one and a half turns.
  double total = 0;
  for (const double v : s.values)
    if (std::isfinite(v)) total += v;
  // Both early returns come before anything is written, so no frame is left open. The negated test
  // also catches NaN.
  if (!(total > 0)) return;
  const LegendMargins M = round_legend_margins(chart);
  const std::optional<std::string> title = displayed_chart_title(chart);
  const double t = title ? title_band_height(chart) : 0.0;
  // Padding on each side of the pie, counted twice in both directions.
  const double e = !chart.plot_layout && chart.source_profile == 2 ? 11.0 : 0.0;
  double W = 0, H = 0;
  if (frame) {
    W = frame->width;
    H = std::max(frame->height - t, 24.0);
  } else {
    W = M.left + 200 + 2 * e + M.right;
    H = M.top + 200 + 2 * e + M.bottom;
  }
  const double across = W - M.left - M.right - 2 * e;
  const double down = H - M.top - M.bottom - 2 * e;
  const double d = std::max(std::isnan(down) ? across : std::min(across, down), 24.0);
  // Pulled-out slices must stay inside the room the whole pie had.
  double pulled = 0;
  for (std::size_t j = 0; j < s.values.size(); ++j) {
    if (std::isfinite(s.values[j]) && s.values[j] > 0) pulled = std::max(pulled, explosion_of(s, j));
  }
  // The furthest slice reaches r * (1 + pulled), which equals d / 2. With d = 200 and a pull of
  // 0.25, r is 80 and the slice ends at 80 + 20 = 100.
  const double r = d / 2 / (1 + pulled);
  const double cx = M.left + (W - M.left - M.right) / 2;
  const double cy = M.top + (H - M.top - M.bottom) / 2;
  const bool title_written = write_chart_frame_and_title(out, chart, title, frame, W, H, t, false);

  // Twelve o'clock: y grows downward, so this points up and growing angles run clockwise.
  double a = -kPi / 2;
  if (chart.first_slice_angle) a += *chart.first_slice_angle * kPi / 180;
  const double hole = std::clamp(static_cast<double>(chart.doughnut_hole.value_or(50)), 1.0, 90.0);
  const double rh = hole * r / 100;
  const bool doughnut = is_doughnut(chart);
  const std::string outline = series_outline_stroke(s);
  // Returns the centre the slice was drawn around, moved out along its middle angle, so that the
  // label can move with it.
  const auto wedge = [&](double from, double sweep, double pull, const std::string& paint) {
    // A slice past one turn looks the same drawn as one turn under the non-zero fill.
    const double drawn = std::min(sweep, 2 * kPi);
    // One Bézier segment spans at most a quarter turn, to stay close to the circle. A sweep of 200
    // degrees takes 3 segments of about 66.7 degrees.
    const int n = std::max(1, static_cast<int>(std::ceil(drawn / (kPi / 2))));
    const double step = drawn / n;
    const double sx = cx + pull * std::cos(from + drawn / 2);
    const double sy = cy + pull * std::sin(from + drawn / 2);
    std::vector<CurvePoint> vertices;
    if (doughnut) {
      // Out along the rim and back along the hole makes one closed ring piece; both arcs need the
      // same step and count to end on the same radii.
      add_arc(vertices, sx, sy, r, from, step, n, true);
      add_arc(vertices, sx, sy, rh, from, step, n, false);
    } else {
      vertices.push_back({sx, sy, {}, {}});
      add_arc(vertices, sx, sy, r, from, step, n, true);
    }
    write_filled_curve(out, paint, vertices, outline);
    return XY{sx, sy};
  };
  // Slices thinner than a hairline are drawn together, a wedge at least a hairline wide in
  // the paint of its widest slice.
  struct Pending {
    double from = 0;
    double sweep = 0;
    double widest = 0;
    std::string paint;
  };
  std::optional<Pending> pending;
  const bool dense = is_dense_pie(
      static_cast<std::size_t>(std::count_if(s.values.begin(), s.values.end(), [](double v) { return v > 0; })), r);
  // The run is drawn without pull, since only unpulled slices join it.
  const auto flush = [&] {
    if (pending) wedge(pending->from, pending->sweep, 0, pending->paint);
    pending.reset();
  };
  for (std::size_t j = 0; j < s.values.size(); ++j) {
    const double v = s.values[j];
    if (!std::isfinite(v) || !(v > 0)) continue;
    const double sweep = v / total * 2 * kPi;
    // Dividing by a tiny total can overflow.
    if (!std::isfinite(sweep)) continue;
    // A slice filling the whole turn has no neighbours to part from, so it stays centred.
    const double pull = sweep < 2 * kPi ? explosion_of(s, j) * r : 0.0;
    XY at{cx, cy};
    if (dense && pull == 0 && is_hairline_slice(sweep, r)) {
      if (!pending) pending = Pending{a};
      pending->sweep += sweep;
      if (sweep > pending->widest) {
        pending->widest = sweep;
        pending->paint = point_fill_color(s, j, chart.palette);
      }
      if (!is_hairline_slice(pending->sweep, r)) flush();
    } else {
      // A waiting run must end here: it covers adjacent slices only, and later thin ones would
      // otherwise widen it across this slice.
      flush();
      at = wedge(a, sweep, pull, point_fill_color(s, j, chart.palette));
    }
    const double sx = at.x;
    const double sy = at.y;
    if (const auto text = data_label_text(chart.categories, s, j, total)) {
      // The label's own size wins, then the chart's, then 8pt.
      const double L = s.data_labels.text_style.size ? *s.data_labels.text_style.size : chart.text_style.size.value_or(8);
      const double m = a + sweep / 2;
      // The label is centred two thirds of the way out, in a box as wide as the radius. With r =
      // 90 and size 8, its centre lies 60pt out, and the box starts 45pt left and 5pt above it.
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt)[#align(center)[#text(size: {}pt, weight: "
                     "\"bold\", fill: {})[{}]]])\n",
                     {sx + (2 * r / 3) * std::cos(m) - r / 2, sy + (2 * r / 3) * std::sin(m) - 1.25 * L / 2, r, L,
                      chart_text_color_or_white(chart), markup::escape_typst_markup(*text)}));
    }
    // Merged slices advance the angle too, so those after them keep their places.
    a += sweep;
  }
  // Draws a run that was still waiting when the values ended.
  flush();
  if (chart.legend_visible) {
    LegendLayout layout;
    // Only a legend in a row places its entries by their widths.
    if (M.horizontal) layout.entry_widths = legend_entry_widths(chart, 19.2, 0, chart.categories);
    const double size = legend_text_size(chart);
    // Rows never closer than the text is high.
    layout.row_height = std::max(14.0, 1.25 * size);
    const std::string suffix = text_style_suffix(chart, chart.legend_style);
    const std::size_t count = std::max(s.values.size(), chart.categories.size());
    const PlotBox box{cx - r, cy - r, d, d};
    for (std::size_t j = 0; j < chart.categories.size(); ++j) {
      const XY at = legend_entry_position(M, chart.legend_position, j, count, box, layout);
      // The first unreachable entry ends the legend; later ones are not tried.
      if (!legend_entry_reachable(at, W, H + t)) break;
      // A key is outlined only when the series names an outline colour.
      const std::string key_outline = s.outline_color ? ", stroke: " + outline : std::string();
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box[#box(width: 9pt, height: 9pt, fill: {}{})#h({}pt)#text("
                     "size: {}pt{})[{}]])\n",
                     {at.x, at.y, point_fill_color(s, j, chart.palette), key_outline, 0.0, size, suffix,
                      markup::escape_typst_markup(chart.categories[j])}));
    }
  }
  write_chart_user_shapes(out, chart.user_shapes, W, frame ? frame->height : H + t, t);
  close_chart_frame(out, title_written);
}

}  // namespace kestrevane::charts

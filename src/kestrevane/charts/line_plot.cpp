/*
 * Draws line and area charts as Typst markup appended to one output string. Layout comes first:
 * scales, then the bands left (lb), right (rb) and below (cb) the plot, then the plot box, whose
 * height in turn decides the primary scale unless the chart is percent-stacked. Drawing then runs
 * from back to front: frame and title, gridlines and labels, axes, areas, lines with markers,
 * legend and user shapes. stack_series supplies the heights that areas and lines share, and x_of
 * and y_of turn categories and values into positions. The frame opened before the first mark is
 * closed by the last call.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "kestrevane/charts/chart_drawing.h"
#include "kestrevane/charts/dense_markers.h"
#include "kestrevane/charts/dense_marks.h"
#include "kestrevane/charts/chart_paint.h"
#include "kestrevane/charts/label_text.h"
#include "kestrevane/charts/plot_area.h"
#include "kestrevane/charts/plot_value_table.h"
#include "kestrevane/charts/render_chart.h"
#include "kestrevane/charts/value_scale.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/markup/escape.h"

namespace kestrevane::charts {
namespace {

// Percent-stacked axes propose 100 in steps of 20, whatever the data; other groupings derive both
// numbers from the axis's data maximum.
ValueAxisScale line_scale(const model::Chart& chart, AxisSelector axis) {
  const AxisMax d = chart.grouping == model::ChartGrouping::PercentStacked
                        ? AxisMax{100, 20}
                        : nice_axis_max(value_axis_data_max(chart, axis));
  return value_axis_scale(chart, axis, d.max, d.step);
}

// A series' own kind overrides the chart's, which lets one chart mix areas and lines. A kind
// outside KnownChartKind counts as not an area and is drawn as a line.
bool is_area(const model::Chart& chart, const model::ChartSeries& series) {
  const model::ChartKind& kind = series.kind ? *series.kind : chart.kind;
  const auto* k = std::get_if<model::KnownChartKind>(&kind);
  return k && *k == model::KnownChartKind::Area;
}

// The value each series reaches at each category once stacked, and where it starts from;
// NaN where a line has no point. Series stack only on their own axis.
struct StackedValues {
  // Indexed by series, in chart order, then by category.
  std::vector<std::vector<double>> tops;
  // Finite even where the top is NaN, so an area can fall back to its base at a gap.
  std::vector<std::vector<double>> bases;
};

// Percentages need each category's total before any series can be stacked, hence two passes. With
// 30 and 10 in one percent-stacked category the total is 40, so the first series runs from 0 to 75
// and the second from 75 to 100.
StackedValues stack_series(const model::Chart& chart, std::size_t n) {
  const double nan = std::nan("");
  StackedValues out;
  // A series shorter than the category list and a non-finite value both read as a gap.
  const auto value = [](const model::ChartSeries& s, std::size_t j) {
    return j < s.values.size() && std::isfinite(s.values[j]) ? s.values[j] : std::nan("");
  };
  // Slot 0 belongs to the primary axis and slot 1 to the secondary, here and in the running sums.
  std::vector<double> totals[2] = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  for (const auto& s : chart.series) {
    for (std::size_t j = 0; j < n; ++j) {
      const double v = value(s, j);
      if (std::isfinite(v)) totals[s.on_secondary_axis ? 1 : 0][j] += v;
    }
  }
  std::vector<double> running[2] = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  const auto grouping = chart.grouping;
  for (const auto& s : chart.series) {
    std::vector<double>& run = running[s.on_secondary_axis ? 1 : 0];
    const std::vector<double>& total = totals[s.on_secondary_axis ? 1 : 0];
    std::vector<double> top(n, nan), base(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      double v = value(s, j);
      if (grouping == model::ChartGrouping::PercentStacked && std::isfinite(v)) {
        // A zero or overflowed total turns the share into 0, which leaves the point on the running
        // sum instead of dividing into NaN.
        v = total[j] != 0 && std::isfinite(total[j]) ? v / total[j] * 100 : 0.0;
      }
      // Standard grouping does not stack: the base stays 0 and the value, or its NaN, passes
      // through.
      if (grouping == model::ChartGrouping::Standard) {
        top[j] = v;
        continue;
      }
      // The base is stored before the gap check, so a series without a value here still records
      // the height beneath it, and the next series stacks on that same height.
      base[j] = run[j];
      if (!std::isfinite(v)) continue;
      top[j] = run[j] + v;
      // A sum that overflows leaves this one point non-finite; the running sum keeps its last
      // finite value for the series that follow.
      if (std::isfinite(top[j])) run[j] = top[j];
    }
    out.tops.push_back(std::move(top));
    out.bases.push_back(std::move(base));
  }
  return out;
}

}  // namespace

// Lengths are in points. With a frame the plot takes what the bands leave over; without one the
// plot is 320 by 210 and the outer size grows around it. An offset adds a snapped clip rectangle
// to the series and rules out swept markers.
void write_line_plot(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame,
                     const std::optional<SheetOffset>& offset) {
  // Provisional unless the chart is percent-stacked, as the plot height that decides the final
  // steps is not known yet.
  ValueAxisScale primary = line_scale(chart, AxisSelector::Primary);
  const bool any_secondary =
      std::any_of(chart.series.begin(), chart.series.end(), [](const auto& s) { return s.on_secondary_axis; });
  std::optional<ValueAxisScale> secondary;
  if (chart.secondary_value_axis && any_secondary) secondary = line_scale(chart, AxisSelector::Secondary);
  // A deleted secondary axis still scales its series; it is only not drawn and gets no band.
  const bool secondary_shown = secondary && !chart.secondary_value_axis->deleted;

  const std::optional<std::string> title = displayed_chart_title(chart);
  const double t = title ? title_band_height(chart) : 0.0;
  const LegendMargins M = plot_legend_margins(chart);
  double lb = 30;
  double rb = secondary_shown ? 30.0 : 0.0;
  double cb = 18;
  // Left edge and width of the value label box. Whatever widens lb later must move bx by the same
  // amount, or the labels drift away from the plot.
  double bx = 0;
  double bw = 24;
  std::optional<double> sec_lh;
  std::optional<double> sec_width;
  // A plot placed by hand replaces the computed box, so measuring labels to fit the bands is
  // worthwhile only without one.
  const bool fitted = frame && !manual_plot_rect(chart, frame, t);
  const bool fitted_presentation = fitted && chart.source_profile == 2;
  if (fitted_presentation) {
    if (style_size(chart, chart.value_axis_style)) {
      if (const auto m = measure_value_axis_labels(chart)) {
        bx = m->gap;
        bw = m->width;
        // From left to right: the gap, the label box, then one line height of space before the
        // plot.
        lb = m->line_height + m->gap + m->width;
      }
    }
    if (secondary && (chart.secondary_value_axis->text_style.size || chart.text_style.size)) {
      const model::SecondaryValueAxis& axis = *chart.secondary_value_axis;
      // The secondary axis borrows the primary value axis's typeface before turning to the chart
      // font.
      const std::string family = axis.typeface              ? *axis.typeface
                                 : chart.value_axis_typeface ? *chart.value_axis_typeface
                                 : chart.font_family         ? *chart.font_family
                                                             : std::string(kDefaultFamily);
      const bool bold = axis.text_style.bold.value_or(chart.text_style.bold.value_or(false));
      const double size = axis.text_style.size ? *axis.text_style.size : chart.text_style.size.value_or(10);
      const auto ticks = axis_tick_values(*secondary);
      const double width = size * widest_formatted_value(ticks, family, bold, value_axis_format_code(chart, true));
      const auto lh2 = label_line_height(family, bold, size);
      // Width and line height are set together or not at all, so a measured value is not paired
      // with a default one.
      if (width > 0 && lh2) {
        sec_width = width;
        sec_lh = *lh2;
      }
    }
    // A label width of 20 and a line height of 11 give a band of 37.5.
    if (secondary_shown) rb = sec_width ? 6.5 + *sec_width + *sec_lh : 30.0;
    if (style_size(chart, chart.category_axis_style)) {
      const LabelFont font = category_label_font(chart);
      // Two line heights plus 6.5, so a line height of 11 reserves 28.5 instead of 18.
      if (const auto lh = label_line_height(font.family, font.bold, font.size)) cb = 2 * *lh + 6.5;
    }
  }
  // A value table takes the place of the category labels, its names column under the value labels.
  const std::optional<ValueTableLayout> table = value_table_layout(chart);
  if (table) {
    // Only the shortfall is added: a table that needs 50 where lb is 30 moves both the plot and
    // the value labels by 20.
    const double extra = std::max(table->left_room - lb, 0.0);
    lb += extra;
    bx += extra;
    cb = table->height;
  }
  // Axis titles take their own bands, outside the tick labels.
  const AxisTitle left_title = axis_title(chart, true);
  const AxisTitle bottom_title = axis_title(chart, false);
  lb += left_title.band;
  bx += left_title.band;
  cb += bottom_title.band;
  double W = 0, H = 0, pw = 0, ph = 0;
  if (frame) {
    W = frame->width;
    // H leaves out the title band. The floors of 24 keep the plot size positive when the bands
    // outgrow a small frame.
    H = std::max(frame->height - t, 24.0);
    pw = std::max(W - lb - rb - M.left - M.right, 24.0);
    ph = std::max(H - cb - M.top - M.bottom, 24.0);
  } else {
    pw = 320;
    ph = 210;
    W = M.left + lb + 320 + rb + M.right;
    H = M.top + 210 + cb + M.bottom;
  }
  // A manual rectangle replaces position and size at once, so from here on plot.x may differ from
  // M.left + lb.
  PlotBox plot = manual_plot_rect(chart, frame, t).value_or(PlotBox{M.left + lb, M.top, pw, ph});
  // A plot placed by hand gives way to the table under it: its last row stays in the frame.
  if (table && frame && plot.y + plot.height + cb + M.bottom > H) plot.height = std::max(H - cb - M.bottom - plot.y, 24.0);
  const double plot_bottom = plot.y + plot.height;
  // Has to follow every change to plot.height: the steps are chosen against the height of a value
  // label, 1.25 times its text size. Percent-stacked axes keep their fixed proposal.
  if (chart.grouping != model::ChartGrouping::PercentStacked) {
    const double label_height = 1.25 * style_size(chart, chart.value_axis_style).value_or(10);
    const AxisMax d = readable_axis_max(value_axis_data_max(chart, AxisSelector::Primary), plot.height, label_height);
    primary = value_axis_scale(chart, AxisSelector::Primary, d.max, d.step);
  }
  const std::size_t n = chart.categories.size();
  // The lower bound of 1 avoids dividing by zero when there are no categories.
  const double slot = plot.width / static_cast<double>(std::max<std::size_t>(n, 1));
  // x_of divides by n - 1 in this mode, so a single category is centred in its slot instead.
  const bool on_ticks = chart.points_on_ticks && n > 1;
  // The centre of category j along the axis.
  const auto x_of = [&](std::size_t j) {
    const double jj = static_cast<double>(j);
    // For four categories on a plot 300 wide, points on ticks lie at 0, 100, 200 and 300 from its
    // left edge; otherwise the slots are 75 wide and the points lie at 37.5, 112.5 and so on.
    return on_ticks ? plot.x + jj * plot.width / static_cast<double>(n - 1) : plot.x + (jj + 0.5) * slot;
  };

  // The line the category labels stand on, and what their text adds.
  double label_y = M.top + ph + 3;
  // Empty for the default position. Both measured placements set the text edges to 0pt, which
  // makes label_y the baseline rather than the top of the text.
  std::string edge;
  const auto csize = style_size(chart, chart.category_axis_style);
  bool placed = false;
  if (chart.source_profile == 0 && frame && csize) {
    const LabelFont font = category_label_font(chart);
    // Built-in ratios are used with no line gap; only a font found through label_font_metrics
    // brings its own.
    std::optional<LabelMetrics> metrics = builtin_font_metrics(font.family, font.bold);
    double g = 0;
    if (!metrics) {
      metrics = label_font_metrics(font.family, font.bold);
      g = fonts::family_line_gap(font.family).value_or(0);
    }
    if (metrics) {
      const double s = font.size;
      const double A = std::round(s * metrics->ascent);
      const double L = s * (metrics->ascent + metrics->descent);
      const double G = std::round(s * g);
      // With Calibri at 10, A is 10 and L about 12.2. For plot_bottom 200 this gives 10 +
      // round(207.1) = 217.
      const double first = A + std::round((L + G) * 0.5 + plot_bottom + 1);
      // The lowest baseline that keeps the line above the bottom margin: with H 230 and no margin,
      // 10 + round(216.8) = 227. The smaller of the two is used, here 217.
      const double second = A + std::round(H - M.bottom - L - 1);
      label_y = std::isnan(second) ? first : std::min(first, second);
      edge = ", top-edge: 0pt, bottom-edge: 0pt";
      placed = true;
    }
  }
  if (!placed && fitted_presentation && csize) {
    const LabelFont font = category_label_font(chart);
    const auto metrics = label_font_metrics(font.family, font.bold);
    const auto lh = label_line_height(font.family, font.bold, font.size);
    if (metrics && lh) {
      // Puts the bottom of the descent two line heights under the plot, which matches the measured
      // cb and leaves its extra 6.5 free below.
      label_y = plot_bottom + 2 * *lh - font.size * metrics->descent;
      edge = ", top-edge: 0pt, bottom-edge: 0pt";
    }
  }
  // The result has to reach close_chart_frame at the end, so that the closing matches what was
  // opened here.
  const bool title_written = write_chart_frame_and_title(out, chart, title, frame, W, H, t, false);

  const auto y_of = [&](const ValueAxisScale& scale, double v) {
    // Typst's y grows downwards, so the fraction is turned over: 0.25 on a plot 200 high lies 150
    // below its top edge.
    return plot.y + (1 - axis_fraction(chart, scale, v)) * plot.height;
  };
  // Gridlines and value labels, tick by tick.
  const auto grid = line_stroke_text(chart.gridlines);
  const auto vsize = style_size(chart, chart.value_axis_style);
  const double sv = vsize.value_or(10);
  const double lh = 1.25 * sv;
  // The labels follow a plot placed by hand by the distance it moved; for an automatic plot the
  // difference is zero.
  const double label_x = bx + (plot.x - (M.left + lb));
  const std::string vstyle = label_text_style(chart, chart.value_axis_style, chart.value_axis_typeface);
  const auto code = value_axis_format_code(chart, false);
  const auto ticks = axis_tick_values(primary);
  // Minor lines go first so that the major gridlines lie over them.
  if (const auto minor = line_stroke_text(chart.minor_gridlines)) {
    for (const double v : minor_tick_values(primary, chart.value_axis_minor_unit)) {
      write_hline(out, plot.x, y_of(primary, v), plot.width, *minor);
    }
  }
  for (const double v : ticks) {
    const double y = y_of(primary, v);
    if (grid) write_hline(out, plot.x, y, plot.width, *grid);
    if (!chart.value_axis_deleted && !chart.value_axis_labels_hidden) {
      // The box is centred on the tick, so the text's middle sits level with the gridline, and
      // right alignment ends each label at the same x.
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(right + horizon)["
                     "#text(size: {}pt{})[{}]]])\n",
                     {label_x, y - lh / 2, bw, lh, sv, vstyle,
                      markup::escape_typst_markup(value_tick_label(chart, v, code))}));
    }
  }
  if (!table && !chart.category_axis_deleted && !chart.category_axis_labels_hidden) {
    const double sc = csize.value_or(10);
    const std::string cstyle = label_text_style(chart, chart.category_axis_style, chart.category_axis_typeface);
    for (std::size_t j = 0; j < n; j += category_mark_step(n)) {
      const std::string text = format_category_label(chart, chart.categories[j]);
      if (text.empty()) continue;
      // The box is one slot wide and centred on the point, so with points on ticks the first and
      // last boxes reach half a slot beyond the plot.
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt)[#align(center)[#text(size: {}pt{}{})[{}]]])\n",
                     {x_of(j) - slot / 2, label_y, slot, sc, cstyle, edge, protect_edge_spaces(text)}));
    }
  }
  const auto V = line_stroke_text(chart.value_axis_line);
  const auto C = line_stroke_text(chart.category_axis_line);
  // The category axis and its ticks stand at value 0 of the primary scale, not at the plot's
  // bottom edge.
  const double y0 = y_of(primary, 0);
  if (V && !chart.value_axis_deleted) write_vline(out, plot.x, plot.y, plot.height, *V);
  if (C && !chart.category_axis_deleted) write_hline(out, plot.x, y0, plot.width, *C);
  if (!chart.value_axis_deleted && V) {
    const TickLengths p = tick_lengths(chart.value_axis_tick_mark, tick_length(vsize));
    if (p.drawn) {
      for (const double v : ticks) write_htick(out, plot.x, y_of(primary, v), p.outside, p.inside, *V);
    }
  }
  if (n > 0 && !chart.category_axis_deleted && C) {
    const TickLengths p = tick_lengths(chart.category_axis_tick_mark, tick_length(csize));
    if (p.drawn) {
      if (on_ticks) {
        for (std::size_t k = 0; k < n; k += category_mark_step(n)) {
          write_vtick(out, x_of(k), y0, p.outside, p.inside, *C);
        }
      } else {
        // Marks stand on the slot boundaries, not the centres, so the loop includes n: with a step
        // of 1, four slots get five marks.
        for (std::size_t k = 0; k <= n; k += category_mark_step(n)) {
          write_vtick(out, plot.x + static_cast<double>(k) * slot, y0, p.outside, p.inside, *C);
        }
      }
    }
  }
  if (table) write_value_table(out, chart, *table, plot);
  write_axis_titles(out, left_title, bottom_title, plot, lb, plot_bottom + cb + 2);
  if (secondary_shown) {
    write_secondary_value_axis(out, chart, *chart.secondary_value_axis, *secondary,
                               {plot.x, plot.y, plot.width, plot.height, sec_lh.value_or(6), sec_width.value_or(24)});
  }

  std::optional<ClipRect> clip;
  if (offset) {
    // Edges are rounded in sheet coordinates and then shifted back: an offset of 10.3 and plot.x
    // of 30 give 40.3, rounded to 40, so x0 is 29.7. Rounding both edges, rather than the width,
    // puts each on a whole point of the sheet.
    const double x0 = std::round(offset->x + plot.x) - offset->x;
    const double cy0 = std::round(offset->y + plot.y) - offset->y;
    const double x1 = std::round(offset->x + plot.x + plot.width) - offset->x;
    const double y1 = std::round(offset->y + plot_bottom) - offset->y;
    clip = ClipRect{x0, cy0, std::max(x1 - x0, 0.0), std::max(y1 - cy0, 0.0)};
  }
  // n counts categories, so values beyond the last category are not drawn.
  const StackedValues stacked = stack_series(chart, n);
  // Areas go first, each over the ones before it, so that lines stay on top of them.
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const model::ChartSeries& s = chart.series[i];
    if (!is_area(chart, s) || n == 0) continue;
    const std::string colour = series_point_color(s, i, 0, chart.palette);
    // A series marked for the secondary axis uses the primary scale when the chart describes no
    // secondary axis.
    const ValueAxisScale& scale = s.on_secondary_axis && secondary ? *secondary : primary;
    std::vector<XY> outline;
    for (std::size_t j = 0; j < n; ++j) {
      // At a gap the area narrows to its base instead of breaking into separate shapes.
      const double top = std::isfinite(stacked.tops[i][j]) ? stacked.tops[i][j] : stacked.bases[i][j];
      outline.push_back({x_of(j), y_of(scale, top)});
    }
    // Returns along the bases from right to left, so that the outline encloses the area. The test
    // before the decrement lets the unsigned index reach 0 and stop.
    for (std::size_t j = n; j-- > 0;) outline.push_back({x_of(j), y_of(scale, stacked.bases[i][j])});
    const std::string paint = s.fill_mode == model::ChartFillMode::NoFill ? std::string("none") : colour;
    const std::string stroke = series_outline_stroke(s);
    Fragment path = curve_path_elements(thin_polyline(outline));
    path.text += ", curve.close(mode: \"straight\")";
    write_clipped(out, clip, fill("#place(top + left, curve(fill: {}, stroke: {}, {}))", {paint, stroke, path}));
  }
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const model::ChartSeries& s = chart.series[i];
    if (is_area(chart, s)) continue;
    const std::string colour = series_point_color(s, i, 0, chart.palette);
    const ValueAxisScale& scale = s.on_secondary_axis && secondary ? *secondary : primary;
    // Each gap ends a run, so the line breaks there. Starting a new run only after a non-empty one
    // keeps repeated gaps from piling up empties: 1, 2, gap, gap, 5 gives the runs 1, 2 and 5.
    std::vector<std::vector<XY>> runs(1);
    for (std::size_t j = 0; j < n; ++j) {
      const double v = stacked.tops[i][j];
      if (!std::isfinite(v)) {
        if (!runs.back().empty()) runs.emplace_back();
        continue;
      }
      runs.back().push_back({x_of(j), y_of(scale, v)});
    }
    const Fragment stroke = series_line_stroke(s, colour);
    for (const auto& run : runs) {
      // One point makes no line, but its marker is still written below.
      if (run.size() < 2) continue;
      write_clipped(out, clip,
                    fill("#place(top + left, curve(stroke: {}, {}))", {stroke, curve_path_elements(thin_polyline(run))}));
    }
    // Closely spaced markers are first offered to write_swept_markers for the whole series; if it
    // returns false, they are written one by one.
    if (!offset && slot < kDenseMarkSpacing) {
      std::vector<XY> centres;
      for (const auto& run : runs) centres.insert(centres.end(), run.begin(), run.end());
      if (write_swept_markers(out, i, s, centres, colour)) continue;
    }
    // Created anew for each series, so a marker can be dropped only because of an earlier one in
    // its own series.
    MarkerCells cells;
    for (const auto& run : runs)
      for (const XY& p : run)
        if (cells.first_in_cell(p.x, p.y)) write_point_marker(out, i, s, p.x, p.y, colour, offset);
  }

  if (chart.legend_visible) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < chart.series.size(); ++i) names.push_back(series_display_name(chart.series[i], i));
    LegendLayout layout;
    // Only a legend in a row places its entries by their widths.
    if (M.horizontal) layout.entry_widths = legend_entry_widths(chart, 19.2, 0, names);
    layout.row_height = 17.76;
    const double size = legend_text_size(chart);
    // The legend is placed around the plot together with its label bands, so that it clears the
    // tick labels as well.
    const PlotBox box{plot.x - lb, plot.y, lb + plot.width + rb, plot.height + cb};
    const std::string suffix = text_style_suffix(chart, chart.legend_style);
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
      const model::ChartSeries& s = chart.series[i];
      const std::string colour = series_point_color(s, i, 0, chart.palette);
      const XY at = legend_entry_position(M, chart.legend_position, i, std::max<std::size_t>(chart.series.size(), 1),
                                          box, layout);
      // Stops at the first entry out of reach; the entries after it are not tried.
      if (!legend_entry_reachable(at, W, H + t)) break;
      const Fragment key = is_area(chart, s) ? legend_area_key(s, colour, size) : legend_line_sample(i, s, colour, size);
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box[{}#h({}pt)#text(size: {}pt{})[{}]])\n",
                     {at.x, at.y, key, 0.0, size, suffix, markup::escape_typst_markup(names[i])}));
    }
  }
  // Written after the legend, so user shapes lie on top. They get the full height, title band
  // included.
  write_chart_user_shapes(out, chart.user_shapes, W, frame ? frame->height : H + t, t);
  close_chart_frame(out, title_written);
}

}  // namespace kestrevane::charts

// A scatter chart: two value axes, each series' points where their x and y put them,
// joined as its scatter style asks, with its trendline, labels and the legend.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kestrevane/charts/chart_drawing.h"
#include "kestrevane/charts/chart_paint.h"
#include "kestrevane/charts/dense_marks.h"
#include "kestrevane/charts/label_text.h"
#include "kestrevane/charts/plot_area.h"
#include "kestrevane/charts/render_chart.h"
#include "kestrevane/charts/trendline_fit.h"
#include "kestrevane/charts/value_scale.h"
#include "kestrevane/markup/escape.h"

namespace kestrevane::charts {
namespace {

// Starts inside out, with lo above hi, so a range that took no value can be told from a real one.
// Values that are not finite are ignored.
struct Range {
  double lo = INFINITY;
  double hi = -INFINITY;
  void take(double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
};

// A value axis as Office scales one: from zero unless the data stand far from it, to a
// round step past the largest value; the file's own bounds and step win.
ValueAxisScale axis_scale(Range data, std::optional<double> min, std::optional<double> max,
                          std::optional<double> unit) {
  // With no usable points the axis runs from 0 to 1.
  if (!(data.lo <= data.hi)) data = {0, 1};
  double lo = data.lo, hi = data.hi;
  // Data from 4 to 12 start at zero because 4 is not above 10, five sixths of 12. Data from 11 to
  // 12 keep 11, so their spread stays visible. The next line mirrors this for data below zero.
  if (lo >= 0 && lo <= hi * 5 / 6) lo = 0;
  if (hi <= 0 && hi >= lo * 5 / 6) hi = 0;
  // The given bounds go in before the step is chosen, so the step suits the span that is really
  // shown.
  if (min) lo = *min;
  if (max) hi = *max;
  // A single value, or bounds the wrong way round, would leave no span to divide. A lone 5 is
  // treated as 5 to 6.
  if (!(hi > lo)) hi = lo + 1;
  const AxisMax nice = nice_axis_max(hi - lo);
  // A given step that is zero, negative or not finite is passed over for the round one.
  const double step = unit && *unit > 0 && std::isfinite(*unit) ? *unit : nice.step;
  ValueAxisScale scale;
  scale.step = step;
  // A given minimum is kept even when it is no multiple of the step. The small addend matters for
  // quotients such as 0.3 / 0.1, which comes out just under 3 and would floor to 2.
  scale.min = min ? *min : std::floor(lo / step + 1e-9) * step;
  // For data from 0 to 10 with a step of 2 this gives 10, leaving the top point on the edge. That
  // is less than a twentieth of the span, so the next statement raises the maximum to 12.
  scale.max = max ? *max : std::ceil(hi / step - 1e-9) * step;
  // Room above the largest point, as the other value axes keep.
  if (!max && scale.max - hi < (hi - scale.min) / 20 && hi > 0) scale.max += step;
  // A given maximum at or below the minimum is replaced by one step above it, so the fractions
  // taken later have a real span.
  if (!(scale.max > scale.min)) scale.max = scale.min + step;
  return scale;
}

// A series with no x values at all is numbered 1, 2, 3 and so on. Once it has some, a missing or
// non-finite x drops the point.
std::optional<double> finite_x(const model::ChartSeries& series, std::size_t j) {
  if (series.x_values.empty()) return static_cast<double>(j + 1);
  if (j >= series.x_values.size() || !std::isfinite(series.x_values[j])) return std::nullopt;
  return series.x_values[j];
}

// The series' points as data, those with a number for both x and y.
std::vector<XY> series_points(const model::ChartSeries& series) {
  // Dropped points leave no gap, so a line joins their neighbours directly. Positions in the
  // result therefore need not match positions in the series' values.
  std::vector<XY> points;
  for (std::size_t j = 0; j < series.values.size(); ++j) {
    const auto x = finite_x(series, j);
    if (x && std::isfinite(series.values[j])) points.push_back({*x, series.values[j]});
  }
  return points;
}

const char* trendline_name(model::TrendlineKind kind) {
  switch (kind) {
    case model::TrendlineKind::Linear: return "Linear";
    case model::TrendlineKind::Exponential: return "Expon.";
    case model::TrendlineKind::Logarithmic: return "Log.";
    case model::TrendlineKind::Polynomial: return "Poly.";
    case model::TrendlineKind::Power: return "Power";
    case model::TrendlineKind::MovingAverage: return "Mov. Avg.";
  }
  return "Linear";
}

Fragment trendline_stroke(const model::ChartTrendline& trendline, std::string_view series_paint) {
  // Colour and width fall back separately, to the series' paint and to 1.5pt, so a line that gives
  // just one of them keeps it.
  const auto* line = std::get_if<model::chart_line::Line>(&trendline.line);
  const std::string paint = line && line->color ? color_text(*line->color, line->alpha) : std::string(series_paint);
  const double width = line && line->width ? *line->width : 1.5;
  // Without a line of its own, Office draws the trendline dotted.
  const bool dotted = trendline.dashed || !line;
  return fill("(paint: {}, thickness: {}pt, cap: \"round\"{})",
              {paint, width, dotted ? std::string(", dash: \"dotted\"") : std::string()});
}

// The label a point shows: its y, its x, or both, as the series' labels ask.
std::optional<std::string> point_label(const model::ChartSeries& series, double x, double y) {
  const model::ChartDataLabels& labels = series.data_labels;
  std::string text;
  // The separator goes in ahead of a part when something already stands there, so it never leads
  // or trails.
  const auto add = [&](const std::string& part) {
    if (!text.empty()) text += labels.separator;
    text += part;
  };
  if (labels.show_series_name && series.name) add(*series.name);
  // The category of a scatter point is its x, written without a number format.
  if (labels.show_category_name) add(format_value_label(x, std::nullopt));
  // The labels' own number format comes before the series'.
  if (labels.show_value) add(format_value_label(y, labels.number_format ? labels.number_format : series.number_format));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

void write_scatter_plot(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame,
                        const std::optional<SheetOffset>& offset) {
  Range xs, ys;
  // Holds one list per series at the series' own index, even when it is empty, because the drawing
  // loop below looks it up by that index. The ranges span all series, so they share both axes.
  std::vector<std::vector<XY>> data;
  for (const model::ChartSeries& s : chart.series) {
    data.push_back(series_points(s));
    for (const XY& p : data.back()) {
      xs.take(p.x);
      ys.take(p.y);
    }
  }
  // The chart's category axis fields describe the horizontal axis here and its value axis fields
  // the vertical one.
  const ValueAxisScale xscale =
      axis_scale(xs, chart.category_axis_min, chart.category_axis_max, chart.category_axis_major_unit);
  const ValueAxisScale yscale = axis_scale(ys, chart.value_axis_min, chart.value_axis_max, chart.value_axis_major_unit);
  const std::vector<double> yticks = axis_tick_values(yscale);
  const std::vector<double> xticks = axis_tick_values(xscale);

  const std::optional<std::string> title = displayed_chart_title(chart);
  const double t = title ? title_band_height(chart) : 0.0;
  const LegendMargins M = plot_legend_margins(chart);
  const LabelFont yfont = value_label_font(chart);
  const LabelFont xfont = category_label_font(chart);
  const auto ycode = chart.value_axis_number_format;
  const auto xcode = chart.category_axis_number_format;
  const double ylh = label_line_height(yfont.family, yfont.bold, yfont.size).value_or(1.25 * yfont.size);
  const double xlh = label_line_height(xfont.family, xfont.bold, xfont.size).value_or(1.25 * xfont.size);
  const bool ylabels = !chart.value_axis_deleted && !chart.value_axis_labels_hidden;
  const bool xlabels = !chart.category_axis_deleted && !chart.category_axis_labels_hidden;
  // The widest label is measured in ems and scaled by the text size. Hidden labels take no room.
  const double ywidth = ylabels ? yfont.size * widest_formatted_value(yticks, yfont.family, yfont.bold, ycode) : 0.0;
  const double gap = 4;
  const AxisTitle left_title = axis_title(chart, true);
  const AxisTitle bottom_title = axis_title(chart, false);
  // Labels 20 wide without an axis title need 20 + 4 + 6 = 30 left of the plot.
  const double lb = (ylabels ? ywidth + gap : 0.0) + left_title.band + 6;
  const double cb = (xlabels ? xlh + gap : 0.0) + bottom_title.band + 4;
  // The last x label reaches half its width past the plot.
  const double rb = xlabels ? 0.5 * xfont.size * widest_formatted_value(std::span(&xticks.back(), xticks.empty() ? 0 : 1),
                                                                         xfont.family, xfont.bold, xcode) + 4
                            : 4.0;
  double W = 0, H = 0;
  PlotBox plot;
  // A frame fixes the outer size and the plot takes what the bands and legend leave, at least 24
  // each way. Without one the plot is fixed at 320 by 210 and the outer size is added up around
  // it.
  if (frame) {
    W = frame->width;
    H = std::max(frame->height - t, 24.0);
    plot = {M.left + lb, M.top + 6, std::max(W - lb - rb - M.left - M.right, 24.0),
            std::max(H - cb - M.top - M.bottom - 6, 24.0)};
  } else {
    plot = {M.left + lb, M.top + 6, 320, 210};
    W = M.left + lb + 320 + rb + M.right;
    H = M.top + 6 + 210 + cb + M.bottom;
  }
  // A plot placed by hand replaces the computed one but leaves W and H alone. This has to come
  // before any drawing, since every later position is read from the plot.
  plot = manual_plot_rect(chart, frame, t).value_or(plot);
  const bool title_written = write_chart_frame_and_title(out, chart, title, frame, W, H, t, false);

  // A reversed axis mirrors the fraction, so its smallest value lands on the right edge.
  const auto px = [&](double x) {
    const double f = scale_fraction(xscale, x);
    return plot.x + (chart.category_axis_reversed ? 1 - f : f) * plot.width;
  };
  // Page y grows downward, so the fraction is turned round and 0 falls on the bottom edge.
  const auto py = [&](double y) { return plot.y + (1 - axis_fraction(chart, yscale, y)) * plot.height; };
  // Each axis crosses the other at zero, or at the end nearer to it.
  const double x_cross = px(std::clamp(0.0, xscale.min, xscale.max));
  // On a scale from 5 to 10 the crossing is at 5, on one from -10 to -2 it is at -2.
  const double y_cross = py(std::clamp(0.0, yscale.min, yscale.max));

  // Minor gridlines go first so that the major ones are drawn over them.
  if (const auto minor = line_stroke_text(chart.minor_gridlines))
    for (const double v : minor_tick_values(yscale, chart.value_axis_minor_unit)) write_hline(out, plot.x, py(v), plot.width, *minor);
  const auto grid = line_stroke_text(chart.gridlines);
  const std::string ystyle = label_text_style(chart, chart.value_axis_style, chart.value_axis_typeface);
  const std::string xstyle = label_text_style(chart, chart.category_axis_style, chart.category_axis_typeface);
  for (const double v : yticks) {
    if (grid) write_hline(out, plot.x, py(v), plot.width, *grid);
    // Hidden labels skip the text alone; the gridline above is already drawn.
    if (!ylabels) continue;
    // The box ends one gap left of the plot. Its extra 2pt gives some slack if the estimated label
    // width falls a little short.
    emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(right + horizon)["
                   "#text(size: {}pt{})[{}]]])\n",
                   {plot.x - gap - ywidth - 2, py(v) - ylh / 2, ywidth + 2, ylh, yfont.size, ystyle,
                    markup::escape_typst_markup(format_value_label(v, ycode))}));
  }
  if (xlabels) {
    const double slot = plot.width / static_cast<double>(std::max<std::size_t>(xticks.size(), 1));
    // A label wider than its slot would wrap, so the box is at least the last label's width plus
    // 32, since rb is half that width plus 4. It may overlap its neighbours' boxes, because the
    // text is centred on the tick.
    const double box = std::max(slot, 2 * rb + 24);
    for (const double v : xticks) {
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt)[#align(center)[#text(size: {}pt{})[{}]]])\n",
                     {px(v) - box / 2, plot.y + plot.height + gap, box, xfont.size, xstyle,
                      markup::escape_typst_markup(format_value_label(v, xcode))}));
    }
  }
  const auto V = line_stroke_text(chart.value_axis_line);
  const auto C = line_stroke_text(chart.category_axis_line);
  // A deleted axis loses its line and its ticks even when a stroke is given. The ticks sit on the
  // line where the axes cross, not on the plot's edge.
  if (V && !chart.value_axis_deleted) {
    write_vline(out, x_cross, plot.y, plot.height, *V);
    const TickLengths p = tick_lengths(chart.value_axis_tick_mark, tick_length(yfont.size));
    if (p.drawn)
      for (const double v : yticks) write_htick(out, x_cross, py(v), p.outside, p.inside, *V);
  }
  if (C && !chart.category_axis_deleted) {
    write_hline(out, plot.x, y_cross, plot.width, *C);
    const TickLengths p = tick_lengths(chart.category_axis_tick_mark, tick_length(xfont.size));
    if (p.drawn)
      for (const double v : xticks) write_vtick(out, px(v), y_cross, p.outside, p.inside, *C);
  }
  write_axis_titles(out, left_title, bottom_title, plot, lb, plot.y + plot.height + cb);

  // Given axis bounds can leave points outside the plot, and a trendline does not count towards
  // the ranges, so both kinds of curve are cut at the plot's edges.
  const std::optional<ClipRect> clip = ClipRect{plot.x, plot.y, plot.width, plot.height};
  const auto to_page = [&](std::span<const XY> points) {
    std::vector<XY> page;
    page.reserve(points.size());
    for (const XY& p : points) page.push_back({px(p.x), py(p.y)});
    return page;
  };
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const model::ChartSeries& s = chart.series[i];
    const std::string colour = series_point_color(s, i, 0, chart.palette);
    // Keeps the order and count of the data points, so one index serves for both lists when the
    // labels are written.
    const std::vector<XY> page = to_page(data[i]);
    // A curve needs two points. A lone point still gets its marker and label below.
    if (chart.scatter_lines && !s.line_hidden && page.size() >= 2) {
      write_clipped(out, clip,
                    fill("#place(top + left, curve(stroke: {}, {}))",
                         {series_line_stroke(s, colour), curve_path_elements(thin_polyline(page))}));
    }
    if (s.trendline) {
      // The fit is made on data values and then moved to the page. Fitting page positions would
      // work on flipped and shifted numbers and give another curve for the logarithmic and power
      // kinds.
      const std::vector<XY> curve = to_page(trendline_curve(*s.trendline, data[i]));
      if (curve.size() >= 2) {
        write_clipped(out, clip,
                      fill("#place(top + left, curve(stroke: {}, {}))",
                           {trendline_stroke(*s.trendline, colour), curve_path_elements(thin_polyline(curve))}));
      }
    }
    // A fresh set of cells for each series, so dense points are thinned within a series and one
    // series cannot suppress another's markers.
    MarkerCells cells;
    for (const XY& p : page)
      if (cells.first_in_cell(p.x, p.y)) write_point_marker(out, i, s, p.x, p.y, colour, offset);
    // The size comes from the series' labels, then from the chart's text, then 10.
    const double size = style_size(chart, s.data_labels.text_style).value_or(style_size(chart, chart.text_style).value_or(10));
    const std::string suffix = text_style_suffix(chart, s.data_labels.text_style);
    // With the default marker of 5 the label starts 2.5 + 3 = 5.5 right of the point's centre.
    const double half = s.marker.size.value_or(5) / 2;
    // Runs over all the points, so a point whose marker was thinned away still gets its label.
    for (std::size_t j = 0; j < data[i].size(); ++j) {
      const auto text = point_label(s, data[i][j].x, data[i][j].y);
      if (!text) continue;
      // To the right of the point, as Office sets a scatter point's label.
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(height: {}pt)[#align(horizon)[#text(size: {}pt{})[{}]]])\n",
                     {page[j].x + half + 3, page[j].y - 0.6 * size, 1.2 * size, size, suffix,
                      markup::escape_typst_markup(*text)}));
    }
  }

  if (chart.legend_visible) {
    struct Entry {
      std::size_t series;
      bool trendline;
      std::string name;
    };
    // All series come first and the trendlines after them. The list is finished before any entry
    // is placed, because placement needs the total count.
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < chart.series.size(); ++i) entries.push_back({i, false, series_display_name(chart.series[i], i)});
    for (std::size_t i = 0; i < chart.series.size(); ++i)
      if (chart.series[i].trendline)
        entries.push_back({i, true, std::string(trendline_name(chart.series[i].trendline->kind)) + " (" +
                                        series_display_name(chart.series[i], i) + ")"});
    std::vector<std::string> names;
    for (const Entry& e : entries) names.push_back(e.name);
    LegendLayout layout;
    // The widths are measured for a legend laid out in rows. The 19.2 and 3 are the key width and
    // gap drawn below and must change together with them.
    if (M.horizontal) layout.entry_widths = legend_entry_widths(chart, 19.2, 3, names);
    layout.row_height = 17.76;
    const double size = legend_text_size(chart);
    // Covers the plot with its axis bands, so the legend is placed against the labels and titles
    // as well as the plot.
    const PlotBox box{plot.x - lb, plot.y, lb + plot.width + rb, plot.height + cb};
    const std::string suffix = text_style_suffix(chart, chart.legend_style);
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const model::ChartSeries& s = chart.series[entries[k].series];
      const std::string colour = series_point_color(s, entries[k].series, 0, chart.palette);
      const XY at = legend_entry_position(M, chart.legend_position, k, entries.size(), box, layout);
      // The first entry outside the drawing ends the legend, and those after it are left out too.
      if (!legend_entry_reachable(at, W, H + t)) break;
      Fragment key;
      if (entries[k].trendline) {
        // The stroke runs at half the height of the 5pt box, in the same style as the trendline in
        // the plot.
        key = fill("#box(width: 19.2pt, height: 5pt, baseline: -0.5pt)[#place(top + left, dy: 2.5pt, line(end: (19.2pt, 0pt), stroke: {}))]",
                   {trendline_stroke(*s.trendline, colour)});
      } else if (chart.scatter_lines && !s.line_hidden) {
        key = legend_line_sample(entries[k].series, s, colour, size);
      } else {
        // A series drawn as points shows a point alone.
        const double k_height = std::min(std::floor(0.6 * size + 1e-9), 5.0);
        // The marker may not outgrow its text: at 10pt the limit is 6 and a default marker stays
        // 5, at 7pt it shrinks to 4. It is centred at 9.6, half the key's width.
        const double marker_size = std::min(s.marker.size.value_or(5), std::floor(0.6 * size + 1e-9));
        key = fill("#box(width: 19.2pt, height: {}pt, baseline: -0.5pt)[{}]",
                   {k_height, marker_markup(entries[k].series, s, 9.6, k_height * 0.5, colour, marker_size)});
      }
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box[{}#h({}pt)#text(size: {}pt{})[{}]])\n",
                     {at.x, at.y, key, 3.0, size, suffix, markup::escape_typst_markup(entries[k].name)}));
    }
  }
  write_chart_user_shapes(out, chart.user_shapes, W, frame ? frame->height : H + t, t);
  // Takes the result of opening the frame, so the closing markup can match what was opened.
  close_chart_frame(out, title_written);
}

}  // namespace kestrevane::charts

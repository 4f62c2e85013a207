/*
 * Turns a chart of bars, with some series possibly drawn as lines over them, into Typst markup
 * appended to one string. write_bar_plot fills a BarPlot in a fixed order (frame size, plot
 * rectangle, value scales, slot geometry, label values), and the writers then read it without
 * changing it. The order of the writes is the paint order: gridlines lie lowest, then bars with
 * their labels, axes, line series, titles and legend. Coordinates are points from the top left
 * with y growing downwards, so a vertical chart places a value fraction f at 1 - f of the plot
 * height.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/utf8.h"
#include "kestrevane/charts/chart_drawing.h"
#include "kestrevane/charts/chart_paint.h"
#include "kestrevane/charts/dense_marks.h"
#include "kestrevane/charts/label_text.h"
#include "kestrevane/charts/plot_area.h"
#include "kestrevane/charts/plot_value_table.h"
#include "kestrevane/charts/render_chart.h"
#include "kestrevane/charts/value_scale.h"
#include "kestrevane/fonts/chart_text_metrics.h"
#include "kestrevane/markup/escape.h"

namespace kestrevane::charts {
namespace {

// Three bytes long; write_category_label strips the same number of bytes to get back the part of a
// label before the cut.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// A series with its place in the whole chart. Splitting the series into bars and lines renumbers
// them, but colours and markers must still follow the chart's own numbering.
struct BarSeries {
  std::size_t index;  // in the chart
  // Points into chart.series, so the chart must outlive the plot and its series must not be moved
  // meanwhile.
  const model::ChartSeries* series;
};

// The working values of one bar plot.
struct BarPlot {
  // Held by reference; chart, frame and offset come first because write_bar_plot initialises them
  // by position.
  const model::Chart& chart;
  // Without a frame the size is measured from the chart itself.
  std::optional<FrameSize> frame;
  // Added to a coordinate before rounding and taken off again after, so that the rounded edge
  // falls on a whole point of the sheet and not of the chart.
  std::optional<SheetOffset> offset;
  bool horizontal = false;
  // H leaves out the title band T, so the full height is H + T.
  double W = 0, H = 0, T = 0;
  PlotFrame pf;
  LegendMargins M;
  AxisBands B;
  double x0 = 0, y0 = 0;
  PlotBox plot;
  double bottom = 0;
  // The plot rectangle with its edges rounded on the sheet. Set just for vertical charts with an
  // offset, so code that finds it set may read offset.
  std::optional<ClipRect> snap;
  ValueAxisScale P;
  // Present only when the chart has a secondary value axis and at least one series uses it.
  std::optional<ValueAxisScale> S;
  // The fraction of the primary scale where the value 0 falls; the category axis line is drawn
  // there.
  double z = 0;
  CategoryLabelMode mode;
  std::size_t n = 0;
  // The share of the plot's length that one category gets.
  double band = 0;
  LabelBox L;
  std::vector<BarSeries> bars, lines;
  // slot geometry
  double t = 0, d = 0, c0 = 0;
  // Category label values shared by every label, found once per chart.
  std::string category_style;
  // Of these three widths at most one is set: this for horizontal charts, rotated_limit for
  // rotated labels, wrap_width for labels of several lines.
  double label_column_width = 0;
  double rotated_limit = 0;
  double wrap_width = 0;
  // Under the plot in place of the category labels.
  std::optional<ValueTableLayout> table;

  // A series marked secondary still falls back to the primary scale when no secondary one was
  // built.
  const ValueAxisScale& scale_of(const model::ChartSeries& s) const { return s.on_secondary_axis && S ? *S : P; }
};

// Missing, NaN and infinite values count as 0, so the series keeps its place in the cluster with a
// bar of no length.
double value_at(const model::ChartSeries& s, std::size_t c) {
  return c < s.values.size() && std::isfinite(s.values[c]) ? s.values[c] : 0.0;
}

// std::clamp hands a NaN straight back, which would end up in the markup as a coordinate, so NaN
// becomes 0 first.
double clamp_nan(double v, double lo, double hi) { return std::isnan(v) ? 0.0 : std::clamp(v, lo, hi); }

// Absolute tolerance: 7.995 counts as 8, 8.02 does not.
bool near(double a, double b) { return std::fabs(a - b) <= 0.01; }

// Folds A to Z only; other bytes, those of non-ASCII letters included, must match exactly.
bool iequals_ascii(std::string_view a, std::string_view b) {
  // Equal lengths also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The axis maximum and step used unless the chart's own settings change them in value_axis_scale.
// Reads b.plot and b.horizontal, so both must be set before the call.
AxisMax default_scale(const BarPlot& b, AxisSelector axis) {
  if (b.chart.grouping == model::ChartGrouping::PercentStacked) return {100, 20};
  if (!b.horizontal) {
    // The height one tick label takes, 12.5pt at the default size of 10, lets the step be chosen
    // so that labels stacked up the axis stay readable.
    const double label_height = 1.25 * style_size(b.chart, b.chart.value_axis_style).value_or(10);
    return readable_axis_max(value_axis_data_max(b.chart, axis), b.plot.height, label_height);
  }
  return presentation_value_scale(b.chart, b.horizontal, b.horizontal ? b.plot.width : b.plot.height,
                                  value_axis_data_max(b.chart, axis));
}

// Writes gridlines and tick labels of the primary axis; the secondary one is written by
// write_secondary_value_axis. Minor lines come first so that the major ones paint over them.
void write_value_gridlines(std::string& out, const BarPlot& b) {
  const model::Chart& chart = b.chart;
  const auto grid = line_stroke_text(chart.gridlines);
  const auto code = value_axis_format_code(chart, false);
  const std::string style = label_text_style(chart, chart.value_axis_style, chart.value_axis_typeface);
  const auto size = style_size(chart, chart.value_axis_style);
  const double sv = size.value_or(10);
  // Labels and gridlines are independent: a chart may have either without the other.
  const bool labels = !chart.value_axis_deleted && !chart.value_axis_labels_hidden;
  if (const auto minor = line_stroke_text(chart.minor_gridlines)) {
    for (const double v : minor_tick_values(b.P, chart.value_axis_minor_unit)) {
      const double f = axis_fraction(chart, b.P, v);
      if (b.horizontal) write_vline(out, b.plot.x + f * b.plot.width, b.plot.y, b.plot.height, *minor);
      else write_hline(out, b.plot.x, b.plot.y + (1 - f) * b.plot.height, b.plot.width, *minor);
    }
  }
  for (const double v : axis_tick_values(b.P)) {
    const double f = axis_fraction(chart, b.P, v);
    // The text lands in a Typst content block, where characters such as # or * would otherwise act
    // as markup.
    const std::string label = markup::escape_typst_markup(value_tick_label(chart, v, code));
    if (b.horizontal) {
      const double x = b.plot.x + f * b.plot.width;
      if (grid) {
        emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, line(end: (0pt, {}pt), stroke: {}))\n",
                       {x, b.plot.y, b.plot.height, *grid}));
      }
      if (labels) {
        // Distance from the plot's foot to the label. The fixed values equal the formulas at size
        // 10: 7.38435 + 3.8602445 = 11.2445945 and 2.62695 + 6.029984 = 8.656934.
        double d = 4;
        if (chart.source_profile == 2) d = size ? 0.738435 * sv + 3.8602445 : 11.2445945;
        if (chart.source_profile == 0) d = size ? 0.262695 * sv + 6.029984 : 8.656934;
        emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: 24pt)[#align(center)[#text(size: {}pt{})[{}]]])\n",
                       {x - 12, b.bottom + d, sv, style, label}));
      }
      continue;
    }
    const double y = b.plot.y + (1 - f) * b.plot.height;
    double yg = y;
    // Centres a label box 1.25 * sv high on the line.
    double top = y - 0.625 * sv;
    // Inner lines move to whole points of the sheet; those at fractions 0 and 1 stay on the plot's
    // edges. With y = 50.3 and an offset of 10.4, 60.7 rounds to 61 and the line goes to 50.6.
    if (chart.source_profile == 0 && b.offset && f > 0 && f < 1) {
      const double oy = b.offset->y;
      yg = std::round(y + oy) - oy;
      // The label follows its moved line, corrected by -1, 0 or 1 for rounding the two parts
      // apart. At sv = 10 and y + oy = 60.3, round(63.7) - 60 - round(3.4) = 64 - 60 - 3 = 1.
      top = yg + std::round(y + oy + 0.34 * sv) - std::round(y + oy) - std::round(0.34 * sv) - 0.625 * sv;
    }
    if (grid) write_hline(out, b.plot.x, yg, b.plot.width, *grid);
    if (labels) {
      // b.plot.x - b.x0 is zero for an automatically placed plot and carries the labels along with
      // one placed by hand.
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(right + horizon)["
                     "#text(size: {}pt{})[{}]]])\n",
                     {b.L.gap + axis_title(chart, true).band + b.B.left_extra + (b.plot.x - b.x0), top, b.L.width,
                      1.25 * sv, sv,
                      style, label}));
    }
  }
}

// White on a bar reads; white beside it on the plot's white vanishes, so labels past the
// bar's end default to Office's dark label grey.
std::string bar_label_paint(const model::Chart& chart, const model::ChartSeries& s) {
  const model::ChartTextStyle& own = s.data_labels.text_style;
  if (own.color) return color_text(*own.color, own.alpha);
  // A text colour set for the whole chart wins over the grey even outside the bar.
  if (chart.text_style.color || s.data_labels.position != model::DataLabelPosition::OutsideEnd) {
    return chart_text_color_or_white(chart);
  }
  return "rgb(64, 64, 64)";
}

// With `dense`, bars go into it instead of the markup and only every `label_step`-th
// category writes its data labels: labels of bars finer than a hairline overprint.
void write_bars(std::string& out, const BarPlot& b, std::size_t c, BarSilhouette* dense, std::size_t label_step) {
  const model::Chart& chart = b.chart;
  // A signed sum over the bar series, line series left out: 3 and -1 give 2. It is the base for
  // percent stacking and is passed on for the label text.
  double total = 0;
  for (const auto& bs : b.bars) {
    if (c < bs.series->values.size() && std::isfinite(bs.series->values[c])) total += bs.series->values[c];
  }
  // Ends of the two stacks, one growing up from zero and one down. Stacked values 5, -2, 3 take 0
  // to 5, 0 to -2 and 5 to 8, so opposite signs never overlap.
  double pos = 0;
  double neg = 0;
  for (std::size_t i = 0; i < b.bars.size(); ++i) {
    const model::ChartSeries& s = *b.bars[i].series;
    const std::size_t j = b.bars[i].index;
    double value = value_at(s, c);
    // 3 out of a total of 12 becomes 25. A total of zero or less gives 0 instead of dividing by
    // it.
    if (chart.grouping == model::ChartGrouping::PercentStacked) value = total > 0 ? value / total * 100 : 0.0;
    double start = 0;
    double end = value;
    // Standard grouping keeps start at zero, so those bars stand side by side from the zero line.
    if (chart.grouping != model::ChartGrouping::Standard) {
      start = value < 0 ? neg : pos;
      end = start + value;
      (value < 0 ? neg : pos) = end;
    }
    const ValueAxisScale& scale = b.scale_of(s);
    const double range = scale.max - scale.min;
    double fa = 0;
    double fb = 0;
    // An empty or infinite range would give NaN or meaningless fractions; both ends then stay at 0
    // and the bar has no length.
    if (range > 0 && std::isfinite(range)) {
      fa = (start - scale.min) / range;
      fb = (end - scale.min) / range;
      if (chart.value_axis_reversed) {
        fa = 1 - fa;
        fb = 1 - fb;
      }
    }
    // Past the plot the bar is clipped anyway; the limit keeps the rectangle finite.
    const double lo = clamp_nan(std::min(fa, fb), -1, 2);
    const double hi = clamp_nan(std::max(fa, fb), -1, 2);
    // The visible part of the bar. Data labels are placed by it, so the label of a bar running
    // past the plot stays by the plot.
    const double lo1 = std::clamp(lo, 0.0, 1.0);
    const double hi1 = std::clamp(hi, 0.0, 1.0);
    // A point's own fill mode overrides the series; the series' NoFill counts only where the point
    // leaves the mode unspecified.
    const model::ChartFillMode mode =
        c < s.point_fill_modes.size() ? s.point_fill_modes[c] : model::ChartFillMode::Unspecified;
    std::string paint;
    if (mode == model::ChartFillMode::NoFill ||
        (mode == model::ChartFillMode::Unspecified && s.fill_mode == model::ChartFillMode::NoFill)) {
      paint = "none";
    } else {
      paint = series_point_color(s, j, c, chart.palette);
    }
    // Horizontal clusters stack their series upwards, as the categories run.
    const double oi = b.horizontal ? b.band - b.c0 - static_cast<double>(i) * b.d - b.t
                                   : static_cast<double>(i) * b.d + b.c0;
    double x = 0, y = 0, w = 0, h = 0;
    // Horizontal slots count up from the foot: with the bottom at 200 and a band of 40, category 0
    // starts at y = 160 and category 1 at 120.
    const double slot = b.horizontal ? b.bottom - static_cast<double>(c + 1) * b.band
                                     : b.plot.x + static_cast<double>(c) * b.band;
    if (b.horizontal) {
      x = b.plot.x + lo * b.plot.width;
      y = slot + oi;
      w = std::max((hi - lo) * b.plot.width, 0.0);
      h = b.t;
    } else {
      x = slot + oi;
      // The larger fraction is the upper edge, hence 1 - hi.
      y = b.plot.y + (1 - hi) * b.plot.height;
      w = b.t;
      h = std::max((hi - lo) * b.plot.height, 0.0);
      // Both edges are rounded, not one edge and the width, so bars that touch still touch
      // afterwards. With ox = 0.5, x = 10.3 and t = 4, the edges 10.8 and 14.8 round to 11 and 15.
      // A bar whose edges round to the same point gets width 0.
      if (b.snap) {
        const double ox = b.offset->x;
        const double left = std::max(std::round(x + ox) - ox, b.plot.x);
        const double right = std::min(std::round(x + b.t + ox) - ox, b.plot.x + b.plot.width);
        x = left;
        w = std::max(right - left, 0.0);
      }
    }
    if (dense) {
      dense->add(x, y, w, h, paint, series_outline_stroke(s));
    } else {
      write_plot_rect(out, b.snap, b.plot.x, b.plot.y, b.plot.width, b.plot.height, x, y, w, h, paint,
                      series_outline_stroke(s));
    }
    // Comes after the bar itself is gathered, so skipped categories lose just their labels.
    if (dense && c % label_step != 0) continue;

    const auto text = data_label_text(chart.categories, s, c, total);
    if (!text) continue;
    // The label's own size, then the chart's, then 8; the box height of 10 is 1.25 * 8.
    const auto ls = s.data_labels.text_style.size ? s.data_labels.text_style.size : chart.text_style.size;
    const double font = ls.value_or(8);
    const double hb = ls ? 1.25 * *ls : 10.0;
    double dx = x;
    double dy = 0;
    double width = w;
    using model::DataLabelPosition;
    if (b.horizontal) {
      const double left = b.plot.x + lo1 * b.plot.width;
      const double length = (hi1 - lo1) * b.plot.width;
      switch (s.data_labels.position) {
        case DataLabelPosition::Center: dx = left; width = length; break;
        case DataLabelPosition::OutsideEnd: dx = left + length + 2.4; width = 40; break;
        case DataLabelPosition::InsideEnd: dx = left + length - 40; width = 40; break;
        case DataLabelPosition::InsideBase: dx = left; width = 40; break;
      }
      // Centres the label on the bar's thickness, whichever position is chosen along it.
      dy = slot + oi + b.t / 2 - hb / 2;
    } else {
      // A label wider than its bar spreads over the category's slot rather than wrapping.
      width = std::max(w, b.band);
      dx = x + w / 2 - width / 2;
      const double top = b.plot.y + (1 - hi1) * b.plot.height;
      const double foot = b.plot.y + (1 - lo1) * b.plot.height;
      switch (s.data_labels.position) {
        case DataLabelPosition::Center: dy = (top + foot) / 2 - hb / 2; break;
        // The whole box is lifted clear of the bar, leaving 2.4pt between them.
        case DataLabelPosition::OutsideEnd: dy = top - hb - 2.4; break;
        case DataLabelPosition::InsideEnd: dy = top; break;
        case DataLabelPosition::InsideBase: dy = foot - hb; break;
      }
      // 0.912 is 0.114 at the default size of 8.
      if (chart.source_profile == 2) dy -= ls ? 0.114 * *ls : 0.912;
    }
    emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(center + horizon)["
                   "#text(size: {}pt, weight: \"bold\", fill: {})[{}]]])\n",
                   {dx, dy, std::max(width, 0.0), hb, font, bar_label_paint(chart, s), markup::escape_typst_markup(*text)}));
  }
}

// The rotated label cut to the width limit with an ellipsis; candidate widths grow by
// the advance of each added word or character.
std::string ellipsis_cut(const model::Chart& chart, const std::string& text, double limit) {
  const LabelFont font = category_label_font(chart);
  const double spacing = style_spacing(chart, chart.category_axis_style);
  // Width of a candidate with the ellipsis, for which one full em is reserved. count characters
  // and the ellipsis have count gaps between them: at size 10, 2.5 em, 5 characters and 0.2
  // spacing this is 25 + 10 + 1 = 36.
  const auto width_of = [&](double em, std::size_t count) {
    return font.size * em + font.size + std::max(static_cast<double>(count) + 1 - 1, 0.0) * spacing;
  };
  const std::vector<std::string> words = split_label_words(text);
  const auto space_em = fonts::estimate_text_width_em(font.family, font.bold, " ");
  std::optional<std::string> best;
  double em = 0;
  std::size_t count = 0;
  std::string joined;
  // Whole words are tried first, and the longest run of them that fits is kept.
  for (std::size_t k = 0; k < words.size(); ++k) {
    const auto word_em = fonts::estimate_text_width_em(font.family, font.bold, words[k]);
    // A word that can't be measured ends the search; what fitted before it still counts.
    if (!word_em || (k > 0 && !space_em)) break;
    const std::size_t word_count = qv::base::utf8_code_points(words[k]).size();
    const double next_em = em + (k > 0 ? *space_em : 0.0) + *word_em;
    const std::size_t next_count = count + (k > 0 ? 1 : 0) + word_count;
    // Written as a negated comparison so that a NaN width also stops the loop.
    if (!(width_of(next_em, next_count) <= limit)) break;
    if (k > 0) joined += ' ';
    joined += words[k];
    em = next_em;
    count = next_count;
    best = joined + std::string(kEllipsis);
  }
  // Cutting inside a word is the fallback for when not even the first word fits.
  if (best) return *best;
  const std::u32string chars = qv::base::utf8_code_points(text);
  std::string prefix;
  em = 0;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    std::string one;
    qv::base::append_utf8(one, chars[k]);
    const auto char_em = fonts::estimate_text_width_em(font.family, font.bold, one);
    if (!char_em) break;
    // The candidate holds k + 1 characters, this one included.
    if (!(width_of(em + *char_em, k + 1) <= limit)) break;
    em += *char_em;
    prefix += one;
    best = prefix + std::string(kEllipsis);
  }
  // When nothing fits, the ellipsis stands alone, even if it is wider than the limit.
  return best ? *best : std::string(kEllipsis);
}

// Writes one category's label in one of three layouts: beside a horizontal slot, rotated, or
// upright in one or more lines. c must be below b.n, since chart.categories is indexed directly.
void write_category_label(std::string& out, const BarPlot& b, std::size_t c) {
  const model::Chart& chart = b.chart;
  // write_bar_plot leaves the shared label values unset for a deleted axis, so this return must
  // come before they are used.
  if (chart.category_axis_deleted || chart.category_axis_labels_hidden) return;
  const std::string text = format_category_label(chart, chart.categories[c]);
  if (text.empty()) return;
  const auto size = style_size(chart, chart.category_axis_style);
  const double sc = size.value_or(10);
  const std::string& style = b.category_style;
  const LabelFont font = category_label_font(chart);
  if (b.horizontal) {
    double dx = b.plot.x - b.x0 + axis_title(chart, true).band;
    if (chart.source_profile == 0 && size) dx += 0.0336 * sc;
    const double width = b.label_column_width;
    // The top of the same slot that write_bars uses, so label and bars line up.
    const double yc = b.bottom - static_cast<double>(c + 1) * b.band;
    // Regular Trebuchet at 8, 10 or 14 is placed by its baseline on a whole point of the sheet.
    // The first and last categories keep the ordinary centred box.
    const bool trebuchet = iequals_ascii(font.family, "Trebuchet MS") && !font.bold && c != 0 && c + 1 != b.n &&
                           b.offset && (near(sc, 8) || near(sc, 10) || near(sc, 14));
    if (trebuchet) {
      // With both text edges at 0pt, dy is the baseline. At size 10, a slot middle at 47.6 on the
      // sheet gives 47 + 4 = 51, less the offset.
      const double k = near(sc, 8) || near(sc, 10) ? 4 : 5;
      const double oy = b.offset->y;
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt)[#align(right)[#text(top-edge: 0pt, "
                     "bottom-edge: 0pt, size: {}pt{})[{}]]])\n",
                     {dx, std::floor(yc + oy + b.band / 2) + k - oy, width, sc, style, protect_edge_spaces(text)}));
    } else {
      emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(right + horizon)["
                     "#text(size: {}pt{})[{}]]])\n",
                     {dx, yc, width, b.band, sc, style, protect_edge_spaces(text)}));
    }
    return;
  }
  const double xc = b.plot.x + static_cast<double>(c) * b.band;
  double a = 0;
  double bb = 0;
  // Moves rotated labels left by a and down by bb; 2.79 and 7.4 are the formulas at size 10.
  if (chart.source_profile == 2) {
    a = size ? 0.279 * sc : 2.79;
    bb = size ? 0.74 * sc : 7.4;
  }
  if (b.mode.rotate) {
    const double limit = b.rotated_limit;
    std::string label = text;
    if (chart.category_axis_style.ellipsis) {
      // A label that can't be measured is left whole.
      const auto measured = label_width_pt(chart, text);
      if (measured && *measured > limit) label = ellipsis_cut(chart, text, limit);
    }
    const double spacing = style_spacing(chart, chart.category_axis_style);
    std::string markup_text;
    // Tells a label that was cut from one whose own text ends in an ellipsis; the latter equals
    // text and is written as it is.
    if (label != text && label.size() >= kEllipsis.size() &&
        label.compare(label.size() - kEllipsis.size(), kEllipsis.size(), kEllipsis) == 0) {
      const std::string prefix = label.substr(0, label.size() - kEllipsis.size());
      std::string spacer;
      // If the cut fell before a space, that space is written and then taken back by a negative
      // skip of the same width: at 0.25 em, size 10 and 0.2 spacing, 2.5 + 0.2 = 2.7pt. The net
      // advance is zero.
      if (prefix.size() < text.size() && text[prefix.size()] == ' ') {
        const double space = fonts::estimate_text_width_em(font.family, font.bold, " ").value_or(0) * sc + spacing;
        spacer = fill("#\" \";#h(-{}pt);", {space}).text;
      }
      // The ellipsis sits in a box without width, so the right-aligned text before it ends at the
      // box edge and the ellipsis hangs past that edge.
      markup_text = protect_edge_spaces(prefix) + spacer +
                    fill("#box(width: 0pt)[#align(left)[#move(dx: {}pt)[\xE2\x80\xA6]]]", {spacing}).text;
    } else {
      markup_text = protect_edge_spaces(label);
    }
    // Turning about the top right corner makes the label end under the middle of its slot, less
    // the shift a, and run down to the left from there.
    emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, rotate(-{}deg, origin: top + right, box(width: {}pt)["
                   "#align(right)[#text(size: {}pt{})[{}]]]))\n",
                   {xc + b.band / 2 - limit - a, b.bottom + 2 + bb, 45.0, limit, sc, style, markup_text}));
    return;
  }
  std::vector<std::string> lines{text};
  // If wrapping yields nothing, the label stays on a single line.
  if (b.mode.lines > 1) {
    if (auto wrapped = wrap_label_words(chart, text, b.wrap_width)) {
      lines = std::move(*wrapped);
    }
  }
  double line_height = 0;
  // The axis typeface comes before the chart's font; its metrics give the distance between wrapped
  // lines.
  const auto& family = chart.category_axis_typeface ? chart.category_axis_typeface : chart.font_family;
  if (family) {
    if (const auto m = fonts::chart_font_metrics(*family)) line_height = m->line_height * sc;
  }
  // A negative shift moves the label up: size 12 gives -1 - 3.644 = -4.644.
  const double u = chart.source_profile == 0 && size ? -std::round((sc - 8) * 0.25) - 3.644 : 0.0;
  // 34 is 3.4 at the default size of 10.
  const double height = size ? 3.4 * sc : 34.0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(center + horizon)["
                   "#box[#text(size: {}pt{})[{}]]]])\n",
                   {xc, b.bottom + 2 + static_cast<double>(i) * line_height + u, b.band, height, sc, style,
                    protect_edge_spaces(lines[i])}));
  }
}

// The outer levels of multi-level categories, each label centred under the run of slots
// it heads, a row per level below the category labels.
void write_category_groups(std::string& out, const BarPlot& b) {
  const model::Chart& chart = b.chart;
  if (b.table || b.horizontal || chart.category_axis_deleted || chart.category_axis_labels_hidden || b.n == 0) return;
  const double sc = style_size(chart, chart.category_axis_style).value_or(10);
  const double row = 1.25 * sc;
  // Works back from the foot of the label band, above the axis title. With the plot's bottom at
  // 200, a band of 60, no title and two rows of 12.5, the rows start at 235 and 247.5.
  const double top = b.bottom + b.B.bottom - axis_title(chart, false).band -
                     static_cast<double>(chart.category_groups.size()) * row;
  for (std::size_t level = 0; level < chart.category_groups.size(); ++level) {
    const auto& labels = chart.category_groups[level];
    std::size_t k = 0;
    while (k < b.n && k < labels.size()) {
      // An empty label extends the run before it: "A", "", "B" heads slots 0 to 1 and then slot 2.
      std::size_t end = k + 1;
      while (end < b.n && end < labels.size() && labels[end].empty()) ++end;
      // Can be empty only for a run at the very start, which has no heading and is stepped over.
      if (!labels[k].empty()) {
        const double span = static_cast<double>(end - k) * b.band;
        emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(center + horizon)["
                       "#text(size: {}pt{})[{}]]])\n",
                       {b.plot.x + static_cast<double>(k) * b.band, top + static_cast<double>(level) * row, span, row,
                        sc, b.category_style, protect_edge_spaces(labels[k])}));
      }
      k = end;
    }
  }
}

void write_axes(std::string& out, const BarPlot& b) {
  const model::Chart& chart = b.chart;
  const auto C = line_stroke_text(chart.category_axis_line);
  const auto V = line_stroke_text(chart.value_axis_line);
  // A deleted axis or one without a stroke loses its tick marks too, since those are drawn with
  // the same stroke.
  const bool show_c = C && !chart.category_axis_deleted;
  const bool show_v = V && !chart.value_axis_deleted;
  if (b.horizontal) {
    // The category axis stands where the value 0 falls, while the value axis stays on the plot's
    // edge.
    if (show_c) write_vline(out, b.plot.x + b.z * b.plot.width, b.plot.y, b.plot.height, *C);
    if (show_v) write_hline(out, b.plot.x, b.bottom, b.plot.width, *V);
  } else {
    if (show_v) write_vline(out, b.plot.x, b.plot.y, b.plot.height, *V);
    if (show_c) write_hline(out, b.plot.x, b.plot.y + (1 - b.z) * b.plot.height, b.plot.width, *C);
  }
  const TickLengths vt = tick_lengths(chart.value_axis_tick_mark, tick_length(style_size(chart, chart.value_axis_style)));
  if (show_v && vt.drawn) {
    for (const double v : axis_tick_values(b.P)) {
      const double f = axis_fraction(chart, b.P, v);
      if (b.horizontal) {
        write_vtick(out, b.plot.x + f * b.plot.width, b.bottom, vt.outside, vt.inside, *V);
      } else {
        double y = b.plot.y + (1 - f) * b.plot.height;
        // Same rounding as in write_value_gridlines, so the tick meets its gridline.
        if (chart.source_profile == 0 && b.offset && f > 0 && f < 1) y = std::round(y + b.offset->y) - b.offset->y;
        write_htick(out, b.plot.x, y, vt.outside, vt.inside, *V);
      }
    }
  }
  const TickLengths ct =
      tick_lengths(chart.category_axis_tick_mark, tick_length(style_size(chart, chart.category_axis_style)));
  if (show_c && ct.drawn && b.n > 0) {
    // Marks stand on slot boundaries, and n slots have n + 1 of them, hence <=. With a step above
    // 1 the last boundary may be passed over.
    for (std::size_t k = 0; k <= b.n; k += category_mark_step(b.n)) {
      const double along = static_cast<double>(k) * b.band;
      if (b.horizontal) {
        write_htick(out, b.plot.x + b.z * b.plot.width, b.plot.y + along, ct.outside, ct.inside, *C);
      } else {
        write_vtick(out, b.plot.x + along, b.plot.y + (1 - b.z) * b.plot.height, ct.outside, ct.inside, *C);
      }
    }
  }
}

// Draws the line series over the bars, each point in the middle of its category's slot.
void write_line_series(std::string& out, const BarPlot& b) {
  for (const auto& ls : b.lines) {
    const model::ChartSeries& s = *ls.series;
    const std::string colour = series_point_color(s, ls.index, 0, b.chart.palette);
    const ValueAxisScale& scale = b.scale_of(s);
    // Stretches of consecutive valid points. Starting with one empty run keeps back() valid from
    // the first value on.
    std::vector<std::vector<XY>> runs(1);
    for (std::size_t m = 0; m < b.n; ++m) {
      if (m >= s.values.size() || !std::isfinite(s.values[m])) {
        // Several gaps in a row open just one new run: 1, gap, gap, 4, 5 gives {1} and {4, 5}.
        if (!runs.back().empty()) runs.emplace_back();
        continue;
      }
      const double f = axis_fraction(b.chart, scale, s.values[m]);
      const double along = (static_cast<double>(m) + 0.5) * b.band;
      runs.back().push_back(b.horizontal ? XY{b.plot.x + f * b.plot.width, b.bottom - along}
                                         : XY{b.plot.x + along, b.bottom - f * b.plot.height});
    }
    const Fragment stroke = series_line_stroke(s, colour);
    for (const auto& run : runs) {
      // A lone point has no line, but the marker loop below still reaches it.
      if (run.size() < 2) continue;
      write_clipped(out, b.snap,
                    fill("#place(top + left, curve(stroke: {}, {}))", {stroke, curve_path_elements(thin_polyline(run))}));
    }
    // Shared by the runs of one series and new for the next, so crowded points of a series thin
    // out without hiding another series' markers.
    MarkerCells cells;
    for (const auto& run : runs)
      for (const XY& p : run)
        if (cells.first_in_cell(p.x, p.y)) write_point_marker(out, ls.index, s, p.x, p.y, colour, std::nullopt);
  }
}

// The left title reads upwards, centred on the plot's height in its own band left of the
// tick labels; the bottom one sits under the labels.
void write_axis_titles(std::string& out, const BarPlot& b) {
  const AxisTitle left = axis_title(b.chart, true);
  if (left.text) {
    const double h = 1.25 * left.size;
    const double cx = b.M.left + left.band / 2;
    const double cy = b.plot.y + b.plot.height / 2;
    // The box is as wide as the plot is high and turns about its centre, so it is first centred on
    // cx, cy. For cx = 10 and a plot 200 high, dx is -90 before the turn.
    emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, rotate(-90deg, origin: center + horizon, box(width: {}pt, "
                   "height: {}pt)[#align(center + horizon)[#text(size: {}pt{})[{}]]]))\n",
                   {cx - b.plot.height / 2, cy - h / 2, b.plot.height, h, left.size,
                    left.bold ? std::string(", weight: \"bold\"") : std::string(),
                    markup::escape_typst_markup(*left.text)}));
  }
  const AxisTitle bottom = axis_title(b.chart, false);
  if (bottom.text) {
    const double h = 1.25 * bottom.size;
    emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(center + horizon)["
                   "#text(size: {}pt{})[{}]]])\n",
                   {b.plot.x, b.bottom + b.B.bottom - bottom.band + 2, b.plot.width, h, bottom.size,
                    bottom.bold ? std::string(", weight: \"bold\"") : std::string(),
                    markup::escape_typst_markup(*bottom.text)}));
  }
}

// Lists the bar and line series in chart order. The layout starts from a box of the plot plus its
// label bands and is then adjusted by source_profile and legend position.
void write_legend(std::string& out, const BarPlot& b) {
  const model::Chart& chart = b.chart;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < chart.series.size(); ++i) names.push_back(series_display_name(chart.series[i], i));
  const LegendKeyBox K = legend_key_box(chart);
  LegendLayout layout;
  // Only a legend in a row places its entries by their widths.
  if (b.M.horizontal) layout.entry_widths = legend_entry_widths(chart, K.width, K.inset, names);
  const double S = legend_text_size(chart);
  const std::string family = legend_family(chart);
  const bool bold = legend_bold(chart);
  using model::LegendPosition;
  const LegendPosition pos = chart.legend_position;
  if (chart.source_profile == 2 && (pos == LegendPosition::Right || pos == LegendPosition::TopRight)) {
    const auto widths = fonts::measure_label_widths(family, bold, names);
    if (widths) {
      double wn = 0;
      for (const double w : *widths)
        if (std::isfinite(w)) wn = std::max(wn, w);
      layout.right_aligned = true;
      // Widths are measured per unit of text size, so S scales the widest one; key and inset are
      // added to it. Names without a finite width don't count.
      layout.column_width = K.width + K.inset + S * wn;
      layout.right_inset = 10.127 - (plot_edge_reserves(chart, b.pf.framed, 0).right + secondary_axis_band_width(chart));
    }
  }
  const auto vsize = style_size(chart, chart.value_axis_style);
  const auto csize = style_size(chart, chart.category_axis_style);
  const double value_band = vsize ? 1.855 * *vsize + 6.58 : 22.0;
  const double a = b.horizontal ? category_label_band_width(chart) : value_band;
  // The band under the plot down to the legend, the bottom axis title's own band included.
  double bb = 0;
  // Three cases: a value table fixes the band, sized category labels in profiles 0 and 2 take it
  // from the axis layout, and the rest estimate it from the label size and add the axis title.
  if (b.table) {
    bb = b.B.bottom;
  } else if (!b.horizontal && (chart.source_profile == 0 || chart.source_profile == 2) && csize) {
    bb = axis_band_size(chart, b.pf).bottom;
  } else {
    bb = b.horizontal ? value_band : csize ? 3.4 * *csize : 34.0;
    bb += axis_title(chart, false).band;
  }
  // The plot grown by its labels on the left and below, so the legend is laid out clear of them.
  const PlotBox box{b.plot.x - (a + 6), b.plot.y, a + 6 + b.plot.width, bb + b.plot.height};
  layout.row_height = legend_row_height(chart);
  if (chart.source_profile == 2 && pos == LegendPosition::Right) {
    if (b.horizontal) {
      layout.y_offset = -0.357249 * S + 1.579;
    } else {
      const double t = plot_edge_reserves(chart, b.pf.framed, b.T).top;
      // 11.07 is the formula at size 10: 6.07 + 5.
      const double q = vsize ? 0.607 * *vsize + 5 : 11.07;
      const double e = b.T > 0 && presentation_title_height(chart) ? 5.422 : 0.0;
      layout.y_offset = (t - q) * -0.5 + (0.139188 * S - 7.920088) + e;
    }
  }
  // The last name is tested for measurability before a gap is asked for; otherwise the default
  // layout stays.
  if (chart.source_profile == 0 && pos == LegendPosition::Bottom && !names.empty() &&
      fonts::estimate_text_width_em(family, bold, names.back())) {
    if (const auto G = legend_label_gap(chart, names)) {
      layout.width_reduction = *G;
      layout.x_offset = 4.3235;
    }
  }
  double shift = 0;
  if (chart.source_profile == 0 && pos == LegendPosition::Bottom && legend_size_given(chart)) {
    const double s = S;
    // At size 12 this is 1.85 - 0.438 - 1 = 0.412pt down; at 9 it is 0.438pt up.
    shift = (s - 9) * 0.6166666666666667 - 0.438 - std::round((s - 9) / 3);
  }
  std::string baseline;
  if (chart.source_profile == 2 && pos == LegendPosition::Right) {
    const LabelMetrics m = label_font_metrics(family, bold).value_or(LabelMetrics{0.9521484375, 0.2685546875});
    baseline = fill(", baseline: {}pt", {((m.ascent + m.descent) * S + 1 + K.height) * 0.5 - std::round(m.ascent * S)}).text;
  }
  const std::string suffix = text_style_suffix(chart, chart.legend_style);
  for (std::size_t j = 0; j < chart.series.size(); ++j) {
    const model::ChartSeries& s = chart.series[j];
    const XY at = legend_entry_position(b.M, pos, j, std::max<std::size_t>(chart.series.size(), 1), box, layout);
    // Stops at the first entry out of reach instead of skipping it, which relies on later entries
    // lying further along.
    if (!legend_entry_reachable(at, b.W, b.H + b.T)) break;
    const std::string colour = series_point_color(s, j, 0, chart.palette);
    Fragment key;
    if (is_line_drawn(chart, s)) {
      key = legend_line_sample(j, s, colour, S);
    } else {
      // An unfilled series keeps its entry, with an empty key box that can still carry the
      // outline.
      const std::string paint = s.fill_mode == model::ChartFillMode::NoFill ? std::string("none") : colour;
      if (s.outline_color) {
        key = fill("#box(width: {}pt, height: {}pt{}, fill: {}, stroke: {})",
                   {K.width, K.height, baseline, paint, series_outline_stroke(s)});
      } else {
        key = fill("#box(width: {}pt, height: {}pt{}, fill: {})", {K.width, K.height, baseline, paint});
      }
    }
    emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box[{}#h({}pt)#text(size: {}pt{})[{}]])\n",
                   {at.x, at.y + shift, key, K.inset, S, suffix, markup::escape_typst_markup(names[j])}));
  }
}

}  // namespace

// Takes the first source that is set: presentation layout, the title's own size, the chart's text
// size, then 19. A title size of 14 gives 24.208 + 8.994, about 33.2. write_bar_plot asks for it
// only when a title is shown.
double title_band_height(const model::Chart& chart) {
  if (const auto h = presentation_title_height(chart)) return *h;
  if (chart.title_style.size) return *chart.title_style.size * 1.72912 + 8.994;
  if (chart.text_style.size) return *chart.text_style.size * 1.465 + 19.84;
  return 19;
}

// Computes the whole layout first and then writes it. Most layout steps read fields set above
// them, so their order matters.
void write_bar_plot(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame,
                    const std::optional<SheetOffset>& offset) {
  BarPlot b{chart, frame, offset};
  b.horizontal = is_bar_chart(chart);
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    (is_line_drawn(chart, chart.series[i]) ? b.lines : b.bars).push_back({i, &chart.series[i]});
  }
  const std::optional<std::string> title = displayed_chart_title(chart);
  b.T = title ? title_band_height(chart) : 0.0;
  if (frame) {
    b.W = frame->width;
    // The floor of 24pt keeps a plot in a frame hardly taller than its title.
    b.H = std::max(frame->height - b.T, 24.0);
  } else {
    const Extent e = measure_bar_chart_height(chart);
    b.W = e.width;
    b.H = e.height;
  }
  b.pf = PlotFrame{frame.has_value(), b.W, b.H};
  const bool title_written = write_chart_frame_and_title(out, chart, title, frame, b.W, b.H, b.T, true);

  b.M = legend_margins(chart);
  b.B = axis_band_size(chart, b.pf);
  b.table = value_table_layout(chart);
  const EdgeReserves R = plot_edge_reserves(chart, frame.has_value(), b.T);
  b.x0 = b.B.left + b.M.left;
  b.y0 = R.top + b.M.top;
  if (const auto manual = manual_plot_rect(chart, frame, b.T)) {
    b.plot = *manual;
    // A plot placed by hand gives way to the table under it: its last row stays in the frame.
    if (b.table && frame && b.plot.y + b.plot.height + b.B.bottom + b.M.bottom > b.H) {
      // With H = 300, a plot at y = 20 and a band of 60 below it, a height of 250 would end at
      // 330, so it is cut to 220.
      b.plot.height = std::max(b.H - b.B.bottom - b.M.bottom - b.plot.y, 24.0);
    }
  } else {
    const Extent area = bar_plot_area_size(chart, b.pf, b.T);
    b.plot = {b.x0, b.y0, area.width, area.height};
  }
  b.bottom = b.plot.y + b.plot.height;
  if (!b.horizontal && offset) {
    const double left = std::round(b.plot.x + offset->x) - offset->x;
    const double top = std::round(b.plot.y + offset->y) - offset->y;
    // The size is the distance between rounded edges, not a rounded size, so the far edge also
    // falls on a whole point. With x = 30.4, width 200 and offset 100.3, the edges 130.7 and 330.7
    // become 131 and 331.
    b.snap = ClipRect{left, top, std::max(std::round(b.plot.x + b.plot.width + offset->x) - offset->x - left, 0.0),
                      std::max(std::round(b.plot.y + b.plot.height + offset->y) - offset->y - top, 0.0)};
  }
  // Needs the final plot rectangle, as the step depends on the axis length.
  const AxisMax dp = default_scale(b, AxisSelector::Primary);
  b.P = value_axis_scale(chart, AxisSelector::Primary, dp.max, dp.step);
  const bool any_secondary =
      std::any_of(chart.series.begin(), chart.series.end(), [](const auto& s) { return s.on_secondary_axis; });
  // A secondary axis that no series uses gets no scale.
  if (chart.secondary_value_axis && any_secondary) {
    const AxisMax ds = default_scale(b, AxisSelector::Secondary);
    b.S = value_axis_scale(chart, AxisSelector::Secondary, ds.max, ds.step);
  }
  b.z = axis_fraction(chart, b.P, 0);
  b.mode = category_label_mode(chart, b.pf);
  b.n = chart.categories.size();
  // A chart without categories gets one slot over the whole length instead of a division by zero.
  b.band = (b.horizontal ? b.plot.height : b.plot.width) / static_cast<double>(std::max<std::size_t>(b.n, 1));
  const double k = static_cast<double>(std::max<std::size_t>(b.bars.size(), 1));
  const double g = chart.gap_width / 100;
  const double v = chart.overlap / 100;
  // The slot's length in bar widths. A band of 100 with two bars, gap 150 and overlap 0 gives 3.5
  // units: bars of 28.57, 28.57 apart, starting at 21.43. With overlap 100 it is 2.5 units: both
  // bars are 40 wide at 30. The floor of 1 keeps a bar from outgrowing its slot and the divisor
  // above zero.
  const double units = std::max(k - (k - 1) * v + g, 1.0);
  b.t = b.band / units;
  b.d = (1 - v) * b.t;
  b.c0 = (b.band - ((k - 1) * b.d + b.t)) / 2;
  b.L = value_label_box(chart);
  // Worked out once here because write_category_label would otherwise repeat it for each category.
  if (!chart.category_axis_deleted) {
    b.category_style = label_text_style(chart, chart.category_axis_style, chart.category_axis_typeface);
    if (b.horizontal) {
      b.label_column_width = horizontal_category_label_width(chart);
    } else if (b.mode.rotate) {
      b.rotated_limit = widest_category_label_pt(chart).value_or(b.band);
    } else if (b.mode.lines > 1) {
      b.wrap_width = category_slot_width(chart, b.pf.framed, b.W);
    }
  }

  write_value_gridlines(out, b);
  // Only vertical charts draw this axis. b.S being set implies that chart.secondary_value_axis is
  // present.
  if (!b.horizontal && b.S && !chart.secondary_value_axis->deleted) {
    write_secondary_value_axis(out, chart, *chart.secondary_value_axis, *b.S,
                               {b.plot.x, b.plot.y, b.plot.width, b.plot.height, 6, b.L.width});
  }
  // Must be at least 1, since it is used as a divisor below.
  const std::size_t label_step = category_mark_step(b.n);
  // Sheet charts snap each bar to whole points, which already drops the finest ones.
  std::optional<BarSilhouette> dense;
  if (!b.snap && b.t < kDenseBarWidth) dense.emplace(b.plot, b.horizontal);
  // Dense bars are written once all are gathered; the labels still go over them.
  std::string labels;
  // In the dense case labels are held back in their own string; otherwise this is out itself and
  // each category's labels follow its bars directly.
  std::string& marks = dense ? labels : out;
  for (std::size_t c = 0; c < b.n; ++c) {
    write_bars(marks, b, c, dense ? &*dense : nullptr, label_step);
    // A value table replaces the category labels of vertical charts; horizontal ones keep theirs
    // beside the slots.
    if ((!b.table || is_bar_chart(chart)) && c % label_step == 0) write_category_label(marks, b, c);
  }
  if (dense) {
    dense->write(out, b.snap);
    out += labels;
  }
  write_category_groups(out, b);
  write_axes(out, b);
  if (b.table) {
    // In a horizontal chart the value tick labels lie between plot and table, so the table starts
    // below what is left of the bottom band. With a band of 70, a table of 40 and a title of 10,
    // the gap is 20.
    const double gap = is_bar_chart(chart) ? b.B.bottom - b.table->height - axis_title(chart, false).band : 0.0;
    write_value_table(out, chart, *b.table, b.plot, gap);
  }
  write_line_series(out, b);
  write_axis_titles(out, b);
  if (chart.legend_visible) write_legend(out, b);
  // Shapes are given the full height, title band included, unlike b.H.
  write_chart_user_shapes(out, chart.user_shapes, b.W, frame ? frame->height : b.H + b.T, b.T);
  // Needs the result of write_chart_frame_and_title, so that what was opened there is closed to
  // match.
  close_chart_frame(out, title_written);
}

}  // namespace kestrevane::charts

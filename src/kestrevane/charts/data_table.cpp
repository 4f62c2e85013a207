/*
 * Writes a chart as Typst text instead of a drawing: a framed block with the title, the kind of
 * chart and its values. The entry function at the end opens the block, picks one body by chart
 * kind and closes the bracket. Bars and columns become percentage-wide boxes, a pie becomes a
 * table of shares, and the other kinds become a table with one column per series. Values are read
 * through one helper that treats missing and non-finite numbers alike, and the row limit for
 * tables is worked out once before the body is chosen.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <variant>

#include "kestrevane/charts/chart_paint.h"
#include "kestrevane/charts/dense_marks.h"
#include "kestrevane/charts/label_text.h"
#include "kestrevane/charts/render_chart.h"
#include "kestrevane/markup/escape.h"

namespace kestrevane::charts {
namespace {

using model::KnownChartKind;

// The display name of another kind is returned raw, so the caller must escape it before it enters
// markup.
std::string kind_name(const model::ChartKind& kind) {
  if (const auto* other = std::get_if<model::OtherChartKind>(&kind)) return other->display_name;
  switch (std::get<KnownChartKind>(kind)) {
    case KnownChartKind::Bar: return "Bar Chart";
    case KnownChartKind::Column: return "Column Chart";
    case KnownChartKind::Line: return "Line Chart";
    case KnownChartKind::Pie: return "Pie Chart";
    case KnownChartKind::Doughnut: return "Doughnut Chart";
    case KnownChartKind::Area: return "Area Chart";
    case KnownChartKind::Scatter: return "Scatter Chart";
  }
  // Reached only if the enum holds a value outside its listed names; the caller then prints an
  // empty name.
  return {};
}

// An index past the end, a NaN and an infinity all give nullopt, so a series may be shorter than
// the category list without its callers checking.
std::optional<double> finite_at(const model::ChartSeries& s, std::size_t c) {
  if (c < s.values.size() && std::isfinite(s.values[c])) return s.values[c];
  return std::nullopt;
}

std::string esc(std::string_view text) { return markup::escape_typst_markup(text); }

// Bar lengths are shares of the largest value over all series, so bars of different series can be
// compared.
void write_bar_list(std::string& out, const model::Chart& chart) {
  double max = 0;
  for (const auto& s : chart.series)
    for (const double v : s.values)
      if (std::isfinite(v) && v > max) max = v;
  // With no positive value the maximum stays 0; dividing by 1 instead avoids NaN, and every bar
  // then comes out at 0%.
  if (max == 0) max = 1;
  for (std::size_t c = 0; c < chart.categories.size(); ++c) {
    out += "#text(weight: \"bold\")[" + esc(format_category_label(chart, chart.categories[c])) + "]\n";
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
      const auto& s = chart.series[i];
      // A gap is shown as a zero-width bar labelled 0, unlike in the tables, where it leaves an
      // empty cell.
      const double v = finite_at(s, c).value_or(0);
      // With a maximum of 8, a value of 3 gives 37.5 and rounds to 38%, while -2 gives -25 and is
      // clamped to 0%. The label still shows the original value.
      double percent = std::round(v / max * 100);
      // NaN is tested first because std::clamp would hand it back unchanged.
      percent = std::isnan(percent) ? 0 : std::clamp(percent, 0.0, 100.0);
      const model::ChartFillMode mode =
          c < s.point_fill_modes.size() ? s.point_fill_modes[c] : model::ChartFillMode::Unspecified;
      std::string paint;
      // The point's own mode wins: the series' NoFill counts only where the point leaves its mode
      // unspecified.
      if (mode == model::ChartFillMode::NoFill ||
          (mode == model::ChartFillMode::Unspecified && s.fill_mode == model::ChartFillMode::NoFill)) {
        paint = "none";
      } else if (c < s.point_colors.size() && s.point_colors[c]) {
        paint = color_text(*s.point_colors[c]);
      } else if (s.fill_color) {
        paint = color_text(*s.fill_color);
      } else {
        // The palette position repeats after four series, so the series at index 4 gets the colour
        // of index 0.
        paint = std::string(SLICE_PALETTE[i % 4]);
      }
      out += fill("#box(width: {}%, height: 14pt, fill: {}, radius: 2pt)[#text(size: 8pt, fill: white)[ {}]]\n",
                  {percent, paint, v})
                 .text;
    }
    // The boxes are inline, so the blank line is what ends the paragraph and starts the next
    // category on a new line.
    out += "\n";
  }
  // A single series needs no legend.
  if (chart.series.size() == 1) return;
  out += "\n";
  const double size = chart.legend_style.size ? *chart.legend_style.size : chart.text_style.size.value_or(10);
  const std::string suffix = text_style_suffix(chart, chart.legend_style);
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const auto& s = chart.series[i];
    const std::string paint =
        s.fill_mode == model::ChartFillMode::NoFill ? std::string("none") : std::string(SLICE_PALETTE[i % 4]);
    emit(out, fill("#box(width: 10pt, height: 10pt, fill: {}) #text(size: {}pt{})[{}] \n",
                   {paint, size, suffix, esc(series_display_name(s, i))}));
  }
}

// Rows of a slide's or a sheet's chart past which no row reaches a page: a table row is at
// least its 5 pt insets high. A document's chart flows on to the next pages with every row.
std::size_t reachable_rows(const model::Chart& chart, const std::optional<FrameSize>& frame, std::size_t rows) {
  constexpr std::uint8_t kDocument = 3;
  if (chart.source_profile == kDocument || !frame || !std::isfinite(frame->height)) return rows;
  constexpr double kLeastRowHeight = 10;
  // A 300 pt high frame gives (300 + 1584) / 10 = 188.4, so 189 rows are kept. A negative height
  // counts as 0 and still leaves 159.
  const double reach = std::ceil((std::max(frame->height, 0.0) + kLargestPageSide) / kLeastRowHeight);
  // The cap at 1e9 comes before the cast, since converting a double too large for size_t is
  // undefined.
  return std::min(rows, static_cast<std::size_t>(std::min(reach, 1e9)));
}

// The extra column holds the category. Typst fills cells in order, so each row must write exactly
// this many cells or all later ones shift.
void write_table_head(std::string& out, const model::Chart& chart) {
  out += fill("#table(\n  columns: {},\n  [*Category*], ", {static_cast<double>(chart.series.size() + 1)}).text;
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    if (i > 0) out += ", ";
    out += "[*" + esc(series_display_name(chart.series[i], i)) + "*]";
  }
  out += ",\n";
}

// `cell` gives the text of a present value at a category.
template <typename Cell>
void write_value_rows(std::string& out, const model::Chart& chart, std::size_t rows, Cell cell) {
  write_table_head(out, chart);
  for (std::size_t c = 0; c < rows; ++c) {
    out += "  [" + esc(format_category_label(chart, chart.categories[c])) + "], ";
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
      if (i > 0) out += ", ";
      const auto v = finite_at(chart.series[i], c);
      // An absent value still writes an empty cell to keep the following series in their columns.
      out += "[" + (v ? cell(chart.series[i], c, *v) : std::string()) + "]";
    }
    out += ",\n";
  }
  out += ")\n\n";
}

// Rounds before printing, so 33.333 gives "33.3". A result that is not finite gives an empty
// string, which the caller must handle. Negative zero, as from -0.04, is replaced by 0.0 so that
// no "-0.0" appears.
std::string one_decimal(double x) {
  const double r = std::round(x * 10) / 10;
  if (!std::isfinite(r)) return {};
  // The first call only measures; the second writes the digits, and its terminator lands on the
  // string's own closing null.
  const int n = std::snprintf(nullptr, 0, "%.1f", r == 0 ? 0.0 : r);
  std::string s(static_cast<std::size_t>(n), '\0');
  std::snprintf(s.data(), s.size() + 1, "%.1f", r == 0 ? 0.0 : r);
  return s;
}

// Reads only the first series, so the chart must have at least one.
void write_slice_table(std::string& out, const model::Chart& chart, std::size_t rows) {
  const auto& s = chart.series.front();
  double total = 0;
  // Only positive values enter the total, and it covers the whole series even when rows are cut.
  // Values 3, 1 and -2 total 4 and show as 75.0%, 25.0% and -50.0%.
  for (const double v : s.values)
    if (std::isfinite(v) && v > 0) total += v;
  if (total == 0) total = 1;
  out += "#table(\n  columns: 3,\n  [*Slice*], [*Value*], [*%*],\n";
  for (std::size_t c = 0; c < rows; ++c) {
    const auto v = finite_at(s, c);
    const std::string label = esc(format_category_label(chart, chart.categories[c]));
    if (!v) {
      out += "  [" + label + "], [], [],\n";
      continue;
    }
    const std::string percent = one_decimal(*v / total * 100);
    out += "  [#box(width: 8pt, height: 8pt, fill: " + point_fill_color(s, c, chart.palette) + ") " + label + "], [" +
           fill("{}", {*v}).text + "], [" + (percent.empty() ? std::string() : percent + "%") + "],\n";
  }
  out += ")\n\n";
}

}  // namespace

void write_data_table(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame) {
  // Both branches open exactly one bracket, which the last line of the function closes.
  if (frame && std::isfinite(frame->width)) {
    out += fill("#block(stroke: 1pt + rgb(100, 100, 100), radius: 4pt, inset: 10pt, width: {}pt)[\n", {frame->width}).text;
  } else {
    out += "#block(stroke: 1pt + rgb(100, 100, 100), radius: 4pt, inset: 10pt, width: 100%)[\n";
  }
  if (chart.title) out += "#align(center)[#text(size: 14pt, weight: \"bold\")[" + esc(*chart.title) + "]]\n\n";
  // Names of other kinds come from the file, so they are escaped like any text.
  out += "#align(center)[#text(fill: rgb(100, 100, 100))[_" + esc(kind_name(chart.kind)) + "_]]\n\n";
  // The bodies divide up or index the series, so a chart without any stops after its heading.
  if (!chart.series.empty()) {
    const std::size_t rows = reachable_rows(chart, frame, chart.categories.size());
    const auto* known = std::get_if<KnownChartKind>(&chart.kind);
    if (known && (*known == KnownChartKind::Bar || *known == KnownChartKind::Column)) {
      write_bar_list(out, chart);
    } else if (known && *known == KnownChartKind::Line) {
      write_value_rows(out, chart, rows, [](const model::ChartSeries& s, std::size_t c, double v) {
        std::string text = fill("{}", {v}).text;
        // The mark compares with the category just before: equal, lower or higher. The first
        // value, and one that follows a gap, gets none.
        const auto prev = c > 0 ? finite_at(s, c - 1) : std::nullopt;
        if (prev) text += v == *prev ? " \xE2\x86\x92" : v < *prev ? " \xE2\x86\x93" : " \xE2\x86\x91";
        return text;
      });
    } else if (known && *known == KnownChartKind::Pie) {
      write_slice_table(out, chart, rows);
    } else {
      write_value_rows(out, chart, rows, [](const model::ChartSeries& s, std::size_t, double v) {
        return esc(format_value_label(v, s.number_format));
      });
    }
  }
  out += "]\n";
}

}  // namespace kestrevane::charts

/*
 * Sizes and draws the grid of category headers and series values that sits under a bar or line
 * plot. value_table_layout measures the names and rows first; write_value_table then takes that
 * layout together with the placed plot, so both must be given the same chart. The two passes share
 * table_text_size and the key width rule, which keeps the reserved name column as wide as what is
 * drawn in it. Cells are written before the border lines, so the lines lie on top.
 */
#include "kestrevane/charts/plot_value_table.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "kestrevane/charts/chart_paint.h"
#include "kestrevane/charts/label_text.h"
#include "kestrevane/charts/plot_area.h"
#include "kestrevane/fonts/chart_text_metrics.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/model/chart_layout.h"

namespace kestrevane::charts {
namespace {

// Applied at both sides of a cell, so the name column counts it twice, and once more between a key
// and its name.
constexpr double kCellPadding = 3;
// Between the names and the chart's left edge.
constexpr double kEdgeGap = 5;
constexpr double kLineKeyWidth = 19.2;

// Reads the table without a check, so the chart must have one. A zero, negative or non-finite size
// becomes 10, which keeps the row heights and offsets built from it usable.
double table_text_size(const model::Chart& chart) {
  const double s = style_size(chart, chart.value_table->text_style).value_or(10);
  return std::isfinite(s) && s > 0 ? s : 10;
}

std::string table_family(const model::Chart& chart) { return chart.font_family.value_or(std::string(kDefaultFamily)); }

// Lines show a line sample for their key, every other series a square of its paint.
bool drawn_as_line(const model::Chart& chart, const model::ChartSeries& series) {
  // A series' own kind wins over the chart's, so a combined chart can mix lines and bars. A kind
  // that is not a known one counts as not a line.
  const model::ChartKind& own = series.kind ? *series.kind : chart.kind;
  const auto* kind = std::get_if<model::KnownChartKind>(&own);
  return kind && *kind == model::KnownChartKind::Line;
}

bool any_line_drawn(const model::Chart& chart) {
  return std::any_of(chart.series.begin(), chart.series.end(),
                     [&](const model::ChartSeries& s) { return drawn_as_line(chart, s); });
}

// The key's width: a line sample when any series is drawn as a line, else a square.
double key_width(const model::Chart& chart) {
  if (!chart.value_table->legend_keys) return 0;
  // The small addend keeps a product just under a whole number from dropping a point. A 10pt text
  // gives 6, an 11pt text 6.6 and so also 6.
  return any_line_drawn(chart) ? kLineKeyWidth : std::floor(0.6 * table_text_size(chart) + 1e-9);
}

Fragment key_markup(const model::Chart& chart, std::size_t i, double size) {
  const model::ChartSeries& s = chart.series[i];
  const std::string colour = series_point_color(s, i, 0, chart.palette);
  if (drawn_as_line(chart, s)) return legend_line_sample(i, s, colour, size);
  const double k = std::max(std::floor(0.6 * size + 1e-9), 1.0);
  // A series without fill keeps its square, showing the outline alone.
  const std::string paint = s.fill_mode == model::ChartFillMode::NoFill ? std::string("none") : colour;
  Fragment key = fill("#box(width: {}pt, height: {}pt, fill: {}, stroke: {})", {k, k, paint, series_outline_stroke(s)});
  // Where squares and line samples share the column, squares are padded to the sample's width so
  // that all names start at the same x. At 10pt the square is 6 and the pad 13.2.
  if (any_line_drawn(chart)) {
    const Fragment pad = fill("#h({}pt)", {std::max(kLineKeyWidth - k, 0.0)});
    key.text += pad.text;
    // Text appended by hand does not carry its finite flag along, so the flags are joined here or
    // a bad number in the pad would go unnoticed.
    key.finite = key.finite && pad.finite;
  }
  return key;
}

// The inset is horizontal, so the text is centred over the full row height.
void write_cell(std::string& out, double x, double y, double width, double height, std::string_view align,
                const Fragment& body) {
  emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt, inset: (x: {}pt))[#align({} + "
                 "horizon)[{}]])\n",
                 {x, y, width, height, kCellPadding, align, body}));
}

}  // namespace

std::optional<ValueTableLayout> value_table_layout(const model::Chart& chart) {
  // Requiring a category here also keeps write_value_table from dividing the plot's width by zero.
  if (!chart.value_table || chart.series.empty() || chart.categories.empty()) return std::nullopt;
  const auto kind = model::classify_chart_layout(chart);
  if (kind != model::ChartLayoutKind::Bars && kind != model::ChartLayoutKind::LinePlot) return std::nullopt;
  const double s = table_text_size(chart);
  const bool bold = style_bold(chart, chart.value_table->text_style);
  const std::string family = table_family(chart);
  double widest = 0;
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const std::string name = series_display_name(chart.series[i], i);
    auto em = fonts::estimate_text_width_em(family, bold, name);
    if (!em) em = fonts::estimate_text_width_em(kDefaultFamily, bold, name);
    // A face neither estimate knows: about half an em a character.
    if (!em) em = 0.55 * static_cast<double>(name.size());
    // An estimate that is not finite is passed over, so one odd name cannot spoil the whole
    // column.
    if (std::isfinite(*em)) widest = std::max(widest, *em * s);
  }
  const double keys = key_width(chart);
  ValueTableLayout layout;
  layout.row_height = 1.2 * s + 4;
  // With 10pt text, a widest name of 40 and square keys of 6, the column is 40 + 6 + 6 + 3 = 55
  // and the left room 60. Three series and the header then take four rows of 16, a height of 64.
  layout.name_column = widest + 2 * kCellPadding + (keys > 0 ? keys + kCellPadding : 0.0);
  layout.left_room = layout.name_column + kEdgeGap;
  layout.height = layout.row_height * static_cast<double>(chart.series.size() + 1);
  return layout;
}

void write_value_table(std::string& out, const model::Chart& chart, const ValueTableLayout& layout, const PlotBox& plot,
                       double gap) {
  const model::ChartValueTable& table = *chart.value_table;
  const std::size_t n = chart.categories.size();
  const double slot = plot.width / static_cast<double>(n);
  // A negative or non-finite gap counts as zero, so the header cannot climb into the plot.
  const double top = plot.y + plot.height + (std::isfinite(gap) ? std::max(gap, 0.0) : 0.0);
  const double row = layout.row_height;
  const double left = plot.x - layout.name_column;
  const double right = plot.x + plot.width;
  const double bottom = top + layout.height;
  const double s = table_text_size(chart);
  const std::string style = label_text_style(chart, table.text_style, chart.font_family);
  // Header and value rows must use the same step to stay in line. With a step of 3, categories 0,
  // 3 and 6 are shown, each in a cell three slots wide.
  const std::size_t step = category_mark_step(n);
  for (std::size_t j = 0; j < n; j += step) {
    write_cell(out, plot.x + static_cast<double>(j) * slot, top, slot * static_cast<double>(step), row, "center",
               fill("#text(size: {}pt{})[{}]", {s, style, protect_edge_spaces(format_category_label(chart, chart.categories[j]))}));
  }
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const model::ChartSeries& series = chart.series[i];
    const double y = top + static_cast<double>(i + 1) * row;
    Fragment name = table.legend_keys ? key_markup(chart, i, s) : Fragment{"", true};
    if (table.legend_keys) name.text += fill("#h({}pt)", {kCellPadding}).text;
    const Fragment label = fill("#text(size: {}pt{})[{}]", {s, style, markup::escape_typst_markup(series_display_name(series, i))});
    name.text += label.text;
    name.finite = name.finite && label.finite;
    write_cell(out, left, y, layout.name_column, row, "left", name);
    for (std::size_t j = 0; j < n; j += step) {
      // A missing or non-finite value leaves its cell blank instead of showing a zero.
      if (j >= series.values.size() || !std::isfinite(series.values[j])) continue;
      write_cell(out, plot.x + static_cast<double>(j) * slot, y, slot * static_cast<double>(step), row, "center",
                 fill("#text(size: {}pt{})[{}]",
                      {s, style, markup::escape_typst_markup(format_value_label(series.values[j], series.number_format))}));
    }
  }
  // Without a drawable border the flags below have no effect, and the table stays as text alone.
  const auto stroke = line_stroke_text(table.border);
  if (!stroke) return;
  if (table.horizontal_borders) {
    // Between the rows; the bottom edge belongs to the outline.
    for (std::size_t i = 1; i < chart.series.size(); ++i) {
      write_hline(out, left, top + static_cast<double>(i) * row, right - left, *stroke);
    }
  }
  // The first line parts the names from the values and the rest follow the shown columns. The
  // right edge is left to the outline.
  if (table.vertical_borders) {
    write_vline(out, plot.x, top, layout.height, *stroke);
    for (std::size_t j = step; j < n; j += step) {
      write_vline(out, plot.x + static_cast<double>(j) * slot, top, layout.height, *stroke);
    }
  }
  if (table.outline) {
    // Round the table but for the empty corner over the names.
    write_hline(out, plot.x, top, plot.width, *stroke);
    write_vline(out, right, top, layout.height, *stroke);
    write_hline(out, left, bottom, right - left, *stroke);
    write_vline(out, left, top + row, layout.height - row, *stroke);
    // These two lines close the notch, one along the top of the names and one down the left side
    // of the header row.
    write_hline(out, left, top + row, layout.name_column, *stroke);
    write_vline(out, plot.x, top, row, *stroke);
  }
}

}  // namespace kestrevane::charts

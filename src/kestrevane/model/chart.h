#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/shape.h"

namespace kestrevane::model {

enum class KnownChartKind : std::uint8_t {
  Bar = 0,
  Column = 1,
  Line = 2,
  Pie = 3,
  Doughnut = 4,
  Area = 5,
  Scatter = 6,
};

// Any other plot group, by its display name ("Radar Chart", ...).
struct OtherChartKind {
  std::string display_name;
  bool operator==(const OtherChartKind&) const = default;
};

using ChartKind = std::variant<KnownChartKind, OtherChartKind>;

enum class ChartGrouping : std::uint8_t { Standard = 0, Stacked = 1, PercentStacked = 2 };
enum class LegendPosition : std::uint8_t { Bottom = 0, Left = 1, Right = 2, Top = 3, TopRight = 4 };
enum class TickMark : std::uint8_t { None = 0, In = 1, Out = 2, Cross = 3 };
enum class ChartFillMode : std::uint8_t { Unspecified = 0, NoFill = 1, Solid = 2 };
enum class MarkerSymbol : std::uint8_t {
  NoMarker = 0,
  Circle = 1,
  Diamond = 2,
  Square = 3,
  Triangle = 4,
  X = 5,
};
enum class DataLabelPosition : std::uint8_t {
  Center = 0,
  OutsideEnd = 1,
  InsideEnd = 2,
  InsideBase = 3,
};

struct ChartTextStyle {
  std::optional<double> size;
  std::optional<double> alpha;  // travels with `color`
  std::optional<std::int32_t> spacing;  // hundredths of a point, as written
  std::optional<Rgb> color;
  bool ellipsis = false;
  std::optional<bool> bold;
  bool operator==(const ChartTextStyle&) const = default;
};

namespace chart_line {

struct Unspecified {
  bool operator==(const Unspecified&) const = default;
};
struct NoLine {
  bool operator==(const NoLine&) const = default;
};
struct Line {
  std::optional<double> width;
  std::optional<double> alpha;  // travels with `color`
  std::optional<Rgb> color;
  bool operator==(const Line&) const = default;
};

}  // namespace chart_line

using ChartLine = std::variant<chart_line::Unspecified, chart_line::NoLine, chart_line::Line>;

namespace chart_area_line {

struct Unspecified {
  bool operator==(const Unspecified&) const = default;
};
struct NoLine {
  bool operator==(const NoLine&) const = default;
};
struct Line {
  std::optional<double> width;
  std::optional<Rgb> color;
  bool operator==(const Line&) const = default;
};

}  // namespace chart_area_line

using ChartAreaLine =
    std::variant<chart_area_line::Unspecified, chart_area_line::NoLine, chart_area_line::Line>;

struct ChartAreaFill {
  ChartFillMode mode = ChartFillMode::Unspecified;
  Rgb color;  // meaningful for Solid
  bool operator==(const ChartAreaFill&) const = default;
};

// Fractions of the chart area.
struct PlotLayout {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  bool operator==(const PlotLayout&) const = default;
};

struct SecondaryValueAxis {
  std::optional<double> major_unit;
  std::optional<double> min;
  std::optional<double> max;
  ChartTextStyle text_style;
  ChartLine line;
  std::optional<std::string> number_format;
  std::optional<std::string> typeface;
  bool on_right = true;
  bool deleted = false;
  TickMark major_tick_mark = TickMark::Out;
  bool operator==(const SecondaryValueAxis&) const = default;
};

struct ChartMarker {
  std::optional<double> size;
  std::optional<Rgb> fill_color;
  std::optional<double> fill_alpha;
  ChartFillMode fill_mode = ChartFillMode::Unspecified;
  ChartLine line;
  bool operator==(const ChartMarker&) const = default;
};

enum class TrendlineKind : std::uint8_t {
  Linear = 0,
  Exponential = 1,
  Logarithmic = 2,
  Polynomial = 3,
  Power = 4,
  MovingAverage = 5,
};

// A fitted line drawn over a series' points.
struct ChartTrendline {
  TrendlineKind kind = TrendlineKind::Linear;
  std::uint32_t order = 2;   // of a polynomial, 2..6
  std::uint32_t period = 2;  // of a moving average
  ChartLine line;
  bool dashed = false;
  bool operator==(const ChartTrendline&) const = default;
};

// The member defaults are those of `default_chart_data_labels`.
struct ChartDataLabels {
  ChartTextStyle text_style;
  std::string separator = "; ";
  std::optional<std::string> number_format;
  bool show_value = false;
  bool show_category_name = false;
  bool show_series_name = false;
  bool show_percent = false;
  DataLabelPosition position = DataLabelPosition::Center;
  bool position_given = false;
  bool operator==(const ChartDataLabels&) const = default;
};

inline ChartDataLabels default_chart_data_labels() { return ChartDataLabels{}; }

struct ChartSeries {
  std::optional<std::string> name;
  std::vector<double> values;  // NaN where a point has no number
  std::optional<std::string> number_format;
  std::optional<Rgb> fill_color;
  ChartFillMode fill_mode = ChartFillMode::Unspecified;
  // The outline drawn round bars, areas and slices; none when the file gives no colour.
  std::optional<Rgb> outline_color;
  std::optional<double> line_width;
  std::optional<std::uint8_t> line_cap;   // 0 flat, 1 round, 2 square
  std::optional<std::uint8_t> line_join;  // 0 round, 1 bevel, 2 miter
  std::optional<double> miter_limit;
  // Both lists have the same length.
  std::vector<std::optional<Rgb>> point_colors;
  std::vector<ChartFillMode> point_fill_modes;
  std::optional<MarkerSymbol> marker_symbol;
  ChartMarker marker;
  ChartDataLabels data_labels;
  std::optional<ChartKind> kind;  // set only when it differs from the chart's
  bool on_secondary_axis = false;
  // c:idx: picks the automatic colour, whatever the series' place in the list.
  std::optional<std::uint32_t> palette_index;
  // Per point, percent of the radius a pie slice is pulled out; empty when none is.
  std::vector<double> point_explosions;
  double explosion = 0;
  // A scatter series' x per point; empty when its x values are no numbers (then 1, 2, ...).
  std::vector<double> x_values;
  std::optional<ChartTrendline> trendline;
  bool line_hidden = false;  // its own line is noFill: markers only
  bool smooth = false;
  // The cells the values and the categories come from, as the file names them ("Sheet1!$B$2:$B$5").
  std::optional<std::string> values_reference;
  std::optional<std::string> categories_reference;
  // NaN marks a missing point, so two NaN values at one index count as equal.
  bool operator==(const ChartSeries&) const;
};

// The table of the plotted values drawn under a plot, a row per series and a column per
// category; which of its lines show, and whether each row starts with its legend key.
struct ChartValueTable {
  bool horizontal_borders = false;
  bool vertical_borders = false;
  bool outline = false;
  bool legend_keys = false;
  ChartTextStyle text_style;
  ChartLine border;
  bool operator==(const ChartValueTable&) const = default;
};

enum class UserShapeSizeMode : std::uint64_t { ToCorner = 0, Extent = 1 };

// A text shape drawn over a chart.
struct ChartUserShape {
  UserShapeSizeMode size_mode = UserShapeSizeMode::ToCorner;
  double size_x = 0.0;
  double size_y = 0.0;
  std::vector<Paragraph> paragraphs;
  std::optional<LineStyle> line;
  double from_x = 0.0;
  double from_y = 0.0;
  double inset_top = 0.0;
  double inset_right = 0.0;
  double inset_bottom = 0.0;
  double inset_left = 0.0;
  std::optional<Rgb> fill;
  bool no_wrap = false;
  bool operator==(const ChartUserShape&) const = default;
};

struct Chart {
  ChartKind kind;
  std::optional<std::string> title;
  ChartTextStyle title_style;
  std::optional<Point> title_layout;
  bool auto_title = false;
  bool auto_title_deleted = false;
  std::vector<std::string> categories;
  std::vector<ChartSeries> series;
  ChartTextStyle text_style;
  std::optional<std::string> font_family;
  bool legend_visible = false;
  LegendPosition legend_position = LegendPosition::Right;
  ChartTextStyle legend_style;
  ChartGrouping grouping = ChartGrouping::Standard;
  double gap_width = 150.0;
  double overlap = 0.0;
  std::optional<std::uint32_t> doughnut_hole;
  std::optional<std::uint32_t> first_slice_angle;
  std::optional<PlotLayout> plot_layout;
  ChartTextStyle category_axis_style;
  ChartLine category_axis_line;
  std::optional<std::string> category_axis_title;
  ChartTextStyle category_axis_title_style;
  std::optional<std::string> category_axis_typeface;
  std::optional<std::string> category_axis_number_format;
  bool category_axis_deleted = false;
  bool category_axis_labels_hidden = false;  // c:tickLblPos "none"
  bool category_axis_reversed = false;       // c:orientation "maxMin"
  TickMark category_axis_tick_mark = TickMark::Out;
  // A scatter chart's x axis is a value axis of its own.
  std::optional<double> category_axis_min;
  std::optional<double> category_axis_max;
  std::optional<double> category_axis_major_unit;
  bool scatter_lines = true;  // c:scatterStyle other than "marker" or "none"
  // Outer levels of multi-level categories, innermost first after `categories`; each list
  // runs over the same point indexes, an empty label continuing the group before it.
  std::vector<std::vector<std::string>> category_groups;
  ChartTextStyle value_axis_style;
  ChartLine value_axis_line;
  std::optional<std::string> value_axis_title;
  std::optional<std::string> value_axis_typeface;
  std::optional<std::string> value_axis_number_format;
  bool value_axis_deleted = false;
  bool value_axis_labels_hidden = false;  // c:tickLblPos "none"
  bool value_axis_reversed = false;       // c:orientation "maxMin"
  ChartTextStyle value_axis_title_style;
  TickMark value_axis_tick_mark = TickMark::Out;
  std::optional<double> value_axis_major_unit;
  std::optional<double> value_axis_min;
  std::optional<double> value_axis_max;
  ChartLine gridlines = chart_line::NoLine{};
  ChartLine minor_gridlines = chart_line::NoLine{};
  std::optional<double> value_axis_minor_unit;
  bool radar_filled = false;
  // c:crossBetween "midCat": line and area points stand on the category ticks, the first and
  // last at the plot's edges, rather than in the middle of their slots.
  bool points_on_ticks = false;
  std::optional<SecondaryValueAxis> secondary_value_axis;
  ChartAreaFill chart_area_fill;
  ChartAreaLine chart_area_line;
  // The chart's built-in style (c:style, or c14:style less 100): 1 to 48, 0 when not given.
  std::uint8_t built_in_style = 0;
  std::vector<Rgb> palette;
  std::vector<ChartUserShape> user_shapes;
  std::optional<ChartValueTable> value_table;
  std::uint8_t source_profile = 3;  // 0 or 1 workbooks, 2 presentations, 3 documents
  // Width and height in pt of the drawing that holds a document's chart in the flow.
  std::optional<std::array<double, 2>> extent;
  // The file held more points than a plot draws; the first were kept.
  bool drawn_points_cut = false;
  // The drawing is anchored (wp:anchor): its paragraph places it, off the flow.
  bool floating = false;
  bool operator==(const Chart&) const = default;
};

}  // namespace kestrevane::model

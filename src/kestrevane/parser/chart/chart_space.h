// Chart parts (c:chartSpace) read into the model's `Chart`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/chart.h"
#include "kestrevane/parser/theme_colors.h"

namespace kestrevane::parser::chart {

// No cache list, point-override list or category list grows past this.
inline constexpr std::size_t kMaxChartPoints = 1'048'576;
// Cache values, labels and point overrides stored for one chart part, all lists together.
inline constexpr std::size_t kMaxChartStoredEntries = 4'194'304;
// Categories times series the renderer is asked to draw.
inline constexpr std::size_t kMaxChartCells = 1'048'576;
// Points of all series a plot draws.
inline constexpr std::size_t kMaxDrawnChartPoints = 20'000;

// The data-point line defaults of the chart-style part; unset when it gives none.
struct ChartStyleLineDefaults {
  std::optional<std::uint8_t> line_cap;   // 0 flat, 1 round, 2 square
  std::optional<std::uint8_t> line_join;  // 0 round, 1 bevel, 2 miter
  std::optional<double> miter_limit;
  std::optional<double> line_width;  // points
  bool operator==(const ChartStyleLineDefaults&) const = default;
};

struct ChartAxis {
  model::ChartTextStyle text_style;
  std::optional<double> major_unit;
  std::optional<double> min;
  std::optional<double> max;
  model::ChartLine line;
  std::optional<model::ChartLine> gridlines;
  std::optional<std::string> ax_id;
  std::optional<std::string> ax_pos;
  std::optional<std::string> typeface;
  std::optional<std::string> title;
  std::optional<std::string> number_format;
  bool number_format_linked = false;  // sourceLinked: the cache's own code applies
  bool date_axis = false;             // c:dateAx
  model::ChartTextStyle title_style;
  std::optional<model::ChartLine> minor_gridlines;
  std::optional<double> minor_unit;
  bool deleted = false;
  bool labels_hidden = false;
  bool reversed = false;
  bool cross_mid_category = false;
  model::TickMark major_tick_mark = model::TickMark::Out;
  bool operator==(const ChartAxis&) const = default;
};

// None when the part holds no plot group. `dropped_series`, when given, receives how many
// series gave way to the bound on categories times series, for the caller's warning.
std::optional<model::Chart> read_chart_space(std::string_view text, const ThemeColorMap& theme,
                                             const ColorMap& color_map,
                                             const ChartStyleLineDefaults& line_defaults,
                                             std::size_t* dropped_series = nullptr);

// Past kMaxDrawnChartPoints points of all series, a plotted chart keeps the first points of
// each series and says so in `drawn_points_cut`.
void cut_drawn_points(model::Chart& chart);

// The partial-rendering warning of a chart whose plot was drawn from its first points.
ConversionWarning drawn_points_cut_warning(std::string format, const model::Chart& chart);

// Trimmed, trailing "%" removed, trimmed again, then clamped; none when not a finite number.
std::optional<double> parse_clamped_percent(std::optional<std::string_view> text, double minimum,
                                            double maximum);

std::optional<std::string> find_first_known_axis_id(const std::vector<std::string>& ids,
                                                    const std::vector<ChartAxis>& axes);
std::optional<ChartAxis> take_axis_by_id(std::vector<ChartAxis>& axes, const std::optional<std::string>& id);
ChartAxis take_axis_or_first(std::vector<ChartAxis>& axes, const std::optional<std::string>& id);

}  // namespace kestrevane::parser::chart

// Label fonts, text arguments and the text of numbers and data labels.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/chart.h"

namespace kestrevane::charts {

inline constexpr std::string_view kDefaultFamily = "Libertinus Serif";

// A style's size, else the chart text size.
std::optional<double> style_size(const model::Chart& chart, const model::ChartTextStyle& style);
bool style_bold(const model::Chart& chart, const model::ChartTextStyle& style);
// Spacing in points (the file's hundredths over 100), 0 when unset.
double style_spacing(const model::Chart& chart, const model::ChartTextStyle& style);

struct LabelMetrics {
  double ascent = 0;
  double descent = 0;
};

std::string normalized_family(std::string_view family);
std::optional<LabelMetrics> builtin_font_metrics(std::string_view family, bool bold);
std::optional<LabelMetrics> label_font_metrics(std::string_view family, bool bold);
std::optional<double> label_line_height(std::string_view family, bool bold, double size);

struct LabelFont {
  std::string family;
  bool bold = false;
  double size = 10;
};
LabelFont category_label_font(const model::Chart& chart);
LabelFont value_label_font(const model::Chart& chart);

double widest_formatted_value(std::span<const double> values, std::string_view family, bool bold,
                              const std::optional<std::string>& code);
std::string text_style_suffix(const model::Chart& chart, const model::ChartTextStyle& style);
std::string label_text_style(const model::Chart& chart, const model::ChartTextStyle& style,
                             const std::optional<std::string>& typeface);
std::string protect_edge_spaces(std::string_view text);

std::string float_text(double x);
std::string label_number_text(double x);
std::string format_value_label(double x, const std::optional<std::string>& code);
std::string format_category_label(const model::Chart& chart, std::string_view text);
std::optional<std::string> value_axis_format_code(const model::Chart& chart, bool secondary);
// A value-axis tick label; percent-stacked axes count in percent whatever the code says.
std::string value_tick_label(const model::Chart& chart, double v, const std::optional<std::string>& code);
// The title a chart shows: its own, else the automatic one Office gives.
std::optional<std::string> displayed_chart_title(const model::Chart& chart);
std::optional<std::string> data_label_text(std::span<const std::string> categories, const model::ChartSeries& series,
                                           std::size_t point, double total);

// The name a series shows in a legend or table header.
std::string series_display_name(const model::ChartSeries& series, std::size_t index);

}  // namespace kestrevane::charts

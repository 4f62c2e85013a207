// What a scatter series adds to the others: x values that are numbers, and a trendline.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/model/chart.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::chart {

// The x of each point, from the labels its c:xVal cache holds; empty unless every label
// that is not blank is a number (text x values plot at 1, 2, ...).
std::vector<double> scatter_x_values(std::span<const std::string> labels);

// Reads a c:trendline up to its end; none for a type the chart cannot draw.
std::optional<model::ChartTrendline> read_trendline(xml::Reader& reader, const ThemeColorMap& theme,
                                                    const ColorMap& color_map);

}  // namespace kestrevane::parser::chart

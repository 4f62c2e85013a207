// The curve a trendline draws through a scatter series' points, fitted by least squares
// as Office fits it (exponential and power in the logarithms of the values).
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "kestrevane/charts/chart_drawing.h"
#include "kestrevane/model/chart.h"

namespace kestrevane::charts {

// The fitted curve at `samples` points across the points' x range, or along the points
// for a moving average; empty when the points cannot be fitted (too few, or values a
// logarithm cannot take).
std::vector<XY> trendline_curve(const model::ChartTrendline& trendline, std::span<const XY> points,
                                std::size_t samples = 96);

}  // namespace kestrevane::charts

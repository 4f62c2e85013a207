// The range and major step of a value axis, and its ticks.
#pragma once

#include <cstdint>
#include <vector>

#include "kestrevane/model/chart.h"

namespace kestrevane::charts {

enum class AxisSelector : std::uint8_t { Primary = 0, Secondary = 1 };

struct ValueAxisScale {
  double min = 0;
  double max = 0;
  double step = 0;
};

struct AxisMax {
  double max = 1;
  double step = 1;
};

// A series of a bar chart whose own kind draws it as a line over the bars.
bool is_line_drawn(const model::Chart& chart, const model::ChartSeries& series);
bool on_axis(const model::ChartSeries& series, AxisSelector axis);

double value_axis_data_max(const model::Chart& chart, AxisSelector axis);
// (1, 1) whenever the rounding gives no finite maximum with a positive finite step.
AxisMax nice_axis_max(double x);
ValueAxisScale value_axis_scale(const model::Chart& chart, AxisSelector axis, double default_max,
                                double default_step);
// At most 1,001 values, none past the first that is not finite.
std::vector<double> axis_tick_values(const ValueAxisScale& scale);

// Where v stands on the scale, 0..1; 0 for a degenerate scale.
double scale_fraction(const ValueAxisScale& scale, double v);

}  // namespace kestrevane::charts

// The range and major step of a value axis, and its ticks.
#pragma once

#include <cstdint>
#include <optional>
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
// `nice_axis_max`, with the step widened until tick labels `label_height` apart fit along
// `length`: Office thins the ticks of small plots rather than letting labels overlap.
AxisMax readable_axis_max(double x, double length, double label_height);
ValueAxisScale value_axis_scale(const model::Chart& chart, AxisSelector axis, double default_max,
                                double default_step);
// At most 1,001 values, none past the first that is not finite.
std::vector<double> axis_tick_values(const ValueAxisScale& scale);

// The minor ticks between the major ones: the file's minor unit, else a fifth of the step.
// At most 1,001 values; none that falls on a major tick.
std::vector<double> minor_tick_values(const ValueAxisScale& scale, std::optional<double> minor_unit);

// Where v stands on the scale, 0..1; 0 for a degenerate scale.
double scale_fraction(const ValueAxisScale& scale, double v);
// As `scale_fraction`, measured from the far end when the axis runs from max to min.
double axis_fraction(const model::Chart& chart, const ValueAxisScale& scale, double v);

}  // namespace kestrevane::charts

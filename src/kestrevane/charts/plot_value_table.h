// The table of values a column, line or area plot shows under its plot in place of the
// category labels: a header of categories, then a row per series led by its name.
#pragma once

#include <optional>
#include <string>

#include "kestrevane/charts/chart_drawing.h"
#include "kestrevane/model/chart.h"

namespace kestrevane::charts {

struct ValueTableLayout {
  double row_height = 0;
  double name_column = 0;  // the series names, left of the plot
  double left_room = 0;    // the names with their gap to the chart's edge
  double height = 0;       // every row, the header included
};

// None when the chart has no table or its plot does not draw one (rounds).
std::optional<ValueTableLayout> value_table_layout(const model::Chart& chart);

// The table under `plot`, its header row `gap` below the plot's bottom edge (bars across keep
// their value labels between them).
void write_value_table(std::string& out, const model::Chart& chart, const ValueTableLayout& layout,
                       const PlotBox& plot, double gap = 0.0);

}  // namespace kestrevane::charts

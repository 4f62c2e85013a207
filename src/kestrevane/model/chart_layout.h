// Which of the six drawings a chart becomes, from its kind and data alone, so that the
// readers can tell without the font or markup libraries.
#pragma once

#include <cstdint>

#include "kestrevane/model/chart.h"

namespace kestrevane::model {

enum class ChartLayoutKind : std::uint8_t {
  Bars = 0,
  LinePlot = 1,
  Pie = 2,
  Radar = 3,
  DataTable = 4,  // a framed text rendering: a bar list or a table
  Scatter = 5,
};

ChartLayoutKind classify_chart_layout(const Chart& chart);

// A chart with data of a kind that has no drawing: it prints as a table of its values,
// which the readers report.
bool chart_prints_as_data_table(const Chart& chart);

// The rows and cells, its head row among them, of the table a chart prints as its values;
// none when it is drawn or listed as text bars.
struct ChartTableExtent {
  std::uint64_t rows = 0;
  std::uint64_t cells = 0;
};
ChartTableExtent chart_table_extent(const Chart& chart);

}  // namespace kestrevane::model

/*
 * Checks equality of charts, series and chart kinds. Missing points are stored as NaN, which never
 * equals itself under ==, so the values need a comparison of their own for a copied chart to equal
 * its source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrevane/model/chart.h"

namespace kestrevane::model {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ChartSeries, MissingPointsAtTheSameIndexCompareEqual) {
  ChartSeries series;
  series.values = {1.0, nan, 3.0};
  Chart chart;
  chart.series.push_back(series);

  const Chart copy = chart;
  EXPECT_EQ(copy, chart);

  ChartSeries moved_gap = series;
  // The gap moves from index 1 to index 0, so a NaN meets a number at both places and the series
  // must differ.
  moved_gap.values = {nan, 2.0, 3.0};
  EXPECT_NE(moved_gap, series);

  ChartSeries shorter = series;
  shorter.values.pop_back();
  EXPECT_NE(shorter, series);
}

TEST(ChartSeries, FieldsBesideTheValuesStillCount) {
  ChartSeries a;
  a.values = {nan};
  ChartSeries b = a;
  b.on_secondary_axis = true;
  EXPECT_NE(a, b);
  // Resetting b leaves the kind as the sole difference in the next check.
  b = a;
  b.kind = ChartKind{OtherChartKind{"Radar Chart"}};
  EXPECT_NE(a, b);
}

TEST(ChartKind, OtherKindsCompareByDisplayName) {
  EXPECT_EQ(ChartKind{OtherChartKind{"Radar Chart"}}, ChartKind{OtherChartKind{"Radar Chart"}});
  EXPECT_NE(ChartKind{OtherChartKind{"Radar Chart"}}, ChartKind{OtherChartKind{"Stock Chart"}});
  EXPECT_NE(ChartKind{KnownChartKind::Line}, ChartKind{OtherChartKind{"Line"}});
}

}  // namespace
}  // namespace kestrevane::model

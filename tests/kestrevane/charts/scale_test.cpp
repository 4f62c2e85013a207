/*
 * Checks the arithmetic behind value axes: picking a rounded maximum and step, combining data with
 * chart overrides into a scale, and listing the ticks. Tables of inputs and expected numbers cover
 * ordinary data, while separate cases use NaN, infinity, zero steps and extreme magnitudes. Such
 * inputs must end in a fallback, an empty list or a capped one.
 */
#include "kestrevane/charts/value_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrevane/charts/chart_drawing.h"
#include "tests/kestrevane/charts/chart_fixtures.h"

namespace kestrevane::charts {
namespace {

using model::KnownChartKind;
using testing::chart_of;
using testing::series;

TEST(NiceAxisMax, RoundsUpToAWholeNumberOfSteps) {
  struct Case {
    double x, max, step;
  };
  // The maximum lies above the value even when that is already a multiple of the step: 3 with step
  // 0.5 gives 3.5, and 0.9 with step 0.1 gives 1. Zero, negative, non-finite and extreme inputs
  // fall back to a maximum and step of 1.
  const Case cases[] = {
      {87, 100, 10},  {3, 3.5, 0.5},  {150, 160, 20},  {1234, 1400, 200}, {0.9, 1, 0.1},
      {0, 1, 1},      {-5, 1, 1},     {1.7e308, 1, 1}, {5e-324, 1, 1},    {std::nan(""), 1, 1},
      {std::numeric_limits<double>::infinity(), 1, 1},
  };
  for (const Case& c : cases) {
    const AxisMax r = nice_axis_max(c.x);
    EXPECT_DOUBLE_EQ(r.max, c.max) << c.x;
    EXPECT_DOUBLE_EQ(r.step, c.step) << c.x;
  }
}

TEST(ValueAxisScale, DataDefaultsAndOverrides) {
  struct Case {
    const char* what;
    std::vector<double> values;
    double default_max, default_step;
    std::optional<double> unit, min, max;
    double want_min, want_max, want_step;
  };
  // The three optional columns are unit, min and max, and {} leaves one unset. With negatives
  // only, the axis tops out at 0 despite the default of 1, and the minimum goes one step past the
  // data, from -7 to -8. A rejected override leaves the default in force.
  const Case cases[] = {
      {"only negatives", {-3, -7}, 1, 1, {}, {}, {}, -8, 0, 1},
      {"both signs", {5, -3}, 6, 1, {}, {}, {}, -4, 6, 1},
      {"max override", {87}, 100, 10, {}, {}, 50, 0, 50, 10},
      {"major unit", {87}, 100, 10, 25, {}, {}, 0, 100, 25},
      {"min override", {87}, 100, 10, {}, 20, {}, 20, 100, 10},
      {"max below min is given up", {87}, 100, 10, {}, {}, -5, 0, 100, 10},
      {"NaN override is given up", {87}, 100, 10, {}, {}, std::nan(""), 0, 100, 10},
  };
  for (const Case& c : cases) {
    model::Chart chart = chart_of(KnownChartKind::Column, {"a", "b"}, {series(c.values)});
    chart.value_axis_major_unit = c.unit;
    chart.value_axis_min = c.min;
    chart.value_axis_max = c.max;
    const ValueAxisScale s = value_axis_scale(chart, AxisSelector::Primary, c.default_max, c.default_step);
    EXPECT_DOUBLE_EQ(s.min, c.want_min) << c.what;
    EXPECT_DOUBLE_EQ(s.max, c.want_max) << c.what;
    EXPECT_DOUBLE_EQ(s.step, c.want_step) << c.what;
  }
}

TEST(ValueAxisScale, StackedCategoriesCountTheirNetSumAndNegatives) {
  model::Chart chart = chart_of(KnownChartKind::Column, {"a"}, {series({10}), series({-4}), series({std::nan("")})});
  chart.grouping = model::ChartGrouping::Stacked;
  // The missing value is skipped, so the stack nets 10 - 4 = 6.
  EXPECT_DOUBLE_EQ(value_axis_data_max(chart, AxisSelector::Primary), 6);
  const ValueAxisScale s = value_axis_scale(chart, AxisSelector::Primary, 7, 1);
  // The minimum follows the negative part alone; the net of 6 would never take the axis below
  // zero.
  EXPECT_LT(s.min, -4);
  chart.grouping = model::ChartGrouping::PercentStacked;
  EXPECT_DOUBLE_EQ(value_axis_data_max(chart, AxisSelector::Primary), 100);
}

TEST(AxisTickValues, CountsAreBounded) {
  EXPECT_EQ(axis_tick_values({0, 1, 0.1}).size(), 11u);
  // A billion steps are cut to 1000, plus the starting tick.
  EXPECT_EQ(axis_tick_values({0, 1e9, 1}).size(), 1001u);
  EXPECT_TRUE(axis_tick_values({1, 0, 1}).empty());
  EXPECT_TRUE(axis_tick_values({0, 1, 0}).empty());
  EXPECT_TRUE(axis_tick_values({0, 1, std::nan("")}).empty());
  // A start that is tiny next to the step is snapped to zero, so rounding noise does not reach the
  // label.
  EXPECT_EQ(axis_tick_values({-1e-12, 2, 1}).front(), 0.0);
  // The span overflows to infinity here, although each tick has to be finite.
  for (const double v : axis_tick_values({-1.7e308, 1.7e308, 1e306})) EXPECT_TRUE(std::isfinite(v));
}

TEST(TickOffsets, StopsOnHostileSteps) {
  EXPECT_EQ(tick_offsets(10, 2.5), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
  EXPECT_EQ(tick_offsets(1, 1e-300).size(), 1001u);
  EXPECT_TRUE(tick_offsets(std::numeric_limits<double>::infinity(), 1).empty());
  EXPECT_TRUE(tick_offsets(1, 0).empty());
  EXPECT_TRUE(tick_offsets(1, -1).empty());
  // Here 1e280 is below the rounding precision of 1e300, so a loop that kept adding the step would
  // stall before reaching the end.
  EXPECT_LE(tick_offsets(1e300, 1e280).size(), 1001u);
}

}  // namespace
}  // namespace kestrevane::charts

/*
 * Checks which layout classify_chart_layout picks from a chart's kind, its category count and its
 * values. Each case builds a chart with chart_of and names the expected layout; a chart with too
 * little data for its kind falls back to DataTable. The cases sit on both sides of the limits: one
 * category is enough for columns, while a line needs two and a radar three.
 */
#include "kestrevane/model/chart_layout.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrevane::model {
namespace chart_layout_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Infinity does not count as a positive pie value: a first series of 0, -1, NaN and infinity is
// expected to give a data table.
constexpr double inf = std::numeric_limits<double>::infinity();

// The category count and the series lengths are independent, so a case can hold more values than
// categories. For example, a pie with one category and the values 0 and 3 is still a Pie, because
// the 3 past the categories counts.
Chart chart_of(ChartKind kind, std::size_t categories, std::vector<std::vector<double>> series) {
  Chart chart;
  chart.kind = std::move(kind);
  for (std::size_t i = 0; i < categories; ++i) chart.categories.push_back("c" + std::to_string(i));
  for (auto& values : series) {
    ChartSeries s;
    s.values = std::move(values);
    chart.series.push_back(std::move(s));
  }
  return chart;
}

TEST(ClassifyChartLayout, KindAndData) {
  // The display name is matched with its exact case: the same kind spelled "radar chart" gives a
  // data table even with three positive values.
  const OtherChartKind radar{"Radar Chart"};
  const struct {
    const char* what;
    Chart chart;
    ChartLayoutKind layout;
  } cases[] = {
      {"column", chart_of(KnownChartKind::Column, 1, {{1}}), ChartLayoutKind::Bars},
      {"bar without categories", chart_of(KnownChartKind::Bar, 0, {{1}}), ChartLayoutKind::DataTable},
      {"bar without series", chart_of(KnownChartKind::Bar, 3, {}), ChartLayoutKind::DataTable},
      {"line, one category", chart_of(KnownChartKind::Line, 1, {{1}}), ChartLayoutKind::DataTable},
      {"line, two categories", chart_of(KnownChartKind::Line, 2, {{1, 2}}), ChartLayoutKind::LinePlot},
      {"area, two categories", chart_of(KnownChartKind::Area, 2, {{-1, -2}}), ChartLayoutKind::LinePlot},
      {"radar, nothing positive", chart_of(radar, 3, {{0, -1, 0}, {-2, 0, nan}}), ChartLayoutKind::DataTable},
      {"radar, positive in the last series", chart_of(radar, 3, {{0, -1, 0}, {0, 0, 4}}), ChartLayoutKind::Radar},
      {"radar, positive past the categories", chart_of(radar, 3, {{0, 0, 0, 5}}), ChartLayoutKind::Radar},
      {"radar, two categories", chart_of(radar, 2, {{1, 2}}), ChartLayoutKind::DataTable},
      {"radar, other spelling", chart_of(OtherChartKind{"radar chart"}, 3, {{1, 2, 3}}), ChartLayoutKind::DataTable},
      {"other kind", chart_of(OtherChartKind{"Bubble Chart"}, 3, {{1, 2, 3}}), ChartLayoutKind::DataTable},
      {"pie, first series not positive", chart_of(KnownChartKind::Pie, 4, {{0, -1, nan, inf}, {1, 2, 3, 4}}),
       ChartLayoutKind::DataTable},
      {"pie, subnormal", chart_of(KnownChartKind::Pie, 1, {{std::numeric_limits<double>::denorm_min()}}),
       ChartLayoutKind::Pie},
      {"pie, positive past the categories", chart_of(KnownChartKind::Pie, 1, {{0, 3}}), ChartLayoutKind::Pie},
      {"doughnut", chart_of(KnownChartKind::Doughnut, 0, {{2}}), ChartLayoutKind::Pie},
      {"pie without series", chart_of(KnownChartKind::Pie, 2, {}), ChartLayoutKind::DataTable},
      {"scatter", chart_of(KnownChartKind::Scatter, 5, {{1, 2, 3, 4, 5}}), ChartLayoutKind::Scatter},
      {"scatter without a number", chart_of(KnownChartKind::Scatter, 2, {{nan, nan}}), ChartLayoutKind::DataTable},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed text tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(classify_chart_layout(c.chart), c.layout) << c.what;
}

}  // namespace
}  // namespace chart_layout_test
}  // namespace kestrevane::model

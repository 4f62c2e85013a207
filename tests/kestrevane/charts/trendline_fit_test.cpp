// Trendlines fitted to points that lie on a curve of their kind run through that curve.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "kestrevane/charts/trendline_fit.h"

namespace kestrevane::charts {
namespace {

using model::TrendlineKind;

TEST(TrendlineFit, EachKindRunsThroughTheCurveItsPointsLieOn) {
  struct Case {
    TrendlineKind kind;
    std::function<double(double)> curve;
  };
  const std::vector<Case> cases = {
      {TrendlineKind::Linear, [](double x) { return 2 * x + 1; }},
      {TrendlineKind::Exponential, [](double x) { return 3 * std::exp(0.5 * x); }},
      {TrendlineKind::Logarithmic, [](double x) { return 1 + 2 * std::log(x); }},
      {TrendlineKind::Power, [](double x) { return 2 * std::pow(x, 1.5); }},
      {TrendlineKind::Polynomial, [](double x) { return x * x - 4 * x + 1; }},
  };
  for (const Case& c : cases) {
    std::vector<XY> points;
    for (const double x : {0.5, 1.0, 2.0, 3.5, 5.0, 6.0}) points.push_back({x, c.curve(x)});
    model::ChartTrendline trendline;
    trendline.kind = c.kind;
    const std::vector<XY> fitted = trendline_curve(trendline, points, 11);
    ASSERT_EQ(fitted.size(), 11u) << static_cast<int>(c.kind);
    EXPECT_DOUBLE_EQ(fitted.front().x, 0.5);
    EXPECT_DOUBLE_EQ(fitted.back().x, 6.0);
    for (const XY& p : fitted) EXPECT_NEAR(p.y, c.curve(p.x), 1e-6 * (1 + std::abs(p.y))) << static_cast<int>(c.kind);
  }
}

TEST(TrendlineFit, MovingAverageFollowsThePointsFromItsPeriodOn) {
  model::ChartTrendline trendline;
  trendline.kind = TrendlineKind::MovingAverage;
  trendline.period = 3;
  const std::vector<XY> points = {{1, 3}, {2, 6}, {3, 9}, {4, 0}, {5, 3}};
  const std::vector<XY> fitted = trendline_curve(trendline, points);
  ASSERT_EQ(fitted.size(), 3u);
  EXPECT_DOUBLE_EQ(fitted[0].x, 3);
  EXPECT_DOUBLE_EQ(fitted[0].y, 6);
  EXPECT_DOUBLE_EQ(fitted[1].y, 5);
  EXPECT_DOUBLE_EQ(fitted[2].y, 4);
}

// Points the fit cannot take draw no line rather than a wrong one.
TEST(TrendlineFit, PointsOutsideTheFitsDomainDrawNone) {
  struct Case {
    TrendlineKind kind;
    std::vector<XY> points;
  };
  const std::vector<Case> cases = {
      {TrendlineKind::Exponential, {{1, 2}, {2, -1}, {3, 4}}},   // a value at or below zero
      {TrendlineKind::Logarithmic, {{0, 2}, {2, 3}, {3, 4}}},    // an x at zero
      {TrendlineKind::Linear, {{2, 1}}},                         // one point
      {TrendlineKind::Linear, {{2, 1}, {2, 5}}},                 // no width
      {TrendlineKind::Polynomial, {{1, 1}, {2, 4}}},             // fewer points than terms
  };
  for (const Case& c : cases) {
    model::ChartTrendline trendline;
    trendline.kind = c.kind;
    EXPECT_TRUE(trendline_curve(trendline, c.points).empty()) << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace kestrevane::charts

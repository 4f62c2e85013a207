#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "kestrevane/charts/dense_marks.h"
#include "kestrevane/charts/render_chart.h"
#include "tests/kestrevane/charts/chart_fixtures.h"

namespace kestrevane::charts {
namespace dense_charts_test {
namespace {

using model::KnownChartKind;
using testing::chart_of;
using testing::count_of;
using testing::rects_in;
using testing::series;

std::vector<std::string> labels(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("c" + std::to_string(i));
  return out;
}

std::vector<double> sawtooth(std::size_t n) {
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<double>(i % 97));
  return out;
}

// A measured signal: neighbouring points close in value, so their markers touch.
std::vector<double> wave(std::size_t n) {
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(50 + 40 * std::sin(static_cast<double>(i) / 2000));
  return out;
}

model::Chart dense_chart(KnownChartKind kind, std::size_t series_count, std::size_t points) {
  std::vector<model::ChartSeries> list;
  for (std::size_t s = 0; s < series_count; ++s) {
    list.push_back(series(kind == KnownChartKind::Line ? wave(points) : sawtooth(points)));
  }
  model::Chart chart = chart_of(kind, labels(points), std::move(list));
  chart.legend_visible = true;
  return chart;
}

std::string render(const model::Chart& chart) {
  std::string out;
  render_chart(out, chart, FrameSize{432, 252}, std::nullopt);
  return out;
}

// Each placed element is one the engine lays out; a chart of very many points must write
// about as many as a chart whose plot is full, whatever its count of points.
TEST(DenseCharts, ManyPointsWriteAboutAsManyElementsAsThePlotCanShow) {
  struct Case {
    const char* name;
    KnownChartKind kind;
    std::size_t series;
    std::size_t points;
  };
  const Case cases[] = {
      {"columns", KnownChartKind::Column, 1, 10'000},
      {"bars", KnownChartKind::Bar, 1, 10'000},
      {"columns of many series", KnownChartKind::Column, 6'000, 3},
      {"stacked columns", KnownChartKind::Column, 4, 10'000},
      {"line", KnownChartKind::Line, 1, 20'000},
      {"line of many series", KnownChartKind::Line, 3, 20'000},
      {"area", KnownChartKind::Area, 1, 10'000},
      {"pie", KnownChartKind::Pie, 1, 10'000},
      {"doughnut", KnownChartKind::Doughnut, 1, 10'000},
  };
  for (const Case& c : cases) {
    model::Chart chart = dense_chart(c.kind, c.series, c.points);
    if (std::string(c.name) == "stacked columns") {
      chart.grouping = model::ChartGrouping::Stacked;
      chart.overlap = 100;
    }
    const std::string text = render(chart);
    EXPECT_LT(count_of(text, "#place("), 4'000u) << c.name;
    EXPECT_LT(text.size(), 4'000'000u) << c.name;
  }
}

// The gathered columns keep the plot's profile: the tallest bar reaches as high, the
// first and last bars start and end where they did.
TEST(DenseCharts, GatheredColumnsSpanTheBarsTheyReplace) {
  std::vector<double> values(40'000, 1.0);
  values[20'000] = 4.0;
  const model::Chart chart = chart_of(KnownChartKind::Column, labels(values.size()), {series(values)});
  const std::string text = render(chart);
  ASSERT_EQ(count_of(text, "curve(fill:"), 1u) << text.substr(0, 2000);
  static const std::regex kPoint(R"(curve\.(?:move|line)\(\((-?[0-9.]+)pt, (-?[0-9.]+)pt\)\))");
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  std::size_t points = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kPoint); it != std::sregex_iterator(); ++it) {
    const double x = std::stod((*it)[1]);
    const double y = std::stod((*it)[2]);
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    ++points;
  }
  ASSERT_GT(points, 0u);
  // The same chart with a few bars shows where the plot and its value scale lie.
  std::vector<double> few(4, 1.0);
  few[2] = 4.0;
  const auto bars = rects_in(render(chart_of(KnownChartKind::Column, labels(4), {series(few)})));
  ASSERT_EQ(bars.size(), 4u);
  const double plot_left = bars[0].x - (bars[1].x - bars[0].x - bars[0].width) / 2;
  const double plot_right = bars[3].x + bars[3].width + (bars[1].x - bars[0].x - bars[0].width) / 2;
  EXPECT_NEAR(left, plot_left, 0.5);
  EXPECT_NEAR(right, plot_right, 0.5);
  EXPECT_NEAR(top, bars[2].y, 0.01);
  EXPECT_NEAR(bottom, bars[0].y + bars[0].height, 0.01);
}

// Charts whose bars, points and slices stay apart are written mark by mark as before.
TEST(DenseCharts, ChartsOfSeparateMarksKeepEveryMark) {
  const std::string columns = render(dense_chart(KnownChartKind::Column, 1, 900));
  EXPECT_EQ(count_of(columns, "curve(fill:"), 0u);
  EXPECT_EQ(rects_in(columns).size(), 900u - 900u / 97 - 1);  // the zero bars paint nothing
  model::Chart line = dense_chart(KnownChartKind::Line, 1, 400);
  line.series[0].marker_symbol = model::MarkerSymbol::Circle;
  EXPECT_EQ(count_of(render(line), "circle("), 400u + 1);  // and the legend's sample
  // A pie of few slices draws even its thinnest one on its own.
  const model::Chart pie = chart_of(KnownChartKind::Pie, labels(3), {series({50'000, 1, 50'000})});
  EXPECT_EQ(count_of(render(pie), "curve(fill:"), 3u);
}

// Markers closer than a hairline are drawn as bands: a flat series is one band reaching
// half a marker past its first and last points, whatever convex symbol it has.
TEST(DenseCharts, CrowdedMarkersBecomeBandsOfTheirSymbol) {
  struct Case {
    model::MarkerSymbol symbol;
    const char* shape;  // the markup of one marker of the symbol
  };
  const Case cases[] = {
      {model::MarkerSymbol::Diamond, "polygon("},
      {model::MarkerSymbol::Square, "rect("},
      {model::MarkerSymbol::Triangle, "polygon("},
      {model::MarkerSymbol::Circle, "circle("},
  };
  const model::Chart few = chart_of(KnownChartKind::Line, labels(2), {series({3, 3})});
  std::string two;
  render_chart(two, few, FrameSize{432, 252}, std::nullopt);
  for (const Case& c : cases) {
    model::Chart chart = chart_of(KnownChartKind::Line, labels(30'000), {series(std::vector<double>(30'000, 3.0))});
    chart.series[0].marker_symbol = c.symbol;
    chart.series[0].marker.size = 6;
    const std::string text = render(chart);
    EXPECT_EQ(count_of(text, "curve(fill:"), 1u) << static_cast<int>(c.symbol);
    EXPECT_EQ(count_of(text, c.shape), 0u) << static_cast<int>(c.symbol);
    static const std::regex kPoint(R"(curve\.(?:move|line)\(\((-?[0-9.]+)pt, (-?[0-9.]+)pt\)\))");
    const std::size_t band = text.find("curve(fill:");
    ASSERT_NE(band, std::string::npos);
    const std::string path = text.substr(band, text.find('\n', band) - band);
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (auto it = std::sregex_iterator(path.begin(), path.end(), kPoint); it != std::sregex_iterator(); ++it) {
      left = std::min(left, std::stod((*it)[1]));
      right = std::max(right, std::stod((*it)[1]));
      top = std::min(top, std::stod((*it)[2]));
      bottom = std::max(bottom, std::stod((*it)[2]));
    }
    // The plot: the line of a two-point chart of the same value runs across it at that height.
    static const std::regex kLine(R"(curve\(stroke: [^,]+(?:, [^c][^,]*)*, curve\.move\(\((-?[0-9.]+)pt, (-?[0-9.]+)pt\)\))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(two, m, kLine)) << two;
    const double y = std::stod(m[2]);
    EXPECT_NEAR(top, y - 3, 0.01) << static_cast<int>(c.symbol);
    EXPECT_NEAR(bottom, y + 3, 0.01) << static_cast<int>(c.symbol);
    EXPECT_GT(right - left, 300.0) << static_cast<int>(c.symbol);
  }
  // A symbol with notches keeps its markers, one per hairline cell.
  model::Chart crosses = chart_of(KnownChartKind::Line, labels(30'000), {series(std::vector<double>(30'000, 3.0))});
  crosses.series[0].marker_symbol = model::MarkerSymbol::X;
  const std::size_t written = count_of(render(crosses), "polygon(");
  EXPECT_GT(written, 100u);
  EXPECT_LT(written, 3'000u);
}

// A thinned category axis lays out the labels it draws: a long label it leaves out takes
// no room from the plot; the same label where the axis draws it does.
TEST(DenseCharts, ThinnedAxisMeasuresOnlyTheLabelsItDraws) {
  const std::size_t n = 5'000;
  const model::Chart plain = dense_chart(KnownChartKind::Column, 1, n);
  const std::string base = render(plain);
  model::Chart hidden = plain;
  hidden.categories[n / 2 + 1] = std::string(120, 'W');
  EXPECT_EQ(render(hidden), base);
  model::Chart drawn = plain;
  drawn.categories[n / 2] = std::string(120, 'W');
  EXPECT_NE(render(drawn), base);
}

// A slide's or a sheet's chart printed as a table stops at the rows no page can reach; a
// document's chart flows on to the next pages with every row.
TEST(DenseCharts, BoxedDataTablesStopPastTheLargestPage) {
  struct Case {
    model::ChartKind kind;
    std::uint8_t profile;
    std::size_t rows;
    std::optional<FrameSize> frame;
    std::size_t written;
  };
  const model::ChartKind bubbles = model::OtherChartKind{"Bubble Chart"};
  const model::ChartKind doughnut = KnownChartKind::Doughnut;
  const Case cases[] = {
      {bubbles, 2, 5'000, FrameSize{432, 252}, 184},
      {bubbles, 0, 5'000, FrameSize{432, 252}, 184},
      {bubbles, 3, 5'000, FrameSize{432, 252}, 5'000},
      {bubbles, 2, 5'000, std::nullopt, 5'000},
      {bubbles, 2, 150, FrameSize{432, 252}, 150},
      {doughnut, 2, 5'000, FrameSize{432, 2'416}, 400},
  };
  for (const Case& c : cases) {
    model::Chart chart = chart_of(KnownChartKind::Doughnut, labels(c.rows), {series(std::vector<double>(c.rows, 0.5))});
    chart.kind = c.kind;
    chart.source_profile = c.profile;
    if (c.kind == doughnut) chart.series[0].values.assign(c.rows, -1.0);  // no slice: a table
    std::string text;
    render_chart(text, chart, c.frame, std::nullopt);
    EXPECT_EQ(count_of(text, "\n  [c"), c.written) << c.rows;
  }
}

TEST(DenseCharts, ThinnedPolylineKeepsEachColumnsExtent) {
  struct Case {
    const char* name;
    std::vector<XY> points;
    std::vector<XY> expected;
  };
  std::vector<XY> zigzag;
  for (int i = 0; i < 1000; ++i) zigzag.push_back({10 + i * 0.0002, i == 400 ? -7.0 : i == 600 ? 9.0 : i % 2 * 1.0});
  const Case cases[] = {
      {"points apart", {{0, 1}, {1, 5}, {2, -3}, {3, 0}}, {{0, 1}, {1, 5}, {2, -3}, {3, 0}}},
      {"four in a column", {{0, 1}, {0.01, 5}, {0.02, -3}, {0.03, 0}}, {{0, 1}, {0.01, 5}, {0.02, -3}, {0.03, 0}}},
      {"one dense column", zigzag, {{10, 0}, {10 + 400 * 0.0002, -7}, {10 + 600 * 0.0002, 9}, {10 + 999 * 0.0002, 1}}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<XY> got = thin_polyline(c.points);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].x, c.expected[i].x) << c.name << " " << i;
      EXPECT_DOUBLE_EQ(got[i].y, c.expected[i].y) << c.name << " " << i;
    }
  }
}

// A legend far longer than its chart stops where no page can reach; one that fits is whole.
TEST(DenseCharts, LegendsStopPastTheLargestPage) {
  const model::Chart pie = chart_of(KnownChartKind::Pie, labels(30), {series(std::vector<double>(30, 1.0))});
  model::Chart shown = pie;
  shown.legend_visible = true;
  EXPECT_EQ(count_of(render(shown), "box(width: 9pt, height: 9pt"), 30u);
  model::Chart long_legend = dense_chart(KnownChartKind::Pie, 1, 20'000);
  const std::size_t entries = count_of(render(long_legend), "box(width: 9pt, height: 9pt");
  EXPECT_GT(entries, 100u);
  EXPECT_LT(entries, 200u);
}

}  // namespace
}  // namespace dense_charts_test
}  // namespace kestrevane::charts

/*
 * Renders charts to markup text and checks pie, doughnut, radar and line output by its exact
 * fragments, sizes and element counts. Fixtures build a model chart, the render helper turns it
 * into a string, and small text helpers pick out lines, substrings or spoke coordinates to
 * compare. Selected cases also go through the typesetter, because a matching fragment alone does
 * not show that the markup as a whole is valid. The last test feeds extreme numbers and bounds the
 * size of the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "kestrevane/charts/render_chart.h"
#include "tests/kestrevane/charts/chart_fixtures.h"
#include "tests/kestrevane/markup/typeset.h"

namespace kestrevane::charts {
namespace round_charts_test {
namespace {

using model::KnownChartKind;
using testing::chart_of;
using testing::count_of;
using testing::series;

// Without a frame the chart takes its own default size, which is where the 200pt boxes expected
// below come from.
std::string render(const model::Chart& chart, std::optional<FrameSize> frame = std::nullopt) {
  std::string out;
  render_chart(out, chart, frame, std::nullopt);
  return out;
}

bool has(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

// Returns whole lines, so a test can inspect one drawn element at a time in drawing order. A last
// line without a newline is still examined, while a trailing newline adds no empty line.
std::vector<std::string> lines_with(const std::string& text, std::string_view needle) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.find(needle) != std::string::npos) out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

TEST(PieChart, SlicesRunClockwiseFromTheTop) {
  const model::Chart chart = chart_of(KnownChartKind::Pie, {"a", "b", "c"}, {series({1, 1, 2})});
  const std::string text = render(chart);
  const auto slices = lines_with(text, "curve(fill:");
  // This has to be an ASSERT, since the checks below index three slices and would read past the
  // end if fewer were drawn.
  ASSERT_EQ(slices.size(), 3u) << text;
  // Searching backwards from position 0 can only match at the start of the line. The path begins
  // at the centre (100, 100) and goes straight up to the rim, so the first slice starts at twelve
  // o'clock.
  EXPECT_EQ(slices[0].rfind("#place(top + left, curve(fill: rgb(66, 133, 244), stroke: none, curve.move((100pt, "
                            "100pt)), curve.line((100pt, 0pt))",
                            0),
            0u)
      << slices[0];
  EXPECT_TRUE(slices[0].ends_with(", curve.close(mode: \"straight\")))")) << slices[0];
  EXPECT_TRUE(has(slices[0], ", (200pt, 100pt))")) << slices[0];  // a quarter turn ends at the right
  // An arc takes one cubic per quarter turn or part of it. Values 1, 1, 2 out of 4 sweep a
  // quarter, a quarter and a half, hence 1, 1 and 2 curves.
  EXPECT_EQ(count_of(slices[0], "curve.cubic"), 1u);
  EXPECT_EQ(count_of(slices[1], "curve.cubic"), 1u);
  EXPECT_EQ(count_of(slices[2], "curve.cubic"), 2u);
  EXPECT_TRUE(has(text, "#box(width: 200pt, height: 200pt,")) << text;
  ASSERT_TRUE(markup::testing::typeset_text(text).ok());
}

// The total is the signed sum. For 3 and -1 it is 2, so the first slice would cover 3/2 of the
// circle; it is held to one full turn of four cubics, and the negative value draws no slice. For 1
// and -5 the total is -4 and nothing at all is rendered.
TEST(PieChart, TotalsCountNegativeValues) {
  const std::string over = render(chart_of(KnownChartKind::Pie, {"a", "b"}, {series({3, -1})}));
  const auto slices = lines_with(over, "curve(fill:");
  ASSERT_EQ(slices.size(), 1u) << over;
  EXPECT_EQ(count_of(slices[0], "curve.cubic"), 4u);
  EXPECT_EQ(render(chart_of(KnownChartKind::Pie, {"a", "b"}, {series({1, -5})})), "");
}

TEST(PieChart, DoughnutHoleIsClamped) {
  struct Case {
    std::optional<std::uint32_t> hole;
    const char* inner_top;
  };
  // The outer radius is 100pt with its centre at y = 100, so the inner top is 100 minus the hole
  // percentage. No setting gives 50, while 95 is held to 90 (y = 10) and 0 is raised to 1 (y =
  // 99).
  const Case cases[] = {{std::nullopt, "(100pt, 50pt)"}, {95, "(100pt, 10pt)"}, {0, "(100pt, 99pt)"}};
  for (const Case& c : cases) {
    model::Chart chart = chart_of(KnownChartKind::Doughnut, {"a", "b"}, {series({1, 1})});
    chart.doughnut_hole = c.hole;
    const std::string text = render(chart);
    EXPECT_TRUE(has(text, std::string(c.inner_top) + "), curve.close")) << text;
  }
}

TEST(PieChart, SizesFollowLegendAndFrame) {
  model::Chart chart = chart_of(KnownChartKind::Pie, {"Apples", "Pears"}, {series({1, 3})});
  chart.legend_visible = true;
  chart.legend_position = model::LegendPosition::Right;
  EXPECT_TRUE(render(chart).starts_with("#box(width: 284pt, height: 200pt,")) << render(chart);
  // The legend's 84pt are added to the right of the 200pt pie, so the pie's centre and radius stay
  // as they were.
  EXPECT_TRUE(has(render(chart), "curve.move((100pt, 100pt)), curve.line((100pt, 0pt))"));
  // Under this profile the box grows by 22pt in both directions: 284 to 306 and 200 to 222.
  chart.source_profile = 2;
  EXPECT_TRUE(render(chart).starts_with("#box(width: 306pt, height: 222pt,")) << render(chart);
  chart.source_profile = 3;
  chart.legend_visible = false;
  chart.title = "Fruit";
  // 65.5 is half of 131 and serves as both radius and centre height, so y is measured from below
  // the title band. The x of 150 is half the frame width.
  const std::string framed = render(chart, FrameSize{300, 150});
  // 19 pt of title band leave 131 pt: the pie stands 131 pt across, centred.
  EXPECT_TRUE(has(framed, "curve.move((150pt, 65.5pt)), curve.line((150pt, 0pt))")) << framed;
}

TEST(PieChart, PercentLabelsAndLegend) {
  model::Chart chart = chart_of(KnownChartKind::Pie, {"Apples", "Pears"}, {series({1, 3})});
  chart.series[0].data_labels.show_percent = true;
  chart.legend_visible = true;
  const auto typeset = markup::testing::typeset_text(render(chart));
  ASSERT_TRUE(typeset.ok()) << typeset.error();
  for (const char* word : {"25%", "75%", "Apples", "Pears"}) EXPECT_NE(typeset->find(word), std::string::npos) << word;
  // Whole percentages must print without a decimal part.
  EXPECT_EQ(typeset->find("25.0%"), std::string::npos);
}

// Reads the end point of each 0.75pt line as an offset from the hub, in drawing order. The pattern
// accepts plain decimals only, so a coordinate written with an exponent would not be counted.
std::vector<std::pair<double, double>> spoke_ends(const std::string& text) {
  static const std::regex kSpoke(R"(line\(end: \((-?[0-9.]+)pt, (-?[0-9.]+)pt\), stroke: 0\.75pt)");
  std::vector<std::pair<double, double>> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kSpoke); it != std::sregex_iterator(); ++it) {
    out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  return out;
}

model::Chart radar(std::vector<model::ChartSeries> list) {
  model::Chart chart = chart_of(KnownChartKind::Bar, {"n", "e", "s", "w"}, std::move(list));
  // The fixture takes a known kind, so Bar is only a placeholder that is replaced here. Radar
  // charts are recognised through this free-form kind name.
  chart.kind = model::OtherChartKind{"Radar Chart"};
  return chart;
}

TEST(RadarChart, SpokesRingsAndLabels) {
  const std::string text = render(radar({series({8, 2, 3, 4})}));
  const auto spokes = spoke_ends(text);
  ASSERT_EQ(spokes.size(), 4u) << text;
  // Four categories put the spokes a quarter turn apart, clockwise from the top; y grows
  // downwards, so up is -70.
  const std::pair<double, double> want[] = {{0, -70}, {70, 0}, {0, 70}, {-70, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(spokes[i].first, want[i].first, 1e-9);
    EXPECT_NEAR(spokes[i].second, want[i].second, 1e-9);
  }
  // Rings every 1 up to 9 would stand 7.8 pt apart under 12.5 pt labels: every 2 up to 10.
  EXPECT_EQ(count_of(text, "polygon(stroke: 0.75pt + rgb(134, 134, 134)"), 5u);
  for (int v = 2; v <= 10; v += 2) {
    EXPECT_TRUE(has(text, "[#text(size: 10pt)[" + std::to_string(v) + "]]")) << v;
  }
  EXPECT_FALSE(has(text, "[#text(size: 10pt)[1]]"));
  EXPECT_FALSE(has(text, "[#text(size: 10pt)[0]]"));
  EXPECT_TRUE(text.starts_with("#box(width: 200pt, height: 200pt,"));

  model::Chart unit = radar({series({8, 2, 3, 4})});
  // A unit of 3 puts rings at 3, 6 and 9, the first multiple that covers the value 8.
  unit.value_axis_major_unit = 3;
  EXPECT_EQ(count_of(render(unit), "polygon(stroke: 0.75pt + rgb(134, 134, 134)"), 3u);
  // Deleting the value axis removes its labels but leaves the rings in place.
  unit.value_axis_deleted = true;
  EXPECT_EQ(count_of(render(unit), "polygon(stroke: 0.75pt + rgb(134, 134, 134)"), 3u);
  EXPECT_FALSE(has(render(unit), "align(right + horizon)"));
}

TEST(RadarChart, SizesAndMissingValues) {
  model::Chart chart = radar({series({8, -2, std::nan(""), 4})});
  chart.legend_visible = true;
  chart.legend_position = model::LegendPosition::Right;
  const std::string text = render(chart);
  EXPECT_TRUE(text.starts_with("#box(width: 284pt, height: 200pt,")) << text;
  EXPECT_NEAR(spoke_ends(text).at(1).first, 70, 1e-9);
  // The negative and the missing value sit at the centre; only the missing one lacks a marker.
  EXPECT_TRUE(has(text, "(100pt, 100pt), (100pt, 100pt)")) << text;
  chart.legend_visible = false;
  EXPECT_EQ(count_of(render(chart), "polygon(fill:"), 3u) << render(chart);
  // The default 200pt box leaves 30pt between the 70pt spokes and its edge. Taking the same 30pt
  // from half of a 40pt frame would give a negative radius, so the spokes are expected at 12pt
  // instead.
  EXPECT_NEAR(spoke_ends(render(chart, FrameSize{40, 40})).at(1).first, 12, 1e-9);
}

TEST(RoundCharts, HostileValuesStayBoundedAndFinite) {
  struct Case {
    const char* what;
    model::Chart chart;
    std::size_t max_bytes;
  };
  std::vector<Case> cases;
  // The sum is exactly 1, so the first slice asks for 1e15 turns. Unless the sweep is capped, the
  // number of arc segments would grow with it.
  cases.push_back({"pie total of one", chart_of(KnownChartKind::Pie, {"a", "b"}, {series({1e15, -999999999999999})}),
                   10000});
  // The first two values cancel and leave a total of 1e-10, so 1e300 divided by it exceeds the
  // largest double and becomes infinite. The order matters: added to 1e300 first, the small value
  // would be lost.
  cases.push_back(
      {"pie with an infinite sweep", chart_of(KnownChartKind::Pie, {"a", "b", "c"}, {series({1e300, -1e300, 1e-10})}),
       10000});
  model::Chart tiny_unit = radar({series({8, 2, 3, 4})});
  tiny_unit.value_axis_major_unit = 1e-300;
  cases.push_back({"radar with a tiny major unit", tiny_unit, 2000000});
  cases.push_back({"radar with a huge value", radar({series({1.7e308, 2, 3, 4})}), 20000});
  // The distance between the two extremes, 3.4e308, does not fit in a double, so the scale cannot
  // rely on max minus min being finite.
  model::Chart line = chart_of(KnownChartKind::Line, {"a", "b", "c"}, {series({1.7e308, -1.7e308, 1e-300})});
  line.gridlines = model::chart_line::Unspecified{};
  cases.push_back({"line spanning the doubles", line, 2000000});  // 1,001 ticks of 310-digit labels
  // The earlier case holds its own copy of the chart, so changing it here is harmless. The range 0
  // to 1e-298 holds about 100 steps of 1e-300.
  line.value_axis_major_unit = 1e-300;
  line.value_axis_max = 1e-298;
  line.value_axis_min = 0;
  cases.push_back({"line with a tiny major unit", line, 2000000});
  for (const Case& c : cases) {
    const std::string text = render(c.chart);
    EXPECT_FALSE(testing::has_non_finite(text)) << c.what << "\n" << text.substr(0, 2000);
    EXPECT_LT(text.size(), c.max_bytes) << c.what;
    // 1001 is the tick limit, 1000 steps plus the starting tick, so rings may not outnumber it.
    EXPECT_LE(count_of(text, "polygon(stroke: 0.75pt"), 1001u) << c.what;
    const auto typeset = markup::testing::typeset_text(text);
    EXPECT_TRUE(typeset.ok()) << c.what << ": " << (typeset.ok() ? "" : typeset.error());
  }
}

}  // namespace
}  // namespace round_charts_test
}  // namespace kestrevane::charts

/*
 * Renders small charts to markup text and checks the geometry, titles, labels and limits of the
 * plots. A test builds a chart with chart_of and series, adjusts its fields, passes it to render,
 * and then searches the text for exact fragments or reads the rectangles back with rects_in. Some
 * tests also hand the markup to typeset_text, which shows that it compiles and which words come
 * out. Positions are in points with y growing downward, so larger values stand at smaller y.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kestrevane/charts/plot_area.h"
#include "kestrevane/charts/render_chart.h"
#include "tests/kestrevane/charts/chart_fixtures.h"
#include "tests/kestrevane/markup/typeset.h"

namespace kestrevane::charts {
namespace bar_plot_test {
namespace {

using model::KnownChartKind;
using testing::chart_of;
using testing::rects_in;
using testing::series;

// Without a frame or an offset the renderer gets empty optionals and has to find the size itself;
// tests that check positions within a known area pass a frame.
std::string render(const model::Chart& chart, std::optional<FrameSize> frame = std::nullopt,
                   std::optional<SheetOffset> offset = std::nullopt) {
  std::string out;
  render_chart(out, chart, frame, offset);
  return out;
}

bool has(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

TEST(BarPlot, ColumnChartWithoutSizesUsesTheDefaults) {
  const model::Chart chart = chart_of(KnownChartKind::Column, {"Q1", "Q2", "Q3", "Q4"},
                                      {series({10, 20, 30, 40}), series({5, 15, 25, 35})});
  const std::string text = render(chart);
  // rfind with position 0 matches only at the start, so nothing may be written before the outer
  // box. Its 164 pt are 28 pt left of the plot plus four categories of 34 pt.
  EXPECT_EQ(text.rfind("#box(width: 164pt, height: 334pt, fill: none, stroke: 0.75pt + rgb(134, 134, 134))[\n", 0), 0u)
      << text;
  // The axis ends at 45, above the largest value of 40.
  EXPECT_TRUE(has(text, "box(width: 22pt, height: 12.5pt)[#align(right + horizon)[#text(size: 10pt)[45]]]")) << text;
  // Labels are centred on their ticks: half of the 12.5 pt box is 6.25, so the top label starts at
  // -6.25 and the one for 0 at 300 - 6.25 = 293.75.
  EXPECT_TRUE(has(text, "dx: 0pt, dy: -6.25pt, box(width: 22pt, height: 12.5pt)")) << text;
  EXPECT_TRUE(has(text, "dy: 293.75pt, box(width: 22pt, height: 12.5pt)[#align(right + horizon)[#text(size: 10pt)[0]]]"))
      << text;
  // The tick ends at the plot's left edge: 24.826171875 + 3.173828125 = 28.
  EXPECT_TRUE(has(text, "dx: 24.826171875pt, dy: 300pt, line(end: (3.173828125pt, 0pt)")) << text;
  EXPECT_TRUE(has(text, "[#align(center + horizon)[#box[#text(size: 10pt)[Q4]]]]")) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "]\n");
  const auto typeset = markup::testing::typeset_text(text);
  ASSERT_TRUE(typeset.ok()) << typeset.error();
}

// Two bars with gap width 150 in a 90 pt slot: 3.5 units.
constexpr double kPairWidth = 90 / 3.5;
// The gap of 1.5 bar widths is split between both sides: a bar is about 25.71 pt wide, which
// leaves about 19.29 pt before the first.
constexpr double kPairStart = (90 - 2 * kPairWidth) / 2;

TEST(BarPlot, SlotGeometryAndGroupings) {
  struct Case {
    const char* what;
    model::ChartGrouping grouping;
    std::vector<std::vector<double>> values;
    double height;
    std::optional<double> min, max;
    std::vector<testing::Rect> want;
  };
  // Three clustered bars and the gap make 4.5 units of 20 pt. On -4..6, 300 pt give 30 pt a unit
  // and put 0 at y 180, so 5 covers 30 to 180. Stacked values of different sign pile up
  // separately: at 10 pt a unit with 0 at 200, 6 starts on top of 10 and reaches y 40, while -4
  // hangs from 200 to 240. In percent, 1 of 4 is 100 of the 400 pt.
  const Case cases[] = {
      {"three clustered series share a 90 pt slot", model::ChartGrouping::Standard, {{1}, {1}, {1}}, 300, 0, 1,
       {{15, 0, 20, 300}, {35, 0, 20, 300}, {55, 0, 20, 300}}},
      {"clustered values on -4..6", model::ChartGrouping::Standard, {{5}, {-3}}, 300, {}, {},
       {{kPairStart, 30, kPairWidth, 150}, {kPairStart + kPairWidth, 180, kPairWidth, 90}}},
      {"stacked 10, -4, 6", model::ChartGrouping::Stacked, {{10}, {-4}, {6}}, 400, -20, 20,
       {{15, 100, 20, 100}, {35, 200, 20, 40}, {55, 40, 20, 60}}},
      {"percent stacked 1, 3", model::ChartGrouping::PercentStacked, {{1}, {3}}, 400, {}, {},
       {{kPairStart, 300, kPairWidth, 100}, {kPairStart + kPairWidth, 0, kPairWidth, 300}}},
  };
  for (const Case& c : cases) {
    std::vector<model::ChartSeries> list;
    for (const auto& v : c.values) list.push_back(series(v));
    model::Chart chart = chart_of(KnownChartKind::Column, {"a"}, list);
    chart.grouping = c.grouping;
    // The plot fills the whole frame, so the expected rectangles need no allowance for axes or
    // labels, and the single category gets the full 90 pt as its slot.
    chart.plot_layout = model::PlotLayout{0, 0, 1, 1};
    chart.value_axis_min = c.min;
    chart.value_axis_max = c.max;
    const auto rects = rects_in(render(chart, FrameSize{90, c.height}));
    // A mismatch must end the test here, as the loop indexes both lists with the same i.
    ASSERT_EQ(rects.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_NEAR(rects[i].x, c.want[i].x, 1e-9) << c.what << " bar " << i;
      EXPECT_NEAR(rects[i].y, c.want[i].y, 1e-9) << c.what << " bar " << i;
      EXPECT_NEAR(rects[i].width, c.want[i].width, 1e-9) << c.what << " bar " << i;
      EXPECT_NEAR(rects[i].height, c.want[i].height, 1e-9) << c.what << " bar " << i;
    }
  }
}

TEST(BarPlot, TitleFromTheSeriesOrTheEmptyTitleElement) {
  // A lone series lends its name to the chart as a title; with two series the stock title appears
  // only once auto_title is set.
  model::Chart one = chart_of(KnownChartKind::Column, {"a"}, {series({1}, "North")});
  EXPECT_TRUE(has(render(one), "[#align(center + horizon)[#text(size: 11pt)[North]]]")) << render(one);
  one.auto_title_deleted = true;
  EXPECT_FALSE(has(render(one), "[North]]]\n#box")) << render(one);

  model::Chart two = chart_of(KnownChartKind::Column, {"a"}, {series({1}, "North"), series({2}, "South")});
  EXPECT_FALSE(has(render(two), "Chart Title"));
  two.auto_title = true;
  EXPECT_TRUE(has(render(two), "#text(size: 11pt)[Chart Title]")) << render(two);
}

TEST(BarPlot, HostileChartsStayFiniteAndCompile) {
  struct Case {
    const char* what;
    model::Chart chart;
  };
  std::vector<Case> cases;
  {
    model::Chart c = chart_of(KnownChartKind::Column, {"a", "b"}, {series({1e10, 1})});
    // 1e10 / 1e-300 would be 1e310, beyond the largest double of about 1.8e308.
    c.value_axis_max = 1e-300;
    cases.push_back({"tiny maximum override", c});
  }
  {
    // Each value is finite, but their sum of 2e308 is not.
    model::Chart c = chart_of(KnownChartKind::Column, {"a"}, {series({1e308}), series({1e308})});
    c.grouping = model::ChartGrouping::Stacked;
    cases.push_back({"stack overflowing", c});
  }
  {
    model::Chart c = chart_of(KnownChartKind::Bar, {"a"}, {series({5})});
    // Stepping from 0 to 5 by this unit would take 5e300 ticks; the size limit below catches a
    // renderer that writes too many of them.
    c.value_axis_major_unit = 1e-300;
    c.gridlines = model::chart_line::Unspecified{};
    cases.push_back({"tiny major unit", c});
  }
  {
    model::Chart c = chart_of(KnownChartKind::Column, {"a"}, {series({5}, "Kept")});
    model::ChartUserShape shape;
    shape.from_x = 1e307;
    // Finite by itself, yet scaling it by 2 or more overflows.
    shape.size_x = 1e308;
    shape.size_y = 1;
    c.user_shapes = {shape};
    cases.push_back({"user shape far away", c});
  }
  for (const Case& c : cases) {
    const std::string text = render(c.chart);
    EXPECT_FALSE(testing::has_non_finite(text)) << c.what << "\n" << text;
    EXPECT_LT(text.size(), 400000u) << c.what;
    const auto typeset = markup::testing::typeset_text(text);
    EXPECT_TRUE(typeset.ok()) << c.what << ": " << (typeset.ok() ? "" : typeset.error());
  }
}

TEST(BarPlot, ClusteredColumnsWithLegendShowTheirTexts) {
  model::Chart chart = chart_of(KnownChartKind::Column, {"Q1", "Q2", "Q3", "Q4"},
                                {series({10, 20, 30, 40}, "North"), series({5, 15, 25, 35}, "South")});
  chart.title = "Quarterly Sales";
  chart.legend_visible = true;
  chart.font_family = "Calibri";
  chart.palette = {{68, 114, 196}, {237, 125, 49}};
  const std::string text = render(chart);
  const auto typeset = markup::testing::typeset_text(text);
  ASSERT_TRUE(typeset.ok()) << typeset.error() << "\n" << text;
  // 45 is no data value, so finding it shows that the value axis was drawn and labelled.
  for (const char* word : {"Quarterly Sales", "Q1", "Q4", "North", "South", "45"}) {
    EXPECT_NE(typeset->find(word), std::string::npos) << word << " in " << *typeset;
  }
  EXPECT_EQ(typeset->find("ColumnChart"), std::string::npos);
}

TEST(BarPlot, HorizontalValueLabelsStandUnderThePlotByProfile) {
  struct Case {
    std::uint8_t profile;
    const char* dy;
  };
  // Three categories of 34 pt make a plot 102 pt high.
  const Case cases[] = {{0, "dy: 110.656934pt"}, {2, "dy: 113.2445945pt"}, {3, "dy: 106pt"}};
  for (const Case& c : cases) {
    model::Chart chart = chart_of(KnownChartKind::Bar, {"a", "b", "c"}, {series({-50, 10, 50})});
    // Only the profile changes between the cases, and with it the gap under the 102 pt plot:
    // 8.656934 pt for 0, 11.2445945 pt for 2 and 4 pt for 3.
    chart.source_profile = c.profile;
    const std::string text = render(chart);
    EXPECT_TRUE(has(text, std::string(c.dy) + ", box(width: 24pt)[#align(center)[#text(size: 10pt)[0]]]")) << text;
    // The category axis stands at the value 0, in the middle of -60..60.
    EXPECT_TRUE(has(text, "dx: 218pt, dy: 0pt, line(end: (0pt, 102pt)")) << text;
  }
}

TEST(BarPlot, SheetOffsetSnapsGridlinesOfWorkbookChartsOnly) {
  model::Chart chart = chart_of(KnownChartKind::Column, {"a", "b"}, {series({3, 7})});
  chart.gridlines = model::chart_line::Unspecified{};
  chart.value_axis_max = 9;
  chart.value_axis_major_unit = 3;
  chart.plot_layout = model::PlotLayout{0, 0, 1, 1};
  // The plot is 0..100 pt high, so the tick at 3 of 9 stands at 66.666… pt.
  const std::string exact = render(chart, FrameSize{100, 100}, SheetOffset{0.5, 0.25});
  // With the default profile the tick keeps its exact position although an offset is given.
  EXPECT_TRUE(has(exact, "dy: 66.66666666666667pt, line(end: (100pt, 0pt)")) << exact;
  chart.source_profile = 0;
  const std::string snapped = render(chart, FrameSize{100, 100}, SheetOffset{0.5, 0.25});
  // With the vertical sheet offset of 0.25 added, 66.75 lands on 67, a whole point, where the
  // exact tick would be at about 66.92.
  EXPECT_TRUE(has(snapped, "dy: 66.75pt, line(end: (100pt, 0pt)")) << snapped;
  EXPECT_TRUE(has(snapped, "dy: 0pt, line(end: (100pt, 0pt)")) << snapped;  // the last tick stays
}

TEST(BarPlot, RotatedLabelsAreCutWithAnEllipsis) {
  model::Chart chart = chart_of(KnownChartKind::Column, {"Alpha Beta Gamma", "Delta"}, {series({1, 2})});
  chart.font_family = "Calibri";
  chart.category_axis_style.ellipsis = true;
  chart.category_axis_style.spacing = 300;  // 3 pt of tracking makes the widest label overflow its own width
  const std::string text = render(chart);
  EXPECT_TRUE(has(text, "rotate(-45deg, origin: top + right")) << text;
  // The three bytes are the UTF-8 form of the ellipsis character. Its box has no width, so it adds
  // nothing to the length of the line.
  EXPECT_TRUE(has(text, "#box(width: 0pt)[#align(left)[#move(dx: 3pt)[\xE2\x80\xA6]]]")) << text;
  EXPECT_TRUE(has(text, "#\" \";#h(-")) << text;
  // The cut word must be gone from the markup itself, not just clipped; with the flag off the same
  // label is whole again.
  EXPECT_FALSE(has(text, "Gamma")) << text;
  chart.category_axis_style.ellipsis = false;
  EXPECT_TRUE(has(render(chart), "Alpha Beta Gamma"));
}

TEST(BarPlot, MeasuredHeightFollowsTheCategories) {
  const model::Chart chart = chart_of(KnownChartKind::Bar, {"a", "b", "c"}, {series({1, 2, 3})});
  const Extent e = measure_bar_chart_height(chart);
  // Three categories at 34 pt give the same 102 pt as the plot in the profile test, and 22 more
  // make 124.
  EXPECT_DOUBLE_EQ(e.height, 3 * 34 + 22);
}

// A category axis draws at most 1,001 ticks and a label every so many categories past a
// thousand: each of 200,000 labels in a slot narrower than a glyph cost the engine its
// own box, gigabytes in all, and showed nothing.
TEST(BarPlot, CategoryAxesOfManyCategoriesDrawATickAndLabelEverySoOften) {
  struct Case {
    const char* name;
    KnownChartKind kind;
    std::size_t categories;
    std::size_t labels;
    std::size_t ticks;
  };
  // Ticks stand at the slot edges, so n categories have n + 1 of them, 13 for 12. At 20,000
  // categories a label for every 20th leaves 1,000, and the ticks stop at 1,001.
  const Case cases[] = {
      {"twelve columns", KnownChartKind::Column, 12, 12, 13},
      {"a thousand columns", KnownChartKind::Column, 1'000, 1'000, 1'001},
      {"twenty thousand columns", KnownChartKind::Column, 20'000, 1'000, 1'001},
      {"twenty thousand line points", KnownChartKind::Line, 20'000, 1'000, 1'001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> categories;
    std::vector<double> values;
    for (std::size_t i = 0; i < c.categories; ++i) {
      categories.push_back("k" + std::to_string(i));
      values.push_back(static_cast<double>(i % 7));
    }
    const std::string text = render(chart_of(c.kind, categories, {series(values)}));
    // The generated names start with k, so this needle counts the category labels; the next one
    // counts ticks by their fixed downward length.
    EXPECT_EQ(testing::count_of(text, ")[k"), c.labels);
    EXPECT_EQ(testing::count_of(text, "line(end: (0pt, 3.173828125pt)"), c.ticks);
    EXPECT_NE(text.find(")[k0]"), std::string::npos);
  }
}

// A bar of no height and no outline paints nothing and is left out of the markup.
TEST(BarPlot, BarsWithoutAreaOrOutlineAreNotWritten) {
  const std::string text = render(chart_of(KnownChartKind::Column, {"a", "b", "c"}, {series({0, 5, 0})}));
  // Only the 5 in the middle leaves a rectangle; the zeros on either side would be 0 pt high.
  EXPECT_EQ(rects_in(text).size(), 1u) << text;
}

}  // namespace
}  // namespace bar_plot_test
}  // namespace kestrevane::charts

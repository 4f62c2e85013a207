/*
 * Checks the markup of line and area plots: where labels, axes and points are placed, how gaps
 * break a line, and what a second axis or a sheet offset changes. quarters builds a chart of four
 * fixed categories, render writes it, and has and count_of search the text. Many expectations are
 * exact coordinates, so a change in the layout's arithmetic shows up here. Two tests also typeset
 * their output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kestrevane/charts/render_chart.h"
#include "tests/kestrevane/charts/chart_fixtures.h"
#include "tests/kestrevane/markup/typeset.h"

namespace kestrevane::charts {
namespace {

using model::KnownChartKind;
using testing::chart_of;
using testing::count_of;
using testing::series;

std::string render(const model::Chart& chart, std::optional<FrameSize> frame = std::nullopt,
                   std::optional<SheetOffset> offset = std::nullopt) {
  std::string out;
  render_chart(out, chart, frame, offset);
  return out;
}

bool has(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

// Pass four values, one for each category, with NaN for a gap.
model::Chart quarters(std::vector<double> values) {
  return chart_of(KnownChartKind::Line, {"Q1", "Q2", "Q3", "Q4"}, {series(std::move(values))});
}

TEST(LinePlot, DefaultSizeAndPlacement) {
  const std::string text = render(quarters({1, 2, 3, 4}));
  // rfind from position 0 can match only at the start, so the box must open the output.
  EXPECT_EQ(text.rfind("#box(width: 350pt, height: 228pt, fill: none, stroke: 0.75pt + rgb(134, 134, 134))[\n", 0), 0u)
      << text;
  // The plot starts at 30pt and is 320pt wide, so each of the four categories gets 80pt. The first
  // point stands in the middle of its slot, at 30 + 40 = 70pt.
  EXPECT_TRUE(has(text, "#place(top + left, dx: 30pt, dy: 213pt, box(width: 80pt)[#align(center)[#text(size: "
                        "10pt)[Q1]]])"))
      << text;
  // Half the 12.5pt box lies above the top edge, which centres the label on the gridline at 0pt.
  EXPECT_TRUE(has(text, "dx: 0pt, dy: -6.25pt, box(width: 24pt, height: 12.5pt)[#align(right + horizon)")) << text;
  EXPECT_TRUE(has(text, "curve(stroke: 2pt + rgb(68, 114, 196), curve.move((70pt, ")) << text;
  EXPECT_FALSE(has(text, "clip: true"));
  const auto typeset = markup::testing::typeset_text(text);
  ASSERT_TRUE(typeset.ok()) << typeset.error();
}

TEST(LinePlot, GapsBreakTheLineAndMarkersStay) {
  struct Case {
    std::vector<double> values;
    std::size_t curves, markers;
  };
  // A point with a gap on both sides makes no curve but keeps its marker: in the first case 3 and
  // 4 form the only curve, and all three values are marked.
  const Case cases[] = {{{1, std::nan(""), 3, 4}, 1, 3}, {{std::nan(""), 2, std::nan(""), std::nan("")}, 0, 1},
                        {{1, 2, 3, 4}, 1, 4}};
  for (const Case& c : cases) {
    const std::string text = render(quarters(c.values));
    EXPECT_EQ(count_of(text, "curve(stroke:"), c.curves) << text;
    EXPECT_EQ(count_of(text, "polygon(fill:"), c.markers) << text;  // the first series draws diamonds
  }
  const std::string gap = render(quarters({1, std::nan(""), 3, 4}));
  // The line starts again at the third category, 30 + 2.5 * 80 = 230pt.
  EXPECT_TRUE(has(gap, "curve.move((230pt, ")) << gap;
}

TEST(LinePlot, AreasAreFilledDownToZero) {
  model::Chart area = quarters({1, 5, 2, 4});
  area.kind = KnownChartKind::Area;
  // The scale runs from 0 to 6 over 210pt, 35pt a unit: 1 stands at 175pt and 5 at 35pt, written
  // as 34.99999999999999 because the double is not rounded.
  const std::string text = render(area);
  // Through the same points a line takes, then back along the zero line; no markers.
  EXPECT_EQ(count_of(text, "curve(fill: rgb(68, 114, 196), stroke: none, curve.move((70pt, 175pt)), "
                           "curve.line((150pt, 34.99999999999999pt))"),
            1u)
      << text;
  EXPECT_TRUE(has(text, "curve.line((310pt, 210pt)), curve.line((230pt, 210pt)), curve.line((150pt, 210pt)), "
                        "curve.line((70pt, 210pt)), curve.close(mode: \"straight\")"))
      << text;
  EXPECT_FALSE(has(text, "curve(stroke:")) << text;
  EXPECT_FALSE(has(text, "polygon(fill:")) << text;
  const auto typeset = markup::testing::typeset_text(text);
  ASSERT_TRUE(typeset.ok()) << typeset.error();
}

TEST(LinePlot, ValuesPastTheMaximumStandOnTheTopEdge) {
  model::Chart chart = quarters({1, 20, 3, 4});
  // At 21pt a unit, 20 would stand at 210 - 420 = -210pt, far above the plot; it is held at 0pt.
  chart.value_axis_max = 10;
  EXPECT_TRUE(has(render(chart), "curve.line((150pt, 0pt))")) << render(chart);
}

TEST(LinePlot, DeletedValueAxisKeepsTheGridlines) {
  model::Chart chart = quarters({1, 2, 3, 4});
  chart.gridlines = model::chart_line::Unspecified{};
  chart.value_axis_deleted = true;
  const std::string text = render(chart);
  // The plot keeps its left edge at 30pt though the labels and the axis line are gone.
  EXPECT_TRUE(has(text, "#place(top + left, dx: 30pt, dy: 0pt, line(end: (320pt, 0pt)")) << text;
  EXPECT_FALSE(has(text, "align(right + horizon)")) << text;
  EXPECT_FALSE(has(text, "line(end: (0pt, 210pt)")) << text;
}

TEST(LinePlot, CrossTicksReachBothSides) {
  model::Chart chart = quarters({1, 2, 3, 4});
  chart.value_axis_tick_mark = model::TickMark::Cross;
  // Half the tick's length lies on each side of the axis: 30 - 6.34765625 / 2 = 26.826171875.
  EXPECT_TRUE(has(render(chart), "dx: 26.826171875pt, dy: 210pt, line(end: (6.34765625pt, 0pt)")) << render(chart);
}

TEST(LinePlot, SecondaryAxisOnlyWithItsSeries) {
  model::Chart chart = quarters({1, 2, 3, 4});
  chart.secondary_value_axis = model::SecondaryValueAxis{};
  EXPECT_FALSE(has(render(chart), "align(left + horizon)"));
  chart.series.push_back(series({100, 200, 300, 400}));
  chart.series.back().on_secondary_axis = true;
  const std::string text = render(chart);
  EXPECT_TRUE(has(text, "#align(left + horizon)[#text(size: 10pt)[450]]")) << text;
  // The second axis widens the default chart from 350pt to 380pt, which leaves the plot its size.
  EXPECT_TRUE(has(text, "box(width: 380pt, height: 228pt")) << text;
}

TEST(LinePlot, SheetOffsetClipsOnWholePoints) {
  const std::string text = render(quarters({1, 2, 3, 4}), FrameSize{350, 228}, SheetOffset{0.3, 0.4});
  // The offset is taken off the plot's place: 30 - 0.3 = 29.7 and 0 - 0.4 = -0.4. Added to the
  // sheet's own offset, the clip box lands on whole points.
  EXPECT_TRUE(has(text, "#place(top + left, dx: 29.7pt, dy: -0.4pt, box(width: 320pt, height: 210pt, clip: true)"))
      << text;
}

}  // namespace
}  // namespace kestrevane::charts

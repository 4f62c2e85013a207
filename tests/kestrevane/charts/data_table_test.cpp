/*
 * Checks the table of values that stands in for a chart, by looking for exact pieces of its
 * markup. Charts are built in memory and go through render_chart, which falls back to a table when
 * the kind or the values give it nothing to draw, or straight to write_data_table where a plot
 * would be drawn instead. The expected strings are literal, so spaces and line ends count. The
 * last test also typesets the result, which shows that text from a file cannot break the markup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kestrevane/charts/render_chart.h"
#include "tests/kestrevane/charts/chart_fixtures.h"
#include "tests/kestrevane/markup/typeset.h"

namespace kestrevane::charts {
namespace data_table_test {
namespace {

using model::KnownChartKind;
using testing::chart_of;
using testing::series;

std::string render(const model::Chart& chart, std::optional<FrameSize> frame = std::nullopt) {
  std::string out;
  render_chart(out, chart, frame, std::nullopt);
  return out;
}

// A kind without a drawing of its own, as bubbles.
TEST(DataTable, ChartsWithoutADrawingAreTablesOfTheirValues) {
  model::Chart chart =
      chart_of(KnownChartKind::Scatter, {"a", "b", "c"}, {series({1, 2, 3}), series({4, std::nan(""), 6})});
  chart.kind = model::OtherChartKind{"Bubble Chart"};
  // Three columns are the category and two series. Unnamed series are numbered from 1, and the NaN
  // in row b leaves an empty cell, so each row still has three cells.
  EXPECT_EQ(render(chart),
            "#block(stroke: 1pt + rgb(100, 100, 100), radius: 4pt, inset: 10pt, width: 100%)[\n"
            "#align(center)[#text(fill: rgb(100, 100, 100))[_Bubble Chart_]]\n\n"
            "#table(\n  columns: 3,\n  [*Category*], [*Series 1*], [*Series 2*],\n"
            "  [a], [1], [4],\n  [b], [2], [],\n  [c], [3], [6],\n)\n\n]\n");
  EXPECT_NE(render(chart, FrameSize{300, 200}).find("width: 300pt)["), std::string::npos);
}

TEST(DataTable, LineTablesShowTheTrend) {
  // With one category there is no earlier value to compare with, so the cell holds a bare 5.
  const model::Chart single = chart_of(KnownChartKind::Line, {"a"}, {series({5})});
  EXPECT_NE(render(single).find("  [a], [5],\n"), std::string::npos) << render(single);

  // Two categories make a line plot, so the table writer is asked directly.
  const model::Chart chart = chart_of(KnownChartKind::Line, {"a", "b", "c", "d"},
                                      {series({5, 3, std::nan(""), 4}), series({3, 3, 7, 2})});
  std::string text;
  write_data_table(text, chart, std::nullopt);
  EXPECT_NE(text.find("  [a], [5], [3],\n"), std::string::npos) << text;
  // From 5 to 3 falls and from 3 to 3 stays level, so the two cells end in different arrows.
  EXPECT_NE(text.find("  [b], [3 \xE2\x86\x93], [3 \xE2\x86\x92],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  [c], [], [7 \xE2\x86\x91],\n"), std::string::npos) << text;
  // The 4 follows a gap and gets no arrow; it is not compared with the 3 two rows up.
  EXPECT_NE(text.find("  [d], [4], [2 \xE2\x86\x93],\n"), std::string::npos) << text;
}

TEST(DataTable, PieFallbackUsesATotalOfOne) {
  // The values add up to -0.5. Divided by that sum, -0.5 would read 100%; divided by one it reads
  // -50.0%.
  const model::Chart chart = chart_of(KnownChartKind::Pie, {"zero", "minus"}, {series({0, -0.5})});
  const std::string text = render(chart);
  EXPECT_NE(text.find("[0], [0.0%],"), std::string::npos) << text;
  EXPECT_NE(text.find("[-0.5], [-50.0%],"), std::string::npos) << text;
}

TEST(DataTable, BarListsScaleToTheLargestValue) {
  // The scale is shared by both series: 8 is the largest, so 4 takes 50%. A negative value gets a
  // width of 0% but keeps its label.
  const model::Chart chart = chart_of(KnownChartKind::Bar, {"x", "y"}, {series({4, -2}), series({8})});
  std::string direct;
  write_data_table(direct, chart, std::nullopt);
  EXPECT_NE(direct.find("#box(width: 50%, height: 14pt, fill: rgb(66, 133, 244)"), std::string::npos) << direct;
  EXPECT_NE(direct.find("#box(width: 100%, height: 14pt, fill: rgb(219, 68, 55)"), std::string::npos) << direct;
  EXPECT_NE(direct.find("#box(width: 0%, height: 14pt, fill: rgb(66, 133, 244), radius: 2pt)[#text(size: 8pt, "
                        "fill: white)[ -2]]"),
            std::string::npos)
      << direct;
  EXPECT_NE(direct.find("#text(size: 10pt)[Series 2] \n"), std::string::npos) << direct;
}

TEST(DataTable, FileTextIsEscapedAndCompiles) {
  model::Chart chart =
      chart_of(KnownChartKind::Scatter, {"#x", "[y"}, {series({1, 2}, "*bold "), series({3, 4}, " lead")});
  chart.kind = model::OtherChartKind{"Foo_bar Chart"};
  chart.title = "Title #1 [draft]";
  const std::string text = render(chart);
  EXPECT_NE(text.find("[_Foo\\_bar Chart_]"), std::string::npos) << text;
  const auto typeset = markup::testing::typeset_text(text);
  // An ASSERT, as the lines after it read the typeset text, which exists only on success.
  ASSERT_TRUE(typeset.ok()) << typeset.error() << "\n" << text;
  EXPECT_NE(typeset->find("Foo_bar"), std::string::npos) << *typeset;
  for (const char* word : {"Title", "#1", "[draft]", "#x", "[y", "*bold"}) {
    EXPECT_NE(typeset->find(word), std::string::npos) << word << " in " << *typeset;
  }
}

}  // namespace
}  // namespace data_table_test
}  // namespace kestrevane::charts

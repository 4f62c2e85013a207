/*
 * Pins the values that freshly made model records start with. The first test covers fields that
 * need a "not set" state, the others cover defaults with a real meaning, such as cell spans, page
 * size and chart settings. Changing a default in the model changes what a record says when nothing
 * has filled that field.
 */
#include <gtest/gtest.h>

#include <variant>

#include "kestrevane/model/block.h"
#include "kestrevane/model/chart.h"
#include "kestrevane/model/document.h"
#include "kestrevane/model/page.h"

namespace kestrevane::model {
namespace {

// A new record must read as "not given" wherever the writers tell "not set"
// apart from a value: a zero there would mean "left", "superscript" or "off".
TEST(ModelDefaults, NotSetCodesStartNotSet) {
  const TextStyle text;
  EXPECT_EQ(text.bold, TriState::NotSet);
  EXPECT_EQ(text.small_caps, TriState::NotSet);
  EXPECT_EQ(text.vertical_align, VerticalAlign::NotSet);

  const ParagraphStyle paragraph;
  // 255 is the "not set" mark for these numeric codes, as 0 is already a real alignment.
  EXPECT_EQ(paragraph.alignment, 255);
  EXPECT_EQ(paragraph.marker_suffix, 255);
  EXPECT_EQ(paragraph.right_to_left, TriState::NotSet);
  EXPECT_EQ(paragraph.tri_state, TriState::NotSet);

  const Table table;
  EXPECT_EQ(table.cell_vertical_alignment, 255);
  EXPECT_EQ(table.tri_state, TriState::NotSet);

  const TableCell cell;
  EXPECT_EQ(cell.vertical_alignment, 255);
  EXPECT_EQ(cell.cell_extent.code, 2);

  const FloatingTextBox box;
  EXPECT_EQ(box.vertical_alignment, 255);
  EXPECT_EQ(box.horizontal_alignment, 255);

  const Image image;
  EXPECT_EQ(image.alignment, 255);
  EXPECT_EQ(image.corner_shape, CornerShape::None);

  EXPECT_EQ(PageBorders{}.display, TriState::NotSet);
  EXPECT_EQ(Document{}.simple_cjk_linebreaks, TriState::NotSet);
}

TEST(ModelDefaults, ANewCellIsAPlainCellNotACoveredOne) {
  const TableCell cell;
  EXPECT_EQ(cell.colspan, 1u);
  EXPECT_EQ(cell.rowspan, 1u);
}

TEST(ModelDefaults, ASectionIsOneColumnOfA4) {
  const FlowPage section;
  // A4 is 210 by 297 mm; at 72 points to the inch, 210 / 25.4 * 72 gives 595.28 and 297 / 25.4 *
  // 72 gives 841.89.
  EXPECT_DOUBLE_EQ(section.width, 595.28);
  EXPECT_DOUBLE_EQ(section.height, 841.89);
  EXPECT_TRUE(std::holds_alternative<column_layout::Single>(section.columns));
  EXPECT_EQ(section.column_count, 1u);
}

TEST(ModelDefaults, ChartHoldsWhatAChartPartThatSaysNothingGives) {
  const Chart chart;
  EXPECT_EQ(chart.legend_position, LegendPosition::Right);
  EXPECT_EQ(chart.grouping, ChartGrouping::Standard);
  EXPECT_DOUBLE_EQ(chart.gap_width, 150.0);
  EXPECT_DOUBLE_EQ(chart.overlap, 0.0);
  EXPECT_EQ(chart.category_axis_tick_mark, TickMark::Out);
  EXPECT_EQ(chart.value_axis_tick_mark, TickMark::Out);
  // The two line defaults differ on purpose: gridlines start as absent, while the axis line starts
  // as unspecified, which is a separate state from having no line.
  EXPECT_TRUE(std::holds_alternative<chart_line::NoLine>(chart.gridlines));
  EXPECT_TRUE(std::holds_alternative<chart_line::Unspecified>(chart.value_axis_line));
  EXPECT_EQ(chart.source_profile, 3);

  const ChartDataLabels labels = default_chart_data_labels();
  EXPECT_EQ(labels.separator, "; ");
  EXPECT_EQ(labels.position, DataLabelPosition::Center);
  // The position reads Center although none was given, so code that must know whether a position
  // was stated has to look at this flag.
  EXPECT_FALSE(labels.position_given);
  // A new series must start with the same labels as default_chart_data_labels returns, so the two
  // have to change together.
  EXPECT_EQ(ChartSeries{}.data_labels, labels);
}

}  // namespace
}  // namespace kestrevane::model

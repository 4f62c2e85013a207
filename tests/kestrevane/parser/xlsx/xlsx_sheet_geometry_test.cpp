/*
 * Checks row heights, drawing placement and chart bands against figures worked out by hand,
 * without opening a workbook. Each test builds a small Worksheet in memory, hands it to the
 * geometry functions with a default font or a SheetLayout, and compares points or printer dots.
 * Row height comes first because the rest leans on it: anchors turn column and row positions into
 * points by summing widths and heights, so the 14.52 pt default row proved in the first test
 * returns in the anchor tests. Tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>
#include <memory>

#include "kestrevane/parser/xlsx/xlsx_anchor.h"
#include "kestrevane/parser/xlsx/xlsx_row_height.h"

namespace kestrevane::parser {
namespace {

// Extra points keyed by 1-based row number; with the map empty, no row gains height for its
// borders.
const std::map<std::uint32_t, std::uint8_t> kNoAllowance;

SheetDefaultFont calibri11() { return {.name = "Calibri", .size = 11}; }

// Takes the row before the column, as the keys of Worksheet::cells do. The caller repeats both in
// the key, so the two must agree. Alignment stays unset unless wrap is true.
xlsx::workbook::XlsxCell cell(std::uint32_t row, std::uint32_t column, std::string text, xlsx::workbook::XlsxFont font,
                              bool wrap = false) {
  xlsx::workbook::XlsxCell c{.column = column, .row = row, .kind = xlsx::workbook::XlsxValueKind::Text, .text = std::move(text)};
  xlsx::workbook::XlsxCellStyle style{.font = std::move(font)};
  if (wrap) style.alignment = xlsx::workbook::XlsxAlignment{true};
  c.style = xlsx::workbook::SharedCellStyle(std::make_shared<const xlsx::workbook::XlsxCellStyle>(std::move(style)));
  return c;
}

TEST(RowHeight, Table) {
  const SheetDefaultFont calibri = calibri11();
  const SheetDefaultFont arial12{.name = "Arial", .size = 12};
  // Names its face through the theme's minor slot, so the same Calibri 11 has to give the same
  // height by either route.
  const SheetDefaultFont themed{.name = "Calibri", .minor_typeface = "Calibri", .size = 11,
                                .scheme = ThemeSlot::Minor};
  xlsx::workbook::Worksheet plain;
  xlsx::workbook::Worksheet custom_format;
  custom_format.format = {.default_row_height = 20, .custom_height = true};
  xlsx::workbook::Worksheet custom_no_default;
  // The flag is set with no height beside it, so there is nothing to apply and the font's 121 dots
  // must come back.
  custom_no_default.format.custom_height = true;
  xlsx::workbook::Worksheet custom_row;
  custom_row.rows[1] = {.ht = 30, .custom_height = true};
  xlsx::workbook::Worksheet wrapped;
  wrapped.cells[{1, 1}] = cell(1, 1, "x", xlsx::workbook::XlsxFont{.size = 11, .name = "Calibri"}, true);
  xlsx::workbook::Worksheet wrapped_merged = wrapped;
  // Differs from wrapped by the merge alone: the same wrapped cell lifts a row to 129 dots by
  // itself but leaves it at 121 inside a merge.
  wrapped_merged.merged.push_back({.first_column = 1, .first_row = 1, .last_column = 2});
  xlsx::workbook::Worksheet big_arial;
  big_arial.cells[{1, 3}] = cell(1, 3, "v", xlsx::workbook::XlsxFont{.size = 14, .name = "Arial"});
  xlsx::workbook::Worksheet big_unknown;
  // Same size as the Arial cell above, but with no known height for the face the cell cannot raise
  // the row, which stays at 121 dots where Arial gives 145.
  big_unknown.cells[{1, 3}] = cell(1, 3, "v", xlsx::workbook::XlsxFont{.size = 14, .name = "Nowhere Sans"});

  // Printed in dots of 600 to the inch, as Excel prints them: a 15 pt row is 121 dots
  // (14.52 pt), a 20 pt one 161, 16 pt 129, 18 pt 145, 30 pt 242.
  const struct {
    const char* name;
    const xlsx::workbook::Worksheet* sheet;
    const SheetDefaultFont* font;
    double dots;
  } cases[] = {
      {"calibri 11 default", &plain, &calibri, 121},
      {"calibri 11 through the theme", &plain, &themed, 121},
      {"custom sheet format", &custom_format, &calibri, 161},
      {"custom format, no default", &custom_no_default, &calibri, 121},
      {"custom row", &custom_row, &calibri, 242},
      {"custom row, theme typeface", &custom_row, &themed, 242},
      {"wrapped cell", &wrapped, &calibri, 129},
      {"wrapped cell in merge", &wrapped_merged, &calibri, 121},
      {"larger arial cell", &big_arial, &calibri, 145},
      {"larger unknown family", &big_unknown, &calibri, 121},
      {"arial 12 default", &plain, &arial12, 121},
      {"no default font", &plain, nullptr, 121},
  };
  for (const auto& c : cases) {
    // Multiplying points by 600 / 72 gives dots, so 14.52 pt becomes 121. The expected values are
    // whole numbers, which makes a rounding slip show up as a full dot.
    EXPECT_NEAR(xlsx::xlsx_row_height(*c.sheet, 1, c.font, kNoAllowance, false) * 600 / 72, c.dots, 1e-6) << c.name;
  }
  // A stored height already holds its borders; an estimated one gets them added.
  EXPECT_NEAR(xlsx::xlsx_row_height(custom_row, 1, &themed, {{1, 2}}, false) * 600 / 72, 242, 1e-6);
  // The 2 pt go on after the height is rounded to dots: 14.52 + 2 = 16.52 pt, which is no whole
  // number of dots.
  EXPECT_NEAR(xlsx::xlsx_row_height(plain, 1, &calibri, {{1, 2}}, false), 14.52 + 2, 1e-6);
  // Stored without customHeight, a height is still the one Excel prints.
  xlsx::workbook::Worksheet fitted;
  fitted.rows[1] = {.ht = 22.5};
  fitted.rows[2] = {.ht = 22.35};
  // 21.72 pt is 181 dots and 21.6 pt is 180, so stored heights 0.15 pt apart land on neighbouring
  // dots.
  EXPECT_NEAR(xlsx::xlsx_row_height(fitted, 1, &calibri, kNoAllowance, true), 21.72, 1e-6);
  EXPECT_NEAR(xlsx::xlsx_row_height(fitted, 2, &calibri, kNoAllowance, true), 21.6, 1e-6);
  // A sheet's defaultRowHeight without customHeight does not decide: the font does.
  xlsx::workbook::Worksheet odd_default;
  odd_default.format.default_row_height = 14.35;
  EXPECT_NEAR(xlsx::xlsx_row_height(odd_default, 1, &calibri, kNoAllowance, true), 14.52, 1e-6);
  // A face the table does not know keeps the sheet's own figure, in whole points: 14 pt,
  // 112 dots.
  const SheetDefaultFont narrow{.name = "Aptos Narrow", .minor_typeface = "Aptos Narrow", .size = 12,
                                .scheme = ThemeSlot::Minor};
  EXPECT_NEAR(xlsx::xlsx_row_height(odd_default, 1, &narrow, kNoAllowance, true) * 600 / 72, 112, 1e-6);
  // Excel for Mac prints the screen's rows in the nearest whole dots at 300 to the inch, its
  // stored heights too, and no more under a thick border: 30 pt as 125 dots, 16 pt as 67
  // (16.08 pt), 15 pt as 63 (15.12 pt), as its PDFs show.
  SheetDefaultFont mac = calibri;
  mac.mac_print = true;
  EXPECT_NEAR(xlsx::xlsx_row_height(custom_row, 1, &mac, kNoAllowance, false), 30, 1e-9);
  xlsx::workbook::Worksheet mac_rows;
  mac_rows.format.default_row_height = 15;
  mac_rows.rows[1] = {.ht = 16, .thick_bottom = true};
  EXPECT_NEAR(xlsx::xlsx_row_height(mac_rows, 1, &mac, kNoAllowance, false), 16.08, 1e-9);
  // Row 2 has no record, so it takes the sheet's default of 15 pt even without customHeight, and
  // its allowance of 1 pt is left out. The same inputs without mac_print would follow the font and
  // add the allowance.
  EXPECT_NEAR(xlsx::xlsx_row_height(mac_rows, 2, &mac, {{2, 1}}, false), 15.12, 1e-9);
  EXPECT_TRUE(xlsx::is_calibri_or_aptos("Calibri Light"));
  EXPECT_TRUE(xlsx::is_calibri_or_aptos("APTOS Narrow"));
  EXPECT_FALSE(xlsx::is_calibri_or_aptos("Arial"));
  // A face name beyond ASCII is looked up by its UTF-8 bytes. The next checks show that letter
  // case does not matter, that a size a hair off 11 still matches, and that a size without an
  // entry gives nullopt, not a guess.
  EXPECT_EQ(xlsx::font_row_height("\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95", 11), 17);
  EXPECT_EQ(xlsx::font_row_height("arial", 11.005), 14);
  EXPECT_EQ(xlsx::font_row_height("arial", 19), std::nullopt);
}

// Columns 48 pt wide make expected positions easy to work out: two columns are 96 pt.
xlsx::SheetLayout layout48() {
  return xlsx::SheetLayout{.default_column_width = 48, .default_font = calibri11()};
}

TEST(Anchors, TwoCellOneCellAndExtent) {
  const xlsx::workbook::Worksheet sheet;
  const xlsx::SheetLayout layout = layout48();
  // Anchor positions are zero-based and run column, row, column offset, row offset, the reverse of
  // the cell keys. Offsets are in EMU, 12700 to the point, so the width is 2 * 48 + 1 = 97 and the
  // height is one row.
  xlsx::DrawingAnchor two{.kind = xlsx::AnchorKind::TwoCell, .from = {0, 0, 0, 0}, .to = {2, 1, 12700, 0}};
  two.picture = {1, 2, 3};
  const model::SheetPicture picture = xlsx::xlsx_anchor_placement(two, sheet, layout);
  EXPECT_EQ(picture.x, 0);
  EXPECT_EQ(picture.y, 0);
  EXPECT_EQ(picture.image.width, 97);
  EXPECT_NEAR(picture.image.height.value_or(0), 14.52, 1e-6);
  EXPECT_EQ(picture.image.data, (std::vector<std::uint8_t>{1, 2, 3}));
  // Zero-based row 0 of the anchor is reported as row 1.
  EXPECT_EQ(picture.anchor_row, 1u);

  // With neither an end cell nor an extent the size falls back to 100 by 100. The position still
  // comes from the start cell: x is 48 + 127000 / 12700 = 58, and y is two rows down.
  const xlsx::DrawingAnchor one{.kind = xlsx::AnchorKind::Other, .from = {1, 2, 127000, 0}};
  const model::SheetPicture placed = xlsx::xlsx_anchor_placement(one, sheet, layout);
  EXPECT_EQ(placed.image.width, 100);
  EXPECT_EQ(placed.image.height, 100);
  EXPECT_EQ(placed.x, 58);
  EXPECT_NEAR(placed.y, 2 * 14.52, 1e-6);
  EXPECT_EQ(placed.anchor_row, 3u);

  // An extent of zero counts as given, so it is raised to the minimum of 1 and does not take the
  // fallback of 100.
  const xlsx::DrawingAnchor zero{.kind = xlsx::AnchorKind::Other, .extent = xlsx::AnchorExtent{0, 0}};
  EXPECT_EQ(xlsx::xlsx_anchor_placement(zero, sheet, layout).image.width, 1);
}

TEST(Anchors, SumsUseRecordedRowsAndClampToTheSheet) {
  xlsx::workbook::Worksheet sheet;
  sheet.rows[3] = {.ht = 40, .custom_height = true};
  xlsx::SheetLayout layout = layout48();
  layout.row_border_allowance[5] = 1;
  // Widths are listed from first_column on, so column 2 is 10 and column 3 is 20; columns outside
  // that span use the default of 48.
  layout.column_widths = {10, 20};
  layout.first_column = 2;
  layout.last_column = 3;
  // Rows 1 ... 6: five default rows of 14.52 as printed, row 3 at its own 40 (322 dots),
  // row 5 one more.
  const double row3 = 322 * 72 / 600.0;
  // Start is included and end is not, both zero-based, so 0 to 6 covers rows 1 to 6 and 6 to 6 is
  // empty.
  EXPECT_NEAR(xlsx::sum_row_heights(sheet, layout, 0, 6), 14.52 * 5 + row3 + 1, 1e-6);
  EXPECT_EQ(xlsx::sum_row_heights(sheet, layout, 6, 6), 0);
  // The end is cut to the sheet's last row, which also keeps the sum from running over four
  // billion rows. The tolerance is looser because rounding errors grow over so long a sum.
  EXPECT_NEAR(xlsx::sum_row_heights(sheet, layout, 0, 4294967295u), 14.52 * (xlsx::kSheetMaxRows - 1) + row3 + 1, 1e-3);
  // Columns 1 ... 4 (0-based 0 ... 3): default, 10, 20, default.
  EXPECT_EQ(xlsx::sum_layout_column_widths(layout, 0, 4), 48 + 10 + 20 + 48);
  EXPECT_EQ(xlsx::sum_layout_column_widths(layout, 0, 4294967295u), 10 + 20 + 48.0 * (xlsx::kSheetMaxColumns - 2));

  // Both corners lie past the sheet at the same place, so the width is zero before the minimum of
  // 1 applies. The row number stays at the largest 32-bit value, since adding one would wrap it to
  // 0.
  const xlsx::DrawingAnchor far{.kind = xlsx::AnchorKind::TwoCell,
                          .from = {4294967295u, 4294967295u, 0, 0},
                          .to = {4294967295u, 4294967295u, 0, 0}};
  const model::SheetPicture picture = xlsx::xlsx_anchor_placement(far, sheet, layout);
  EXPECT_EQ(picture.image.width, 1);
  EXPECT_EQ(picture.anchor_row, 4294967295u);
}

TEST(Anchors, ConnectorLines) {
  const xlsx::workbook::Worksheet sheet;
  const xlsx::SheetLayout layout = layout48();
  xlsx::DrawingAnchor line{.kind = xlsx::AnchorKind::TwoCell, .from = {0, 0, 0, 0}, .to = {2, 0, 0, 0}};
  line.stroke = model::LineStyle{.width = 2};
  auto shape = xlsx::xlsx_line_from_anchor(line, sheet, layout);
  EXPECT_EQ(shape.width, 96);
  // A level line keeps its height of 0; the minimum of 1 that pictures get would tilt it.
  EXPECT_EQ(shape.height, 0);
  auto geometry = std::get<model::shape_geometry::Line>(shape.shape.geometry);
  EXPECT_EQ(geometry.x1, 0);
  EXPECT_EQ(geometry.x2, 96);
  EXPECT_EQ(shape.shape.outline, line.stroke);
  // Flipping swaps the two x ends inside the same 96 pt box and leaves y alone.
  line.flip_horizontal = true;
  geometry = std::get<model::shape_geometry::Line>(xlsx::xlsx_line_from_anchor(line, sheet, layout).shape.geometry);
  EXPECT_EQ(geometry.x1, 96);
  EXPECT_EQ(geometry.x2, 0);
  EXPECT_EQ(geometry.y1, 0);
}

TEST(Bands, ChartsInBandsOfWidth400) {
  model::SheetChart at500;
  at500.x = 500;
  at500.width = 300;
  model::SheetChart at300 = at500;
  at300.x = 300;
  model::SheetChart unplaced;
  unplaced.placement = model::SheetChartPlacement::Unplaced;
  const std::vector<model::SheetChart> charts = {at500, at300, unplaced};

  // The band covers 0 to 400. The chart at 300 runs to 600 and is clipped, the one at 500 starts
  // beyond the band and is left out, and the unplaced chart comes along because the flag is true.
  const auto first = xlsx::collect_band_charts(charts, true, 0, 0, 400);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].x, 300);
  EXPECT_EQ(first[0].placement, model::SheetChartPlacement::PlacedClipped);
  EXPECT_EQ(first[1].placement, model::SheetChartPlacement::Unplaced);

  // Positions become relative to the band's start: 500 - 400 = 100 and 300 - 400 = -100, the
  // negative one being the rest of the chart cut by the first band. Charts keep their input order,
  // and with the flag false the unplaced one is not repeated.
  const auto second = xlsx::collect_band_charts(charts, false, 400, 0, 400);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].x, 100);
  EXPECT_EQ(second[1].x, -100);
  EXPECT_EQ(second[1].clip_width, 400);
}

TEST(Anchors, ChartRecordsAndPages) {
  const xlsx::workbook::Worksheet sheet;
  const xlsx::SheetLayout layout = layout48();
  // An anchor of kind None gives no position, so the record carries a marker row in place of a
  // real one. A chart with an anchor but no extent takes the same fallback of 100 as a picture.
  const auto unplaced = xlsx::sheet_chart_record({}, xlsx::DrawingAnchor{.kind = xlsx::AnchorKind::None}, sheet,
                                                 layout);
  EXPECT_EQ(unplaced.placement, model::SheetChartPlacement::Unplaced);
  EXPECT_EQ(unplaced.anchor_row, xlsx::kUnplacedAnchorRow);
  const auto placed = xlsx::sheet_chart_record({}, xlsx::DrawingAnchor{.kind = xlsx::AnchorKind::Other}, sheet, layout);
  EXPECT_EQ(placed.width, 100);
  EXPECT_EQ(placed.scale, 1.0);
}

}  // namespace
}  // namespace kestrevane::parser

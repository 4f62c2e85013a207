/*
 * Checks how stored cell formatting turns into what the model draws: border lines, fill colours,
 * text direction and digit shapes. Borders and fills take their colours through the same theme
 * scheme, and a style that paints nothing must give an empty optional instead of an invisible line
 * or fill. For merged ranges, cells are scanned in the order given until one has the wanted side.
 * The expected numbers pin rounding and fallbacks, so a change in blending shows up here.
 */
#include "kestrevane/parser/xlsx/xlsx_cell_format.h"

#include <memory>

#include <gtest/gtest.h>

namespace kestrevane::parser {
namespace {

using model::DashStyle;
using model::Rgb;

// Theme index 4 is 4472C4, which is the 68, 114, 196 expected in the tests below.
const xlsx::workbook::WorkbookColorScheme kScheme = {"FFFFFF", "000000", "E7E6E6", "44546A", "4472C4", "ED7D31",
                                     "A5A5A5", "FFC000", "5B9BD5", "70AD47", "0563C1", "954F72"};

TEST(XlsxBorders, Sides) {
  const auto medium = xlsx::convert_xlsx_border_side({"medium", xlsx::workbook::SpreadsheetColor{.theme = 4}},
                                                     &kScheme);
  EXPECT_EQ(medium, (model::LineStyle{.width = 2, .color = {68, 114, 196}, .dash = DashStyle::Solid}));
  // Without a colour the line keeps the default colour of LineStyle.
  EXPECT_EQ(xlsx::convert_xlsx_border_side({"hair", std::nullopt}, &kScheme),
            (model::LineStyle{.width = 1, .dash = DashStyle::Dot}));
  // Theme 40 is outside the twelve slots and there is no rgb to fall back on. The line must still
  // be drawn, in the default colour, since its style is valid.
  EXPECT_EQ(xlsx::convert_xlsx_border_side({"slantDashDot", xlsx::workbook::SpreadsheetColor{.theme = 40}}, &kScheme),
            (model::LineStyle{.width = 2, .dash = DashStyle::DashDot}));
  EXPECT_EQ(xlsx::convert_xlsx_border_side({std::nullopt, std::nullopt}, &kScheme), std::nullopt);
  EXPECT_EQ(xlsx::convert_xlsx_border_side({"none", std::nullopt}, &kScheme), std::nullopt);

  // A side set to "none" and a diagonal do not make a cell bordered: the result is empty, not a
  // set of borders with no sides.
  xlsx::workbook::XlsxBorder diagonal_only;
  diagonal_only.top = xlsx::workbook::XlsxBorderSide{"none", std::nullopt};
  diagonal_only.diagonal = xlsx::workbook::XlsxBorderSide{"thin", std::nullopt};
  EXPECT_EQ(xlsx::convert_xlsx_cell_borders(diagonal_only, &kScheme), std::nullopt);
  EXPECT_EQ(xlsx::convert_xlsx_cell_borders(std::nullopt, &kScheme), std::nullopt);
}

TEST(XlsxBorders, MergedRangeTakesTheFirstVisibleSide) {
  xlsx::workbook::XlsxCellMap cells;
  xlsx::workbook::XlsxCell first{.column = 1, .row = 1};
  first.style = xlsx::workbook::SharedCellStyle(std::make_shared<const xlsx::workbook::XlsxCellStyle>(xlsx::workbook::XlsxCellStyle{
      .border = xlsx::workbook::XlsxBorder{.left = xlsx::workbook::XlsxBorderSide{"thin", std::nullopt}}}));
  xlsx::workbook::XlsxCell second{.column = 2, .row = 1};
  second.style = xlsx::workbook::SharedCellStyle(std::make_shared<const xlsx::workbook::XlsxCellStyle>(xlsx::workbook::XlsxCellStyle{
      .border = xlsx::workbook::XlsxBorder{.top = xlsx::workbook::XlsxBorderSide{"thick", std::nullopt}}}));
  // Keys are row first, then column, so {1, 2} is the cell in column 2 of row 1.
  cells[{1, 1}] = first;
  cells[{1, 2}] = second;
  // {1, 3} has no entry in the map; the search must cope with cells of a merged range that were
  // never stored.
  const std::vector<xlsx::workbook::CellKey> top_row = {{1, 1}, {1, 2}, {1, 3}};
  // The first cell has a style but only a left border, so the search has to go past it to the
  // thick top of the second, which is 3 wide.
  const auto top = xlsx::find_adjacent_cell_border(top_row, cells, nullptr,
                                             [](const model::CellBorders& b) -> const auto& { return b.top; });
  ASSERT_TRUE(top);
  EXPECT_EQ(top->width, 3);
  const auto bottom = xlsx::find_adjacent_cell_border(top_row, cells, nullptr,
                                                [](const model::CellBorders& b) -> const auto& { return b.bottom; });
  EXPECT_FALSE(bottom);
}

TEST(XlsxFill, PatternsBlendOverTheBackground) {
  const auto fill = [](const char* pattern, std::optional<xlsx::workbook::SpreadsheetColor> fg,
                       std::optional<xlsx::workbook::SpreadsheetColor> bg = std::nullopt) {
    return std::optional<xlsx::workbook::XlsxFill>(xlsx::workbook::XlsxFill{xlsx::workbook::XlsxPatternFill{pattern, fg, bg}});
  };
  const xlsx::workbook::SpreadsheetColor red{.rgb = "FFFF0000"};
  // gray125 covers one eighth with the foreground. Over the white used when no background is
  // given, green and blue become 255 * 0.875 = 223.1, so 223.
  EXPECT_EQ(xlsx::resolve_xlsx_fill_color(fill("gray125", red), &kScheme), (Rgb{255, 223, 223}));
  // A colour that is present but unreadable fills with black, whereas a solid pattern with no
  // foreground at all, further down, gives no fill.
  EXPECT_EQ(xlsx::resolve_xlsx_fill_color(fill("solid", xlsx::workbook::SpreadsheetColor{.rgb = "junk"}), &kScheme),
            (Rgb{0, 0, 0}));
  EXPECT_EQ(xlsx::resolve_xlsx_fill_color(fill("solid", xlsx::workbook::SpreadsheetColor{.theme = 4}), &kScheme),
            (Rgb{68, 114, 196}));
  // Three quarters red over blue: 255 * 0.75 = 191.25 gives 191 and 255 * 0.25 = 63.75 gives 64,
  // so results are rounded, not cut off.
  EXPECT_EQ(xlsx::resolve_xlsx_fill_color(fill("darkGray", red, xlsx::workbook::SpreadsheetColor{.rgb = "FF0000FF"}),
                                          &kScheme),
            (Rgb{191, 0, 64}));
  EXPECT_EQ(xlsx::resolve_xlsx_fill_color(fill("none", red), &kScheme), std::nullopt);
  EXPECT_EQ(xlsx::resolve_xlsx_fill_color(fill("solid", std::nullopt), &kScheme), std::nullopt);
  EXPECT_EQ(xlsx::resolve_xlsx_fill_color(xlsx::workbook::XlsxFill{}, &kScheme), std::nullopt);
  // Coverage is the foreground's share of the area, here 7/16. An unknown pattern name has none.
  EXPECT_EQ(xlsx::pattern_fill_coverage("lightGrid"), 0.4375);
  EXPECT_EQ(xlsx::pattern_fill_coverage("unknown"), 0.0);
}

TEST(XlsxCellFormat, DirectionAndDigits) {
  // The classes are 1 for right-to-left letters, 0 for left-to-right ones, and 2 for characters
  // such as digits and spaces that settle no direction.
  EXPECT_EQ(xlsx::char_direction_class(U'\u05D0'), 1);
  EXPECT_EQ(xlsx::char_direction_class(U'\u00E9'), 0);
  EXPECT_EQ(xlsx::char_direction_class(U'x'), 0);
  EXPECT_EQ(xlsx::char_direction_class(U'7'), 2);
  EXPECT_EQ(xlsx::char_direction_class(U' '), 2);
  EXPECT_EQ(xlsx::char_direction_class(U'\uFEFC'), 1);
  // The separators change along with the digits: the point becomes U+066B and the comma U+066C.
  // Other characters pass through untouched.
  EXPECT_EQ(xlsx::to_arabic_indic_digits("123.4"), "\u0661\u0662\u0663\u066B\u0664");
  EXPECT_EQ(xlsx::to_arabic_indic_digits("1,0 ab"), "\u0661\u066C\u0660 ab");
}

}  // namespace
}  // namespace kestrevane::parser

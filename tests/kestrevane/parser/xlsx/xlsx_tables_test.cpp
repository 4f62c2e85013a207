/*
 * Checks the helpers behind styled tables: parsing cell references, resolving built-in style names
 * against a theme's accent colours, tinting a colour, and turning a table part into a region with
 * its row counts and fills. The region test combines them, passing the parsed part and the colours
 * on to sheet_table_region.
 */
#include "kestrevane/parser/xlsx/xlsx_tables.h"

#include <gtest/gtest.h>

namespace kestrevane::parser {
namespace {

using model::Rgb;

TEST(XlsxTables, CellReferences) {
  // The column comes first and counts from 1, so AA, following Z at 26, is 27.
  EXPECT_EQ(xlsx::parse_cell_reference("B12"), (xlsx::CellReference{2, 12}));
  EXPECT_EQ(xlsx::parse_cell_reference("AA1"), (xlsx::CellReference{27, 1}));
  for (const char* bad : {"b12", "$B$12", "B", "12", "B-1", "B1x"}) EXPECT_FALSE(xlsx::parse_cell_reference(bad)) << bad;
}

TEST(XlsxTables, BuiltinStyles) {
  xlsx::TableStyleColors colors;
  // The accents differ in red, from 40 to 240, so a style that picked the wrong one would show.
  for (std::uint8_t i = 1; i <= 6; ++i) colors.accents.push_back(Rgb{static_cast<std::uint8_t>(i * 40), 0, 0});
  const auto medium2 = xlsx::parse_builtin_table_style_name("TableStyleMedium2", colors);
  ASSERT_TRUE(medium2);
  EXPECT_EQ(medium2->header_colors->first, colors.accents[0]);
  EXPECT_TRUE(xlsx::parse_builtin_table_style_name("TableStyleMedium9", colors)->totals_fill);
  EXPECT_FALSE(xlsx::parse_builtin_table_style_name("TableStyleMedium10", colors)->totals_fill);
  EXPECT_TRUE(xlsx::parse_builtin_table_style_name("TableStyleLight+1", colors));
  for (const char* none : {"TableStyleLight8", "TableStyleDark1", "TableStyleMedium0", "TableStyleMedium29"}) {
    EXPECT_FALSE(xlsx::parse_builtin_table_style_name(none, colors)) << none;
  }
  EXPECT_FALSE(xlsx::parse_builtin_table_style_name(std::nullopt, colors));
  // With five accents left, Medium7 has no colour to draw on and must fail instead of reading past
  // the end.
  colors.accents.pop_back();
  EXPECT_FALSE(xlsx::parse_builtin_table_style_name("TableStyleMedium7", colors));
}

TEST(XlsxTables, LuminanceTint) {
  const Rgb blue{68, 114, 196};
  EXPECT_EQ(xlsx::apply_luminance_tint(blue, -1.0), (Rgb{0, 0, 0}));
  EXPECT_EQ(xlsx::apply_luminance_tint(blue, 1.0), (Rgb{255, 255, 255}));
  // A zero tint may still move a channel by up to 2, which leaves room for rounding in the
  // conversion.
  const Rgb same = xlsx::apply_luminance_tint(blue, 0.0);
  EXPECT_NEAR(same.r, blue.r, 2);
  EXPECT_NEAR(same.b, blue.b, 2);
}

TEST(XlsxTables, Regions) {
  xlsx::TableStyleColors colors;
  colors.accents = {Rgb{68, 114, 196}, Rgb{237, 125, 49}};
  const auto table = xlsx::read_table_part(
      R"(<table ref="B2:E10" totalsRowCount="1"><tableStyleInfo name="TableStyleMedium9" showRowStripes="1"/></table>)");
  const auto region = xlsx::sheet_table_region(table, colors);
  ASSERT_TRUE(region);
  // The reference starts at row 2, which is the header, so data begins at row 3.
  EXPECT_EQ(region->first_data_row, 3u);
  EXPECT_EQ(region->totals_rows, 1u);
  EXPECT_TRUE(region->stripe_fill);
  EXPECT_TRUE(region->totals_fill);
  const auto header_only = xlsx::sheet_table_region(
      xlsx::read_table_part(R"(<table ref="B2:E2" totalsRowCount="1"><tableStyleInfo name="TableStyleMedium9"/></table>)"), colors);
  ASSERT_TRUE(header_only);
  // The range is one row high and the header takes it, so the declared totals row is dropped and
  // there is no body to fill.
  EXPECT_EQ(header_only->totals_rows, 0u);
  EXPECT_FALSE(header_only->body_fill);
  EXPECT_FALSE(xlsx::sheet_table_region(xlsx::read_table_part(R"(<table ref="B2"><tableStyleInfo name="TableStyleMedium9"/></table>)"), colors));
}

}  // namespace
}  // namespace kestrevane::parser

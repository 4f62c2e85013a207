#include <gtest/gtest.h>

#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"
#include "kestrevane/parser/xlsx/xlsx_thick_rows.h"
#include "xlsx_fixture.h"

namespace kestrevane::parser::xlsx {
namespace {

TEST(XlsxThickRows, CountsTheBordersAtEachRowsTopEdge) {
  const ThickBorderRows counts = read_thick_border_rows(
      R"(<worksheet><sheetData>)"
      R"(<row r="2" thickBot="1"/>)"                          // gives row 3 one
      R"(<row r="3" thickTop="true"/>)"                       // and its own: two
      R"(<row r="5" thickTop="1" thickBot="1" customHeight="1"/>)"  // a custom height counts nothing
      R"(<row r="+7" thickTop="TRUE"/>)"                      // "+" and any letter case
      R"(<row r="-8" thickTop="1"/><row r="x" thickTop="1"/>)"  // invalid numbers skip the row
      R"(<row r="4294967295" thickBot="1"/>)"                 // no row below the last
      R"(</sheetData></worksheet>)");
  EXPECT_EQ(counts, (ThickBorderRows{{3, 2}, {7, 1}}));
}

std::vector<std::uint8_t> thick_rows_book(std::uint32_t first, std::uint32_t second) {
  testing::Fixture f;
  const auto sheet = [](std::uint32_t r) {
    return "<sheetData><row r=\"" + std::to_string(r) + "\" thickTop=\"1\"/></sheetData>";
  };
  f.sheets = {{"One", sheet(first), ""}, {"Two", sheet(second), ""}};
  return f.bytes();
}

TEST(XlsxThickRows, EachSheetReadsItsOwnPartWhileTheTextsAreShared) {
  const auto book = thick_rows_book(2, 5);
  const auto other = thick_rows_book(7, 9);
  const std::map<std::string, ThickBorderRows> expected{{"One", {{2, 1}}}, {"Two", {{5, 1}}}};
  ASSERT_EQ(scan_thick_border_rows(book), expected);
  const WorksheetTextScope shared(book);
  EXPECT_EQ(scan_thick_border_rows(book), expected);
  EXPECT_EQ(scan_thick_border_rows(book), expected);  // now from the kept texts
  // Another package's parts of the same names are its own.
  EXPECT_EQ(scan_thick_border_rows(other),
            (std::map<std::string, ThickBorderRows>{{"One", {{7, 1}}}, {"Two", {{9, 1}}}}));
}

}  // namespace
}  // namespace kestrevane::parser::xlsx

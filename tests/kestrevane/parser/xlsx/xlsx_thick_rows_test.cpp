#include <gtest/gtest.h>

#include "kestrevane/parser/xlsx/xlsx_thick_rows.h"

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

}  // namespace
}  // namespace kestrevane::parser::xlsx

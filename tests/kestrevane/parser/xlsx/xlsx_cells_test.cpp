/*
 * Checks the parsers for cell addresses, from bare column letters through single references to
 * ranges. Each table pairs an input text with the parsed value, or with nullopt where the text
 * must be refused, and the text is printed when its case fails.
 */
#include "kestrevane/parser/xlsx/xlsx_cells.h"

#include <gtest/gtest.h>

namespace kestrevane::parser {
namespace {

// Letters count in base 26 with A as 1, so XFD is 24*676 + 6*26 + 4 = 16384.
TEST(XlsxCells, ColumnLetters) {
  const struct {
    const char* letters;
    std::optional<std::uint32_t> index;
  } cases[] = {
      {"A", 1}, {"Z", 26}, {"AA", 27}, {"XFD", 16384}, {"", std::nullopt}, {"a", std::nullopt},
      {"MWLQKWU", 4294967295u},   // the largest that fits
      {"MWLQKWV", std::nullopt},  // one past 32 bits
      {"ZZZZZZZZZZZZZZZZ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(xlsx::column_letters_to_index(c.letters), c.index) << c.letters;
}

// Dollar signs leave no trace in the result, and row 0 is accepted.
TEST(XlsxCells, References) {
  const struct {
    const char* text;
    std::optional<xlsx::CellReference> ref;
  } cases[] = {
      {"$C$12", xlsx::CellReference{3, 12}}, {"B$7", xlsx::CellReference{2, 7}}, {"$B7", xlsx::CellReference{2, 7}},
      {"C", std::nullopt},            {"12", std::nullopt},         {"C1x", std::nullopt},
      {"AA0", xlsx::CellReference{27, 0}},  {"b7", std::nullopt},         {"B-7", std::nullopt},
      {"B+7", std::nullopt},          {"A4294967295", xlsx::CellReference{1, 4294967295u}},
      {"A4294967296", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(xlsx::parse_anchored_cell_reference(c.text), c.ref) << c.text;
}

// Corners keep their written order, so D9:B2 is not turned round; a single cell fills both.
TEST(XlsxCells, Ranges) {
  const struct {
    const char* text;
    std::optional<xlsx::CellRange> range;
  } cases[] = {
      {"B2:D9", xlsx::CellRange{2, 2, 4, 9}}, {"D9:B2", xlsx::CellRange{4, 9, 2, 2}},
      {"B2", xlsx::CellRange{2, 2, 2, 2}},    {"B2:", std::nullopt},
      {"A1:B2:C3", std::nullopt},       {":B2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(xlsx::parse_cell_range(c.text), c.range) << c.text;
}

}  // namespace
}  // namespace kestrevane::parser

/*
 * Checks that cut_sheet_rows splits a worksheet's XML into smaller documents of whole rows, and
 * that a workbook read that way loads the same. The first test feeds small worksheets to the
 * cutter and strips the frame from the resulting documents to compare their rows with the input.
 * The second sends one long sheet through load_workbook with and without a leading comment that
 * keeps it from being cut, then compares the two models cell by cell.
 */
#include "kestrevane/parser/xlsx/xlsx_sheet_spans.h"

#include <gtest/gtest.h>

#include <string>

#include "kestrevane/parser/xlsx/xlsx_workbook.h"
#include "xlsx_fixture.h"

namespace kestrevane::parser::xlsx {
namespace {

using testing::Fixture;
using testing::row;

// The note attribute holds a `>` inside its quotes: a cutter that ended the start tag at the first
// `>` would fail the prefix check below.
constexpr const char* kRoot = R"(<worksheet xmlns="urn:main" note="a > b">)";

// With no rows this is also the expected `outside`, so the declaration, cols and pageMargins must
// come through a cut unchanged.
std::string sheet(const std::string& rows) {
  return std::string(R"(<?xml version="1.0"?>)") + kRoot + R"(<cols><col min="1" max="1"/></cols><sheetData>)" +
         rows + R"(</sheetData><pageMargins left="1"/></worksheet>)";
}

TEST(SheetRowSpans, CutOnlyWhereARowNamesItsNumberAndTheRowsHoldOnlyElements) {
  const std::string four = row(1, "<c><v>1</v></c>") + row(2, "") + row(3, "") + row(4, "<c><v>4</v></c>");
  struct Case {
    const char* what;
    std::string xml;
    std::size_t spans;  // 0: not cut
  };
  // Some rejected inputs spell `<row` or `<sheetData>` inside a comment or CDATA, where a plain
  // text search would find markup that is not there.
  const Case cases[] = {
      {"rows that name their numbers", sheet(four), 2},
      {"one span asked for", sheet(four), 0},
      {"a comment among the rows", sheet(row(1, "") + "<!-- <row r=\"9\"> -->" + row(2, "")), 0},
      {"character data among the rows", sheet(row(1, "") + row(2, "<c t=\"str\"><v><![CDATA[<row r=\"3\">]]></v></c>")), 0},
      {"no row past the first names its number", sheet(row(1, "") + "<row spans=\"1:2\"></row><row></row>"), 0},
      {"a prefixed sheetData", std::string(kRoot) + "<x:sheetData>" + four + "</x:sheetData></worksheet>", 0},
      {"a comment before the rows", std::string(kRoot) + "<!-- <sheetData> --><sheetData>" + four + "</sheetData></worksheet>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto spans = cut_sheet_rows(c.xml, std::string(c.what) == "one span asked for" ? 1 : 2);
    ASSERT_EQ(spans.has_value(), c.spans > 0);
    if (!spans) continue;
    ASSERT_EQ(spans->documents.size(), c.spans);
    // The spans hold every row once, in order, each in the root's own start tag.
    std::string rows;
    for (const std::string& document : spans->documents) {
      ASSERT_TRUE(document.starts_with(std::string(kRoot) + "<sheetData>")) << document;
      ASSERT_TRUE(document.ends_with("</sheetData></worksheet>")) << document;
      // 11 is the length of `<sheetData>` and 24 that of `</sheetData></worksheet>`; the two
      // asserts above make sure that this frame is present before it is cut off.
      rows += document.substr(std::string(kRoot).size() + 11,
                              document.size() - std::string(kRoot).size() - 11 - 24);
    }
    EXPECT_EQ(rows, four);
    EXPECT_EQ(spans->outside, sheet(""));
    EXPECT_TRUE(spans->documents[1].find("<row r=\"3\">") != std::string::npos) << "cut at the middle";
  }
}

// A part large enough to be read in spans gives the cells it gives read whole (a comment
// among its rows makes it so): rows that follow on without their number, a cell given twice
// (the later one kept), inline strings, row records and rows past its `sheetData`.
TEST(SheetRowSpans, ASheetReadInSpansHoldsWhatItHoldsReadWhole) {
  std::string rows = row(3, R"(<c r="A3" t="str"><v>first</v></c>)");
  // Rows 10 to 29,999 with two cells each give 59,980 cells, above the 50,000 asserted below. Rows
  // divisible by 7 carry no number: 14 must be counted on from 13, and its cells, having no
  // references, fall in columns 1 and 2.
  for (std::uint32_t r = 10; r < 30'000; ++r) {
    const std::string n = std::to_string(r);
    if (r % 7 == 0) {
      rows += R"(<row spans="1:3"><c><v>)" + n + R"(</v></c><c t="inlineStr"><is><t>row )" + n + "</t></is></c></row>";
    } else {
      rows += R"(<row r=")" + n + R"(" ht="20" customHeight="1"><c r="A)" + n + R"("><v>)" + n + R"(</v></c><c r="C)" + n +
              R"(" t="inlineStr"><is><t>text )" + n + "</t></is></c></row>";
    }
  }
  // Row 3 returns after row 29,999, so the two A3 cells lie at opposite ends of the text and
  // joining the spans must respect document order.
  rows += row(3, R"(<c r="A3" t="str"><v>again</v></c>)");
  const auto loaded = [&](const std::string& sheet_rows) {
    Fixture f;
    f.sheets = {{"S", "<sheetData>" + sheet_rows + "</sheetData><pageMargins left=\"0.5\"/>"}};
    auto [book, failure] = load_workbook(f.bytes());
    EXPECT_TRUE(book.has_value()) << failure;
    return book ? std::move(book->sheets.at(0)) : SheetModel{};
  };
  const SheetModel spanned = loaded(rows);
  const SheetModel whole = loaded("<!-- read whole -->" + rows);
  ASSERT_GT(whole.sheet.cells.size(), 50'000u);
  ASSERT_EQ(spanned.sheet.cells.size(), whole.sheet.cells.size());
  // The equal sizes asserted above let b advance without an end check of its own.
  for (auto a = spanned.sheet.cells.begin(), b = whole.sheet.cells.begin(); a != spanned.sheet.cells.end(); ++a, ++b) {
    ASSERT_EQ(a->first.row, b->first.row);
    ASSERT_EQ(a->first.column, b->first.column);
    ASSERT_EQ(a->second.text, b->second.text) << a->first.row;
  }
  EXPECT_EQ(spanned.sheet.cells.at({3, 1}).text, "again");
  EXPECT_EQ(spanned.sheet.cells.at({14, 2}).text, "row 14");
  EXPECT_EQ(spanned.sheet.rows.size(), whole.sheet.rows.size());
  EXPECT_EQ(spanned.max_row, whole.max_row);
  EXPECT_EQ(spanned.min_row, whole.min_row);
  EXPECT_EQ(spanned.max_column, whole.max_column);
  EXPECT_TRUE(spanned.has_page_setup);
  EXPECT_EQ(spanned.margins.left, whole.margins.left);
  // Rows in a second `sheetData` come after the first one's, as read whole.
  const SheetModel twice = loaded(rows + "</sheetData><sheetData>" + row(3, R"(<c r="A3" t="str"><v>third</v></c>)"));
  EXPECT_EQ(twice.sheet.cells.at({3, 1}).text, "third");
  // The third A3 replaces an existing cell, so the count must not grow.
  EXPECT_EQ(twice.sheet.cells.size(), whole.sheet.cells.size());
}

}  // namespace
}  // namespace kestrevane::parser::xlsx

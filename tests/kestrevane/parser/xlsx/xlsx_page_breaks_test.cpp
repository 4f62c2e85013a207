// Where a sheet's pages break and in which order they print, read back from the PDF: manual
// breaks of rows and columns, the page order, fitting and the ranges of a print area.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/setup/office_components.h"
#include "tests/kestrevane/render/test_support.h"
#include "xlsx_fixture.h"

namespace kestrevane::parser::xlsx {
namespace {

using render::testing::Word;

// Turns a 1-based column number into letters, last letter first. There is no zero digit, hence the
// n - 1 in both steps: 28 gives 'B' from 27 % 26, then 27 / 26 = 1 gives 'A', so "AB"; 26 gives
// "Z" and stops. Zero gives an empty string.
std::string break_column_name(int n) {
  std::string out;
  for (; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

// Every cell of columns 1..columns, rows 1..rows shows the word "c<column>r<row>".
std::string labelled_rows(int columns, int rows) {
  // Inline strings keep the labels out of the shared string table. A label has no space, so it
  // comes back from the PDF as one word to search for.
  std::string data;
  for (int r = 1; r <= rows; ++r) {
    std::string cells;
    for (int c = 1; c <= columns; ++c) {
      const std::string ref = break_column_name(c) + std::to_string(r);
      cells += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>c" + std::to_string(c) + "r" + std::to_string(r) + "</t></is></c>";
    }
    data += testing::row(static_cast<std::uint32_t>(r), cells);
  }
  return data;
}

// Filled by position, so the order of the fields matters. The last one has a default and can be
// left out.
struct BreakCase {
  const char* name;
  int columns;
  int rows;
  std::string before_data;  // sheetPr
  std::string after_data;   // pageSetup, rowBreaks, colBreaks
  std::string defined_names;
  std::string cols;  // `col` elements
  std::size_t pages;
  // The page (0-based) of each named cell's word; -1: on no page.
  std::vector<std::pair<std::string, int>> at;
  std::string more_rows = {};  // after the labelled ones
};

struct BreakPrint {
  std::size_t pages = 0;
  std::vector<Word> words;
};

// Builds a one-sheet workbook from the case, converts it to PDF and reads the words back. The
// parts are joined in the order the worksheet schema asks for: sheetPr, sheetFormatPr, cols,
// sheetData, pageMargins, then the page setup and breaks. Returns nothing if the conversion fails
// or the words cannot be read.
std::optional<BreakPrint> print_break_case(const BreakCase& c) {
  testing::Fixture f;
  f.styles = testing::kStyles;
  f.sheets = {{"S", c.before_data + R"(<sheetFormatPr defaultRowHeight="15"/>)" + (c.cols.empty() ? "" : "<cols>" + c.cols + "</cols>") +
                        "<sheetData>" + labelled_rows(c.columns, c.rows) +
                        c.more_rows + "</sheetData>" +
                        R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)" +
                        c.after_data}};
  f.defined_names = c.defined_names;
  setup::register_office_components();
  const auto converted = convert_office_bytes(f.bytes(), Format::Xlsx, {});
  EXPECT_TRUE(converted.ok()) << c.name;
  if (!converted.ok()) return std::nullopt;
  auto words = render::testing::pdf_words(converted.value().pdf);
  if (!words) return std::nullopt;
  // The page count comes from the converter's metrics, not from the words, so a page without text
  // is counted too.
  return BreakPrint{converted.value().metrics.page_count, std::move(*words)};
}

// Compares whole words, so "c1r1" does not match "c1r10". If a word is printed more than once, the
// first one in the list decides.
int page_showing(const BreakPrint& printed, const std::string& text) {
  for (const Word& w : printed.words) {
    if (w.text == text) return static_cast<int>(w.page);
  }
  return -1;
}

// Letter paper, 0.7 in margins: nine default columns and 45 rows of 15 pt to a page.
TEST(XlsxPageBreaks, PagesBreakAndFollowOneAnotherAsTheSheetAsks) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  // A break's id names the row or column it follows: id 3 puts row 3 on one page and row 4 on the
  // next, and id 2 below parts columns 2 and 3.
  const std::string row_break = R"(<rowBreaks count="1" manualBreakCount="1"><brk id="3" max="16383" man="1"/></rowBreaks>)";
  const std::string column_break = R"(<colBreaks count="1" manualBreakCount="1"><brk id="2" max="1048575" man="1"/></colBreaks>)";
  // Left unclosed so that a case can add attributes such as pageOrder before its own "/>".
  const std::string letter = R"(<pageSetup orientation="portrait")";
  const std::string fit = R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)";
  const std::string wide = R"(<col min="1" max="3" width="53" customWidth="1"/>)";
  const std::string wide_b_hidden =
      R"(<col min="1" max="1" width="53" customWidth="1"/><col min="2" max="2" width="53" hidden="1" customWidth="1"/>)"
      R"(<col min="3" max="3" width="53" customWidth="1"/>)";
  // The hidden rows hold text, so a word found from them shows that they were printed. Shown, 60
  // rows would also overflow the 45 of a page.
  std::string hidden_rows;
  for (int r = 5; r <= 60; ++r) {
    hidden_rows += "<row r=\"" + std::to_string(r) + "\" hidden=\"1\"><c r=\"A" + std::to_string(r) +
                   "\" t=\"inlineStr\"><is><t>c1r" + std::to_string(r) + "</t></is></c></row>";
  }
  // With 12 columns, nine fit across and three go to a second page. Down then over, with a break
  // after row 3, the pages are columns 1-9 of rows 1-3, the same columns of rows 4-6, then columns
  // 10-12 of each half. For 600 rows, 9000 points meet 684 of page height; at 10 % about 456 rows
  // fit, so row 400 is on the first page and row 600 on the second.
  const BreakCase cases[] = {
      {"a manual column break", 4, 4, "", letter + "/>" + column_break, "", "", 2,
       {{"c2r4", 0}, {"c3r1", 1}, {"c4r4", 1}}},
      {"manual row and column breaks", 4, 6, "", letter + "/>" + row_break + column_break, "", "", 4,
       {{"c2r3", 0}, {"c1r4", 1}, {"c3r3", 2}, {"c4r6", 3}}},
      {"down, then over, past a manual row break", 12, 6, "", letter + "/>" + row_break, "", "", 4,
       {{"c9r3", 0}, {"c1r4", 1}, {"c10r1", 2}, {"c12r6", 3}}},
      {"over, then down, past a manual row break", 12, 6, "", letter + R"( pageOrder="overThenDown"/>)" + row_break, "", "", 4,
       {{"c9r3", 0}, {"c10r1", 1}, {"c1r4", 2}, {"c12r6", 3}}},
      {"over, then down, where the rows run out of page", 12, 60, "", letter + R"( pageOrder="overThenDown"/>)", "", "", 4,
       {{"c1r1", 0}, {"c12r1", 1}, {"c1r60", 2}, {"c12r60", 3}}},
      {"fitting leaves the manual breaks aside", 4, 6, fit, letter + "/>" + row_break + column_break, "", "", 1,
       {{"c1r1", 0}, {"c4r6", 0}}},
      {"each range of a print area on its own pages", 5, 6, "", letter + "/>",
       R"(<definedName name="_xlnm.Print_Area" localSheetId="0">S!$A$1:$B$2,S!$D$4:$E$5</definedName>)", "", 2,
       {{"c2r2", 0}, {"c4r4", 1}, {"c5r5", 1}, {"c3r3", -1}, {"c1r6", -1}}},
      {"a print area of whole columns", 5, 6, "", letter + "/>",
       R"(<definedName name="_xlnm.Print_Area" localSheetId="0">S!$B:$C</definedName>)", "", 1,
       {{"c2r6", 0}, {"c3r1", 0}, {"c1r1", -1}, {"c4r1", -1}}},
      {"three page-wide columns fitted to two pages wide", 3, 4, fit, letter + R"( fitToWidth="2" fitToHeight="0"/>)", "", wide, 2,
       {{"c2r4", 0}, {"c3r1", 1}}},
      // 600 rows would fit one page at 7 %: Excel goes no lower than 10 % and takes two.
      {"fitting shrinks no further than 10 %", 1, 600, fit, letter + R"( fitToWidth="1" fitToHeight="1"/>)", "", "", 2,
       {{"c1r1", 0}, {"c1r400", 0}, {"c1r600", 1}}},
      {"three page-wide columns at their own size", 3, 4, "", letter + "/>", "", wide, 3, {{"c2r4", 1}, {"c3r1", 2}}},
      {"a hidden page-wide column takes no page", 3, 4, "", letter + "/>", "", wide_b_hidden, 2,
       {{"c2r1", -1}, {"c1r4", 0}, {"c3r1", 1}}},
      {"hidden rows take no room down the page", 2, 4, "", letter + "/>", "", "", 1,
       {{"c1r4", 0}, {"c1r5", -1}, {"c1r60", -1}}, hidden_rows},
  };
  for (const BreakCase& c : cases) {
    const auto printed = print_break_case(c);
    ASSERT_TRUE(printed) << c.name;
    EXPECT_EQ(printed->pages, c.pages) << c.name;
    // The page count alone would not show pages printed in the wrong order; the position of each
    // named word does.
    for (const auto& [word, page] : c.at) EXPECT_EQ(page_showing(*printed, word), page) << c.name << ": " << word;
  }
}

// Text that runs on past the sheet's last column prints as far as the page goes: it adds no
// page, and fitting the sheet to a page wide leaves it out of the width to fit.
TEST(XlsxPageBreaks, TextSpillingPastTheLastColumnNeitherAddsPagesNorShrinksTheFit) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  std::string long_text;
  for (int i = 0; i < 150; ++i) long_text += "spill ";
  // Row 5 follows the four labelled rows, and its text starts in column C, the last one, so
  // whatever does not fit there runs past the sheet's columns.
  const std::string spilling = testing::row(5, "<c r=\"C5\" t=\"inlineStr\"><is><t>" + long_text + "</t></is></c>");
  const std::string letter = R"(<pageSetup orientation="portrait" fitToHeight="0"/>)";
  const std::string fit = R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)";
  // A word's printed width stands for the scale of the page: shrinking the sheet narrows "c1r1"
  // with it. A missing word gives 0.
  const auto word_width = [](const BreakPrint& printed, const std::string& text) {
    for (const Word& w : printed.words) {
      if (w.text == text) return w.x_max - w.x_min;
    }
    return 0.0;
  };
  // The page number in these three cases only fills its field; print_break_case does not check it,
  // so the counts are compared below.
  const auto plain = print_break_case({"plain", 3, 4, fit, letter, "", "", 1});
  const auto fitted = print_break_case({"fitted", 3, 4, fit, letter, "", "", 1, {}, spilling});
  const auto own_size = print_break_case({"own size", 3, 4, "", letter, "", "", 1, {}, spilling});
  ASSERT_TRUE(plain && fitted && own_size);
  EXPECT_EQ(own_size->pages, 1u);
  EXPECT_EQ(fitted->pages, 1u);
  // Without this, a word missing from all the prints would compare as 0 against 0 and pass.
  EXPECT_GT(word_width(*plain, "c1r1"), 0.0);
  // Had the spilling text counted towards the width to fit, the fitted sheet would be scaled down
  // and this word would be narrower than in the plain print.
  EXPECT_NEAR(word_width(*fitted, "c1r1"), word_width(*plain, "c1r1"), 0.2);
  EXPECT_NEAR(word_width(*own_size, "c1r1"), word_width(*plain, "c1r1"), 0.2);
  // The text runs on to the right margin.
  double right = 0;
  for (const Word& w : own_size->words) right = std::max(right, w.x_max);
  // Letter paper is 612 points wide, so the right margin of 0.7 in starts at 561.6. Passing 450
  // shows that the text was not cut at the end of column C.
  EXPECT_GT(right, 450.0);
}

}  // namespace
}  // namespace kestrevane::parser::xlsx

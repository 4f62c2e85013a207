// Workbooks made as Excel writes them, converted through qv: where text and its underline
// stand in their cells, checked against what Excel's own PDFs show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "deco_workbook.h"
#include "printed_book.h"

namespace kestrevane::parser::xlsx {
namespace excel_text_e2e_test {
namespace {

namespace rt = kestrevane::render::testing;
using testing::DecoSheet;
using testing::DecoWorkbook;

constexpr const char* kMargins = R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)";
constexpr double kDot = 72.0 / 600.0;
// pdftotext puts a word's foot a quarter of its size below the baseline, Carlito's descent.
constexpr double kFootEm = 0.25;

using Converted = testing::PrintedBook;

double baseline_of(const rt::Word& word, double size) { return word.y_max - kFootEm * size; }

std::string text_cell(const std::string& ref, const std::string& text, int style) {
  return "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// The dark rows of one column of page 1 at 600 dpi, one row a printer dot, from `top` pt down
// `rows` dots.
std::vector<bool> dark_rows(const std::vector<std::uint8_t>& pdf, double x, double top, int rows) {
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "p.pdf", pdf);
  const int px = static_cast<int>(x / kDot);
  const int py = static_cast<int>(top / kDot);
  rt::run_command("pdftoppm -r 600 -gray -f 1 -l 1 -x " + std::to_string(px) + " -y " + std::to_string(py) +
                  " -W 1 -H " + std::to_string(rows) + " '" + (dir.path() / "p.pdf").string() + "' '" +
                  (dir.path() / "strip").string() + "'");
  std::vector<bool> dark;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".pgm") continue;
    const std::vector<std::uint8_t> bytes = rt::read_bytes(entry.path());
    int width = 0, height = 0, maxval = 0, consumed = 0;
    const std::string header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 64)));
    if (std::sscanf(header.c_str(), "P5 %d %d %d%n", &width, &height, &maxval, &consumed) != 3) break;
    for (int i = 0; i < width * height && consumed + 1 + i < static_cast<int>(bytes.size()); ++i) {
      dark.push_back(bytes[static_cast<std::size_t>(consumed + 1 + i)] < 128);
    }
  }
  return dark;
}

class ExcelText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rt::tool_available("pdftotext") || !rt::tool_available("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  }
};

// Excel draws a cell's underline itself, thinner and lower than the face's own, in whole
// printer dots of the printed size: in a stakeholder sheet's PDF the line under Calibri 18
// runs 17 to 27 dots below the baseline, under bold Calibri 16 (15.96 pt printed) 15 to 24.
TEST_F(ExcelText, UnderlinesStandWhereExcelDrawsThem) {
  struct Case {
    const char* name;
    const char* font;
    double size;  // printed
    int top;      // dots below the baseline
    int thickness;
  };
  const Case cases[] = {
      {"Calibri 18", R"(<font><u/><sz val="18"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)",
       18.0, 17, 10},
      {"bold Calibri 16", R"(<font><b/><u/><sz val="16"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)",
       15.96, 15, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoWorkbook book;
    book.fonts = c.font;
    book.xfs = R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)";
    book.sheets = {DecoSheet{"Stakeholder",
                             R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="31.7109375" customWidth="1"/></cols>)"
                             R"(<sheetData><row r="1" ht="23.25">)" +
                                 text_cell("A1", "Bezeichnung", 1) + "</row></sheetData>" + kMargins}};
    const Converted converted = testing::print_book(book);
    const rt::Word* word = testing::find_word(converted, "Bezeichnung");
    ASSERT_TRUE(word);
    const double baseline = baseline_of(*word, c.size);
    const std::vector<bool> dark = dark_rows(converted.pdf, (word->x_min + word->x_max) / 2, baseline + 6 * kDot, 30);
    ASSERT_EQ(dark.size(), 30u);
    const auto first = std::find(dark.begin(), dark.end(), true);
    ASSERT_NE(first, dark.end()) << "no underline";
    const auto past = std::find(first, dark.end(), false);
    const int top = 6 + static_cast<int>(first - dark.begin());
    const int thickness = static_cast<int>(past - first);
    EXPECT_NEAR(top, c.top, 1);
    EXPECT_NEAR(thickness, c.thickness, 1);
  }
}

// Centred in its row, a line keeps the descent of the font as the printer sets it, in whole
// dots rounded up: a project plan's Calibri 14 in rows of 22.5 pt (181 dots) stands on a
// baseline 134 dots below the row's top, Calibri 11 beside it 4.26 pt below the middle,
// where bottom-aligned Calibri 11 stands 3 pt above the row's foot.
TEST_F(ExcelText, CentredTextKeepsThePrintersDescent) {
  DecoWorkbook book;
  book.fonts = R"(<font><sz val="14"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)";
  book.xfs = R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)";
  book.sheets = {DecoSheet{"Plan",
                           R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1" ht="22.5" customHeight="1">)" +
                               text_cell("A1", "Gliederung", 1) + text_cell("B1", "small", 2) + text_cell("C1", "foot", 3) +
                               "</row></sheetData>" + kMargins}};
  const Converted converted = testing::print_book(book);
  const rt::Word* large = testing::find_word(converted, "Gliederung");
  const rt::Word* small = testing::find_word(converted, "small");
  const rt::Word* foot = testing::find_word(converted, "foot");
  ASSERT_TRUE(large && small && foot);
  const double row = 181 * kDot;
  const double top = baseline_of(*foot, 11.04) + 3.0 - row;
  EXPECT_NEAR(baseline_of(*large, 14.04) - top, 134 * kDot, 0.05);
  EXPECT_NEAR(baseline_of(*small, 11.04) - top, row / 2 + 4.26, 0.05);
}

// A centred title merged across columns that a page break cuts stands where Excel centres
// any line, 8 dots right of the whole merge's middle, whatever padding its font gives each
// side: a stakeholder sheet's bold Calibri 16 title over four columns, the fourth on the
// next page.
TEST_F(ExcelText, ACutMergeCentresItsTitleAsAnyLine) {
  DecoWorkbook book;
  book.fonts = R"(<font><b/><sz val="16"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)";
  book.xfs = R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="center"/></xf>)";
  book.sheets = {DecoSheet{"Stakeholder",
                           R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="31.7109375" customWidth="1"/>)"
                           R"(<col min="2" max="2" width="27.140625" customWidth="1"/><col min="3" max="3" width="22.28515625" customWidth="1"/>)"
                           R"(<col min="4" max="4" width="33.140625" customWidth="1"/></cols><sheetData><row r="1" ht="21">)" +
                               text_cell("A1", "Stakeholderanalyse", 1) +
                               R"(<c r="B1" s="1"/><c r="C1" s="1"/><c r="D1" s="1"/></row><row r="2"><c r="D2" t="inlineStr"><is><t>d2</t></is></c>)"
                               R"(</row></sheetData><mergeCells count="1"><mergeCell ref="A1:D1"/></mergeCells>)" +
                               kMargins}};
  const Converted converted = testing::print_book(book);
  const rt::Word* title = testing::find_word(converted, "Stakeholderanalyse");
  const rt::Word* d2 = testing::find_word(converted, "d2");
  ASSERT_TRUE(title && d2);
  ASSERT_EQ(d2->page, 1u) << "column D prints on a page of its own";
  // 222, 190, 156 and 232 pixels of 5.64 / 7 pt, each column in whole dots.
  const double merge = (1491 + 1276 + 1047 + 1558) * kDot;
  const double width = title->x_max - title->x_min;
  EXPECT_NEAR(title->x_min - 50.4 - (merge - width) / 2, 8 * kDot, 0.12);
}

// Excel for Mac pads its cells otherwise than Excel: its budget's Calibri 12 starts 2.64 pt
// (11 dots at 300 to the inch) into the cell and ends 1.5 pt short of the right edge.
TEST_F(ExcelText, ExcelForMacPadsItsCells) {
  DecoWorkbook book = testing::mac_budget_book();
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="left"/></xf>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="right"/></xf>)";
  book.sheets = {DecoSheet{"Budget",
                           R"(<sheetFormatPr baseColWidth="10" defaultRowHeight="15" x14ac:dyDescent="0" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"/><cols>)"
                           R"(<col min="1" max="1" width="10.5" customWidth="1"/></cols><sheetData><row r="1">)" +
                               text_cell("A1", "Glue", 1) + R"(</row><row r="2">)" + text_cell("A2", "41", 2) +
                               "</row></sheetData>" +
                               R"(<pageMargins left="0.75" right="0.75" top="1" bottom="1" header="0.5" footer="0.5"/>)"
                               R"(<pageSetup orientation="portrait" horizontalDpi="4294967292" verticalDpi="4294967292"/>)"}};
  const Converted converted = testing::print_book(book);
  const rt::Word* left = testing::find_word(converted, "Glue");
  const rt::Word* right = testing::find_word(converted, "41");
  ASSERT_TRUE(left && right);
  // 10.5 digits of 6 pt: 63.12 pt printed from the 0.75 in margin.
  EXPECT_NEAR(left->x_min - 54.0, 2.64, 0.05);
  EXPECT_NEAR(54.0 + 63.12 - right->x_max, 1.5, 0.15);
}

// Excel for Mac prints each glyph at its face's own advance, not in whole printer dots: its
// budget's Calibri 12 "Radiometer" runs 57.38 pt, where dots would make it 57.46.
TEST_F(ExcelText, ExcelForMacKeepsTheNaturalAdvances) {
  DecoWorkbook book = testing::mac_budget_book();
  book.sheets = {DecoSheet{"Budget",
                           R"(<sheetFormatPr baseColWidth="10" defaultRowHeight="15" x14ac:dyDescent="0" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"/><cols>)"
                           R"(<col min="1" max="1" width="30" customWidth="1"/></cols><sheetData><row r="1">)" +
                               text_cell("A1", "Radiometer", 0) + "</row></sheetData>" +
                               R"(<pageMargins left="0.75" right="0.75" top="1" bottom="1" header="0.5" footer="0.5"/>)"
                               R"(<pageSetup orientation="portrait" horizontalDpi="4294967292" verticalDpi="4294967292"/>)"}};
  const Converted converted = testing::print_book(book);
  const rt::Word* word = testing::find_word(converted, "Radiometer");
  ASSERT_TRUE(word);
  EXPECT_NEAR(word->x_max - word->x_min, 57.38, 0.03);
}

// Excel sets cell text without kerning, wrapped or not: in a stakeholder sheet's wrapped,
// centred cell "Personalmanagement" runs as wide as its advances, 820 dots of Calibri 11,
// where kerned "Pe", "rs" and "ge" would pull it 5 dots short. Its text holds a no-break
// space, as the sheet's did.
TEST_F(ExcelText, WrappedCellTextIsNotKerned) {
  DecoWorkbook book;
  book.borders = R"(<border><left style="thin"><color indexed="64"/></left><right style="thin"><color indexed="64"/></right>)"
                 R"(<top style="thin"><color indexed="64"/></top><bottom style="thin"><color indexed="64"/></bottom><diagonal/></border>)";
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf>)";
  book.sheets = {DecoSheet{"Stakeholder",
                           R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="33.140625" customWidth="1"/></cols>)"
                           R"(<sheetData><row r="1" ht="225">)" +
                               text_cell("A1",
                                         "Faire Dienstpl\xC3\xA4ne werden automatisch, ohne viel Zutun von Mensch gesteuertem Input generiert | "
                                         "Mitarbeiter k\xC3\xB6nnen Ihren Dienstplan selbstst\xC3\xA4ndig Individualisieren |\xC2\xA0" "Das System "
                                         "automatisiert das finden von Ersatzpersonal im Falle eines Personalausfalls | "
                                         "Unterst\xC3\xBCtzung beim Personalmanagement + Zeitgewinnung f\xC3\xBCr andere Aufgaben | Das "
                                         "System ist einfach zu verstehen und zu bedienen | Benachrichtigung bei etwaigen Personalausf\xC3\xA4llen", 1) +
                               "</row></sheetData>" + kMargins}};
  const Converted converted = testing::print_book(book);
  const rt::Word* word = testing::find_word(converted, "Personalmanagement");
  const rt::Word* after = testing::find_word(converted, "bedienen");
  ASSERT_TRUE(word && after);
  EXPECT_GT(after->y_min, word->y_min + 5) << "the text wraps";
  EXPECT_NEAR(word->x_max - word->x_min, 820 * kDot, 0.15);
}

// Over a medium line text stands a point higher in its row, whichever cell the line is
// written with: in a budget sheet the header row's cells have no bottom border, the row
// below has a medium top, and Excel prints the header as high as over a bottom of its own.
TEST_F(ExcelText, TextOverAMediumLineStandsHigherWhoeverOwnsTheLine) {
  DecoWorkbook book;
  book.borders = R"(<border><left/><right/><top/><bottom style="medium"><color auto="1"/></bottom><diagonal/></border>)"
                 R"(<border><left/><right/><top style="medium"><color auto="1"/></top><bottom/><diagonal/></border>)";
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1"/>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="2" xfId="0" applyBorder="1"/>)";
  book.sheets = {DecoSheet{"Budget",
                           R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1">)" +
                               text_cell("A1", "above", 0) + text_cell("B1", "own", 1) + text_cell("C1", "plain", 0) +
                               R"(</row><row r="2"><c r="A2" s="2"/><c r="B2" s="0"/></row></sheetData>)" + kMargins}};
  const Converted converted = testing::print_book(book);
  const rt::Word* above = testing::find_word(converted, "above");
  const rt::Word* own = testing::find_word(converted, "own");
  const rt::Word* plain = testing::find_word(converted, "plain");
  ASSERT_TRUE(above && own && plain);
  EXPECT_NEAR(above->y_max, own->y_max, 0.05);
  EXPECT_NEAR(plain->y_max - own->y_max, 1.0, 0.1);
}

// Printed at a scale, Excel cuts a cell's text to whole printer dots rather than to whole
// units of the unscaled sheet: in a test plan at 72 % Calibri 11 (7.92 pt) stands on a
// baseline 71 dots below its row's top when top-aligned and 16 dots above its foot when
// bottom-aligned, in rows of 87 dots, and centred 26.5 dots below the row's middle, its
// descent cut to 17 dots; unscaled, 12 pt below the top, 3 pt above the foot and 4.26 pt
// below the middle.
TEST_F(ExcelText, ScaledTextStandsInWholeDots) {
  struct Case {
    const char* name;
    const char* scale;
    double size;  // printed
    int row;      // dots
    double below_top;
    double above_foot;
    double below_middle;
  };
  const Case cases[] = {
      {"72 %", R"( scale="72")", 7.92, 87, 71 * kDot, 16 * kDot, 26.5 * kDot},
      {"100 %", "", 11.04, 121, 12.0, 3.0, 4.26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoWorkbook book;
    book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment vertical="top"/></xf>)"
               R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
               R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment vertical="center"/></xf>)";
    book.sheets = {DecoSheet{"Plan",
                             R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1">)" + text_cell("A1", "head", 1) +
                                 text_cell("B1", "foot", 2) + text_cell("C1", "mid", 3) + R"(</row><row r="2">)" + text_cell("A2", "next", 2) +
                                 "</row></sheetData>" + kMargins + "<pageSetup orientation=\"portrait\"" + c.scale + "/>"}};
    const Converted converted = testing::print_book(book);
    const rt::Word* head = testing::find_word(converted, "head");
    const rt::Word* foot = testing::find_word(converted, "foot");
    const rt::Word* next = testing::find_word(converted, "next");
    const rt::Word* mid = testing::find_word(converted, "mid");
    ASSERT_TRUE(head && foot && next && mid);
    // The first row's top is the page's top margin, 0.75 in.
    const double row_foot = 54.0 + c.row * kDot;
    EXPECT_NEAR(row_foot - baseline_of(*foot, c.size), c.above_foot, 0.05);
    EXPECT_NEAR(baseline_of(*next, c.size) - baseline_of(*foot, c.size), c.row * kDot, 0.05);
    EXPECT_NEAR(baseline_of(*head, c.size) - 54.0, c.below_top, 0.05);
    EXPECT_NEAR(baseline_of(*mid, c.size) - (row_foot - c.row * kDot / 2), c.below_middle, 0.05);
  }
}

}  // namespace
}  // namespace excel_text_e2e_test
}  // namespace kestrevane::parser::xlsx

// Workbooks made as Excel writes them, converted through qv: column edges, row pitch, print
// scale and what the cells paint, checked against what Excel's own PDFs show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../../render/test_support.h"
#include "deco_workbook.h"
#include "printed_book.h"

namespace kestrevane::parser::xlsx {
namespace excel_grid_e2e_test {
namespace {

namespace rt = kestrevane::render::testing;
using testing::DecoSheet;
using testing::DecoWorkbook;

constexpr const char* kMargins = R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)";

using Printed = testing::PrintedBook;
using testing::find_word;
using testing::print_book;

std::string inline_cell(const std::string& ref, const std::string& text, int style = 0) {
  return "<c r=\"" + ref + "\"" + (style ? " s=\"" + std::to_string(style) + "\"" : std::string()) +
         " t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

class ExcelGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rt::tool_available("pdftotext") || !rt::tool_available("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  }
};

// Excel's PDFs of Calibri 11 sheets: 17.71 units print 100 pt, 29.86 units 168 pt; rows
// stored 15 pt and 22.5 pt print 14.52 and 21.72 pt apart. Calibri 12 prints its unit of
// 51 dots (6.12 pt) over the screen's 8 pixels.
TEST_F(ExcelGrid, ColumnsAndRowsStandWhereExcelPrintsThem) {
  struct Case {
    const char* name;
    std::string font;
    double a_width;  // the printed width of A, 17.71 units
    double row;      // the printed pitch of rows without a height
    double padding;  // from the column's left edge to its text
  };
  const Case cases[] = {
      {"Calibri 11", R"(<font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)",
       124 * 5.64 / 7, 14.52, 20 * 0.12},
      {"Calibri 12", R"(<font><sz val="12"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)",
       142 * 6.12 / 8, 129 * 0.12, 21 * 0.12},
  };
  for (const Case& c : cases) {
    DecoWorkbook book;
    book.default_font = c.font;
    std::string rows;
    for (int r = 1; r <= 6; ++r) {
      const std::string n = std::to_string(r);
      const std::string ht = r == 4 ? R"( ht="22.5" customHeight="1")" : "";
      rows += "<row r=\"" + n + "\"" + ht + ">" + inline_cell("A" + n, "a" + n) + inline_cell("B" + n, "b" + n) +
              inline_cell("C" + n, "c" + n) + "</row>";
    }
    book.sheets = {DecoSheet{"Sheet1",
                             R"(<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><cols><col min="1" max="1" width="17.7109375" customWidth="1"/>)"
                             R"(<col min="2" max="2" width="29.85546875" customWidth="1"/></cols><sheetData>)" +
                                 rows + "</sheetData>" + kMargins}};
    const Printed printed = print_book(book);
    const rt::Word* a1 = find_word(printed, "a1");
    const rt::Word* b1 = find_word(printed, "b1");
    const rt::Word* c1 = find_word(printed, "c1");
    ASSERT_TRUE(a1 && b1 && c1) << c.name;
    EXPECT_NEAR(b1->x_min - a1->x_min, c.a_width, 0.1) << c.name;
    if (std::string(c.name) == "Calibri 11") {
      EXPECT_NEAR(c1->x_min - b1->x_min, 209 * 5.64 / 7, 0.1);
    }
    for (int r = 1; r < 6; ++r) {
      const rt::Word* above = find_word(printed, "a" + std::to_string(r));
      const rt::Word* below = find_word(printed, "a" + std::to_string(r + 1));
      ASSERT_TRUE(above && below);
      // Text stands on the row's foot: the step is the lower row's height; row 4 holds its own 22.5 pt.
      EXPECT_NEAR(below->y_min - above->y_min, r + 1 == 4 ? 21.72 : c.row, 0.05) << c.name << " row " << r;
    }
    // The grid starts at the written margin, 0.7 in.
    EXPECT_NEAR(a1->x_min, 50.4 + c.padding, 0.05) << c.name;
  }
}

// Excel for Mac prints its screen's grid in whole dots at 300 to the inch, as its PDF of a
// Calibri 12 budget shows: columns of 10.5, 10.33 and 7.83 digits of 6 pt print 63.12,
// 61.92 and 47.04 pt, the default of ten digits 65.04 pt; rows stored 16 pt print 16.08,
// rows without a height 15.12, wrapped text or not, and a row under a thick border is not
// raised.
TEST_F(ExcelGrid, ExcelForMacPrintsItsGridInDotsOf300) {
  DecoWorkbook book = testing::mac_budget_book();
  book.borders = R"(<border><left/><right/><top/><bottom style="medium"><color auto="1"/></bottom><diagonal/></border>)";
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1"/>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment wrapText="1"/></xf>)";
  std::string rows;
  for (int r = 1; r <= 5; ++r) {
    const std::string n = std::to_string(r);
    const bool thick = r == 3;
    rows += "<row r=\"" + n + "\"" + (thick ? R"( ht="16" thickBot="1")" : "") + ">";
    // Row 2's wrapped cells keep the row at the sheet's default: Excel saved no height for it.
    for (const char* column : {"A", "B", "C", "D", "E"}) {
      // Column A stays plain: text over a medium border stands higher in its row.
      const int style = *column == 'A' ? 0 : thick ? 1 : r == 2 ? 2 : 0;
      rows += inline_cell(column + n, std::string(column) + n, style);
    }
    rows += "</row>";
  }
  book.sheets = {DecoSheet{"Budget",
                           R"(<dimension ref="A1:E5"/><sheetViews><sheetView workbookViewId="0"/></sheetViews>)"
                           R"(<sheetFormatPr baseColWidth="10" defaultRowHeight="15" x14ac:dyDescent="0" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"/><cols>)"
                           R"(<col min="1" max="1" width="10.5" customWidth="1"/><col min="2" max="2" width="10.33203125" customWidth="1"/>)"
                           R"(<col min="3" max="3" width="7.83203125" customWidth="1"/></cols><sheetData>)" +
                               rows + "</sheetData>" +
                               R"(<pageMargins left="0.75" right="0.75" top="1" bottom="1" header="0.5" footer="0.5"/>)"
                               R"(<pageSetup orientation="portrait" horizontalDpi="4294967292" verticalDpi="4294967292"/>)"}};
  const Printed printed = print_book(book);
  const auto x = [&](const std::string& word) {
    const rt::Word* w = find_word(printed, word);
    EXPECT_TRUE(w) << word;
    return w ? w->x_min : 0.0;
  };
  const auto y = [&](const std::string& word) {
    const rt::Word* w = find_word(printed, word);
    EXPECT_TRUE(w) << word;
    return w ? w->y_min : 0.0;
  };
  EXPECT_NEAR(x("B1") - x("A1"), 63.12, 0.05);
  EXPECT_NEAR(x("C1") - x("B1"), 61.92, 0.05);
  EXPECT_NEAR(x("D1") - x("C1"), 47.04, 0.05);
  EXPECT_NEAR(x("E1") - x("D1"), 65.04, 0.05);
  EXPECT_NEAR(y("A2") - y("A1"), 15.12, 0.05);
  EXPECT_NEAR(y("A3") - y("A2"), 16.08, 0.05);
  EXPECT_NEAR(y("A4") - y("A3"), 15.12, 0.05);
}

// Excel for Windows spreads its printer's N dots across the paper in N - 1 steps, edge to
// edge: a test plan's last column line stands 0.1 pt right of its whole dots, a Gantt
// chart's rows 0.07 pt lower at the page's foot, on a sheet centred down the page too. Its A4
// is 4961 by 7016 dots. Excel for Mac prints its dots as they fall.
TEST_F(ExcelGrid, ThePageSpreadsThePrintersDotsEdgeToEdge) {
  const std::string mac_app =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Microsoft Macintosh Excel</Application></Properties>)";
  struct Case {
    const char* name;
    const char* setup;
    bool mac;
    const char* options;
    const char* size;
    double across;  // from A1's text to H1's
    double down;    // from A1's text to A40's
  };
  // Seven default columns of 430 dots (Mac: 221 dots of 300 to the inch) and 39 rows of 121
  // dots (Mac: 63).
  const Case cases[] = {
      {"Letter", R"(<pageSetup orientation="portrait"/>)", false, "", "612 x 792", 361.2 * 5100 / 5099, 566.28 * 6600 / 6599},
      {"A4", R"(<pageSetup paperSize="9" orientation="portrait"/>)", false, "", "595.32 x 841.92", 361.2 * 4961 / 4960,
       566.28 * 7016 / 7015},
      {"Letter centred down", R"(<pageSetup orientation="portrait"/>)", false, R"(<printOptions verticalCentered="1"/>)",
       "612 x 792", 361.2 * 5100 / 5099, 566.28 * 6600 / 6599},
      {"Mac", R"(<pageSetup orientation="portrait"/>)", true, "", "612 x 792", 7 * 221 * 0.24, 39 * 63 * 0.24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoWorkbook book;
    if (c.mac) book.parts["docProps/app.xml"] = rt::bytes_of(mac_app);
    std::string rows = "<row r=\"1\">" + inline_cell("A1", "top") + inline_cell("H1", "right") + "</row>";
    for (int r = 2; r <= 39; ++r) rows += "<row r=\"" + std::to_string(r) + "\">" + inline_cell("B" + std::to_string(r), "b") + "</row>";
    rows += "<row r=\"40\">" + inline_cell("A40", "foot") + "</row>";
    book.sheets = {DecoSheet{"Sheet1", R"(<sheetFormatPr defaultRowHeight="15"/><sheetData>)" + rows + "</sheetData>" +
                                           c.options + kMargins + c.setup}};
    const Printed printed = print_book(book);
    const auto info = rt::pdf_info(printed.pdf);
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("size:  " + std::string(c.size) + " pts"), std::string::npos) << *info;
    const rt::Word* top = find_word(printed, "top");
    const rt::Word* right = find_word(printed, "right");
    const rt::Word* foot = find_word(printed, "foot");
    ASSERT_TRUE(top && right && foot);
    ASSERT_EQ(foot->page, 0u);
    EXPECT_NEAR(right->x_min - top->x_min, c.across, 0.01);
    // Both start their line at the same height.
    EXPECT_NEAR(foot->y_min - top->y_min, c.down, 0.01);
  }
}

// Excel for Windows' headers and footers stand on the same spread dots as the cells: each
// word stands 5100/5099 as far from a Letter page's left edge and 6600/6599 as far from its
// top as where Excel for Mac, printing its dots as they fall, sets it; the right-hand footer
// 0.1 pt further right and lower.
TEST_F(ExcelGrid, HeadersAndFootersSpreadWithThePage) {
  const std::string sheet =
      R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1">)" + inline_cell("A1", "cell") +
      "</row></sheetData>" + kMargins +
      R"(<pageSetup orientation="portrait"/><headerFooter><oddHeader>&amp;L&amp;"Arial,Bold"&amp;12Heading&amp;CPage &amp;P of &amp;N&amp;R&amp;F</oddHeader><oddFooter>&amp;LFoot&amp;C&amp;D&amp;RRight</oddFooter></headerFooter>)";
  const auto printed = [&](bool mac) {
    DecoWorkbook book;
    if (mac) {
      book.parts["docProps/app.xml"] = rt::bytes_of(
          R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Microsoft Macintosh Excel</Application></Properties>)");
    }
    book.sheets = {DecoSheet{"Sheet1", sheet}};
    return print_book(book);
  };
  const Printed windows = printed(false);
  const Printed mac = printed(true);
  for (const char* text : {"Heading", "Page", "Foot", "Right"}) {
    SCOPED_TRACE(text);
    const rt::Word* w = find_word(windows, text);
    const rt::Word* m = find_word(mac, text);
    ASSERT_TRUE(w && m);
    EXPECT_NEAR(w->x_min, m->x_min * 5100 / 5099, 0.01);
    EXPECT_NEAR(w->y_max, m->y_max * 6600 / 6599, 0.01);
  }
  const rt::Word* right = find_word(windows, "Right");
  ASSERT_TRUE(right);
  EXPECT_GT(right->y_max, 700);
}

// Bottom-aligned text stands on Excel's line: Calibri 11 3 pt above its row's foot (a
// project plan's first row prints "Technische" to 68.16 pt in a row ending at 68.52), a
// point higher over a medium bottom border ("Datum" 0.96 pt higher than its row's plain
// neighbours would stand).
TEST_F(ExcelGrid, BottomAlignedTextStandsOnExcelsLine) {
  DecoWorkbook book;
  book.borders = R"(<border><left/><right/><top/><bottom style="medium"><color theme="4"/></bottom><diagonal/></border>)";
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1"/>)";
  book.sheets = {DecoSheet{"Plan",
                           R"(<sheetFormatPr baseColWidth="10" defaultRowHeight="15" x14ac:dyDescent="0.25" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"/><sheetData>)"
                           R"(<row r="1">)" + inline_cell("A1", "Technische") + inline_cell("B1", "Datum", 1) +
                               "</row></sheetData>" + kMargins}};
  const Printed printed = print_book(book);
  const rt::Word* plain = find_word(printed, "Technische");
  const rt::Word* heavy = find_word(printed, "Datum");
  ASSERT_TRUE(plain && heavy);
  EXPECT_NEAR(plain->y_max, 68.16, 0.25);
  EXPECT_NEAR(plain->y_max - heavy->y_max, 0.96, 0.1);
}

// Emoji in a cell are drawn from the colour face, its glyph pictures, not left out.
TEST_F(ExcelGrid, EmojiInCellsPrintInColour) {
  if (!rt::tool_available("pdffonts") || !rt::tool_available("fc-list")) GTEST_SKIP() << "poppler-utils missing";
  if (rt::run_command("fc-list 'Noto Color Emoji' family").out.empty()) GTEST_SKIP() << "fonts-noto-color-emoji missing";
  DecoWorkbook book;
  book.sheets = {DecoSheet{"Status", "<sheetData><row r=\"1\">" + inline_cell("A1", "Shipped \U0001F680") +
                                         inline_cell("B1", "Done \u2705") + "</row></sheetData>" + kMargins}};
  const Printed printed = print_book(book);
  EXPECT_TRUE(find_word(printed, "Shipped") && find_word(printed, "Done"));
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "book.pdf", printed.pdf);
  const std::string fonts = rt::run_command("pdffonts '" + (dir.path() / "book.pdf").string() + "' 2>&1").out;
  EXPECT_NE(fonts.find("Type 3"), std::string::npos) << fonts;
}

// Indented text steps 7.56 pt a level, three of Calibri 11's 21-dot spaces: a Gantt chart's
// tasks at levels 0, 1 and 2 start at 52.80, 60.36 and 67.94 pt in Excel's PDF.
TEST_F(ExcelGrid, IndentLevelsStepAsExcelPrintsThem) {
  DecoWorkbook book;
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="left" indent="1"/></xf>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="left" indent="2"/></xf>)";
  book.sheets = {DecoSheet{"Gantt",
                           R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="20.3515625" customWidth="1"/></cols><sheetData>)"
                           R"(<row r="1">)" + inline_cell("A1", "Project") + R"(</row><row r="2">)" +
                               inline_cell("A2", "Phase", 1) + R"(</row><row r="3">)" + inline_cell("A3", "Vision", 2) +
                               "</row></sheetData>" + kMargins}};
  const Printed printed = print_book(book);
  const rt::Word* level0 = find_word(printed, "Project");
  const rt::Word* level1 = find_word(printed, "Phase");
  const rt::Word* level2 = find_word(printed, "Vision");
  ASSERT_TRUE(level0 && level1 && level2);
  EXPECT_NEAR(level1->x_min - level0->x_min, 7.56, 0.1);
  EXPECT_NEAR(level2->x_min - level0->x_min, 15.12, 0.1);
}

// A test plan fitted to one page: Excel prints it at 72 % (text 7.92 pt) where the screen's
// grid gave 78 %.
TEST_F(ExcelGrid, FitToPageTakesExcelsWholePercent) {
  DecoWorkbook book;
  std::string rows;
  for (int r = 1; r <= 4; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\">" + inline_cell("A" + n, "Step" + n) + inline_cell("H" + n, "end" + n) + "</row>";
  }
  book.sheets = {DecoSheet{"Plan",
                           R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><sheetFormatPr defaultRowHeight="15"/><cols>)"
                           R"(<col min="2" max="2" width="30.85546875" customWidth="1"/><col min="3" max="3" width="34.5703125" customWidth="1"/>)"
                           R"(<col min="6" max="6" width="10.5703125" customWidth="1"/><col min="8" max="8" width="11.7109375" customWidth="1"/></cols><sheetData>)" +
                               rows + "</sheetData>" + kMargins + R"(<pageSetup scale="72" orientation="portrait"/>)"}};
  const Printed printed = print_book(book);
  const rt::Word* step = find_word(printed, "Step1");
  const rt::Word* end = find_word(printed, "end1");
  ASSERT_TRUE(step && end);
  EXPECT_EQ(printed.pages, 1u);
  // Columns A to G: each in whole dots, then scaled and cut to whole dots again (310, 1044,
  // 1170, 310, 310, 358, 310), the 3812 dots of Excel's lines at 50.88 and 508.42 pt.
  EXPECT_NEAR(end->x_min - step->x_min, 3812 * 0.12, 0.15);
  const rt::Word* step2 = find_word(printed, "Step2");
  ASSERT_TRUE(step2);
  EXPECT_NEAR(step2->y_min - step->y_min, 14.52 * 0.72, 0.05);
}

// Wrapped lines stand one printed row of their font apart: Calibri 11's 20-pixel row, 14.52 pt
// at 100 % (a stakeholder sheet), 10.45 at 72 % (a test plan: 10.44 and 10.46 by turns). The
// last line of bottom-aligned wrapped text stands a point above a single line at 100 % (a
// project plan's headings) and on the single line's own at 72 % (the test plan).
TEST_F(ExcelGrid, WrappedLinesStandAsExcelPrintsThem) {
  struct Case {
    const char* scale;
    double pitch;
    double raised;  // how far the wrapped text's foot stands above the single line's
  };
  const Case cases[] = {{"100", 14.52, 1.0}, {"72", 14.52 * 0.72, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("scale ") + c.scale);
    DecoWorkbook book;
    book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment wrapText="1"/></xf>)";
    book.sheets = {DecoSheet{"Plan",
                             R"(<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"/>)"
                             R"(<cols><col min="2" max="2" width="8.7109375" customWidth="1"/></cols><sheetData>)"
                             R"(<row r="1" ht="45" x14ac:dyDescent="0.25">)" + inline_cell("A1", "solo") +
                                 inline_cell("B1", "upper middle lower", 1) + "</row></sheetData>" + kMargins +
                                 R"(<pageSetup scale=")" + c.scale + R"(" orientation="portrait"/>)"}};
    const Printed printed = print_book(book);
    const rt::Word* solo = find_word(printed, "solo");
    const rt::Word* upper = find_word(printed, "upper");
    const rt::Word* middle = find_word(printed, "middle");
    const rt::Word* lower = find_word(printed, "lower");
    ASSERT_TRUE(solo && upper && middle && lower);
    EXPECT_NEAR(middle->y_min - upper->y_min, c.pitch, 0.05);
    EXPECT_NEAR(lower->y_min - middle->y_min, c.pitch, 0.05);
    EXPECT_NEAR(solo->y_max - lower->y_max, c.raised, 0.1);
  }
}

// Excel sets each glyph at its advance in whole dots of 600 to the inch at the printed size,
// itself a whole number of dots: its PDFs print "The measured voltage should be 12 V +/-"
// 132.24 pt wide at 72 % (7.92 pt), "Ersatzpersonal im Falle eines" 129.19 pt at 100 % (at
// 11.04 pt) and a 16 pt bold title 273.68 pt (at 15.96 pt), where whole points a glyph made
// it 2.9 % wider.
TEST_F(ExcelGrid, GlyphsStandAtExcelsPrintedAdvances) {
  struct Case {
    const char* scale;
    const char* text;
    int style;
    const char* first;
    const char* last;
    double width;
    double tolerance;
  };
  const Case cases[] = {
      {"72", "The measured voltage should be 12 V +/-", 0, "The", "+/-", 132.24, 0.2},
      {"100", "Ersatzpersonal im Falle eines", 0, "Ersatzpersonal", "eines", 129.19, 0.2},
      {"100", "Stakeholderanalyse | System: Sister-Shift", 1, "Stakeholderanalyse", "Sister-Shift", 273.68, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DecoWorkbook book;
    book.fonts = R"(<font><b/><sz val="16"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)";
    book.xfs = R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)";
    book.sheets = {DecoSheet{"Plan",
                             R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="60.7109375" customWidth="1"/></cols><sheetData>)"
                             R"(<row r="1">)" + inline_cell("A1", c.text, c.style) + "</row></sheetData>" + kMargins +
                                 R"(<pageSetup scale=")" + c.scale + R"(" orientation="portrait"/>)"}};
    const Printed printed = print_book(book);
    const rt::Word* first = find_word(printed, c.first);
    const rt::Word* last = find_word(printed, c.last);
    ASSERT_TRUE(first && last);
    EXPECT_NEAR(last->x_max - first->x_min, c.width, c.tolerance);
  }
}

// Excel pads cell text by a quarter of the digit at the printed size, in its printer's dots,
// and by 8 dots more on the left: Calibri 11 text starts 20 dots into its column and a
// number ends 12 short of its right edge; 20 pt text starts 30 dots in, and at 72 % Calibri
// 11 (printed at 66 dots) 17, as Excel's PDFs show.
TEST_F(ExcelGrid, CellTextKeepsExcelsPaddingAtEveryScale) {
  struct Case {
    const char* scale;
    int style;
    int left;   // dots
    int right;  // dots
  };
  const Case cases[] = {{"100", 0, 20, 12}, {"100", 1, 30, 22}, {"72", 0, 17, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scale) + " % style " + std::to_string(c.style));
    DecoWorkbook book;
    book.fonts = R"(<font><sz val="20"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)";
    book.xfs = R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)";
    const std::string s = c.style ? " s=\"1\"" : "";
    book.sheets = {DecoSheet{"Sheet1",
                             R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="17.7109375" customWidth="1"/></cols><sheetData>)"
                             R"(<row r="1">)" + inline_cell("A1", "left", c.style) + inline_cell("B1", "next", c.style) +
                                 R"(</row><row r="2"><c r="A2")" + s + R"(><v>12345</v></c></row></sheetData>)" + kMargins +
                                 R"(<pageSetup scale=")" + c.scale + R"(" orientation="portrait"/>)"}};
    const Printed printed = print_book(book);
    const rt::Word* left = find_word(printed, "left");
    const rt::Word* next = find_word(printed, "next");
    const rt::Word* number = find_word(printed, "12345");
    ASSERT_TRUE(left && next && number);
    const double dot = 72.0 / 600;
    EXPECT_NEAR(left->x_min - 50.4, c.left * dot, 0.05);
    // B's left edge, less A's right padding, is where the number ends.
    EXPECT_NEAR(next->x_min - c.left * dot - number->x_max, c.right * dot, 0.1);
  }
}

// A format's "." and "," print as the user's locale separates numbers, General numbers too;
// the C locale keeps the point and the comma.
TEST_F(ExcelGrid, NumbersPrintWithTheUsersSeparators) {
  struct Case {
    const char* environment;
    const char* grouped;
    const char* general;
  };
  const Case cases[] = {
      {"LC_ALL=de_DE.UTF-8 ", "1.234,50", "3,5"},
      {"LC_ALL= LC_NUMERIC= LANG=it_IT.UTF-8 ", "1.234,50", "3,5"},
      {"LC_ALL=C ", "1,234.50", "3.5"},
      {"LC_ALL= LC_NUMERIC=en_US.UTF-8 LANG=de_DE.UTF-8 ", "1,234.50", "3.5"},
  };
  DecoWorkbook book;
  book.xfs = R"(<xf numFmtId="4" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)";
  book.sheets = {DecoSheet{"Sheet1",
                           R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1"><c r="A1" s="1"><v>1234.5</v></c>)"
                           R"(<c r="B1"><v>3.5</v></c></row></sheetData>)" + std::string(kMargins)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    const Printed printed = print_book(book, c.environment);
    EXPECT_TRUE(find_word(printed, c.grouped));
    EXPECT_TRUE(find_word(printed, c.general));
  }
}

// A row's cells print where each of them prints alone on its row, whatever their alignment
// and however many share the row: left-aligned text from its column's left, centred text
// about its middle, a number against its right, a cell whose text spills past its column
// and italic text (which the writer leaves to the engine) among them.
TEST_F(ExcelGrid, CellsOfARowPrintWhereEachPrintsAlone) {
  DecoWorkbook book;
  book.fonts = R"(<font><i/><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)";
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="center"/></xf>)"
             R"(<xf numFmtId="4" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
             R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)";
  const auto number = [](const std::string& ref, const char* value) {
    return "<c r=\"" + ref + "\" s=\"2\"><v>" + value + "</v></c>";
  };
  // Row 1 holds every cell; rows 2 to 6 hold one each, in the same columns.
  const std::string together = inline_cell("A1", "alpha") + inline_cell("B1", "beta", 1) + number("C1", "12345.67") +
                               inline_cell("D1", "gamma", 3) + inline_cell("E1", "delta") +
                               inline_cell("G1", "epsilon spills over");
  const std::string apart = "<row r=\"2\">" + inline_cell("A2", "alpha") + "</row><row r=\"3\">" +
                            inline_cell("B3", "beta", 1) + "</row><row r=\"4\">" + number("C4", "12345.67") +
                            "</row><row r=\"5\">" + inline_cell("D5", "gamma", 3) + inline_cell("E5", "delta") +
                            "</row><row r=\"6\">" + inline_cell("G6", "epsilon spills over") + "</row>";
  book.sheets = {DecoSheet{"Sheet1",
                           R"(<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><cols><col min="1" max="7" width="11.7109375" customWidth="1"/></cols><sheetData>)"
                           R"(<row r="1">)" + together + "</row>" + apart + "</sheetData>" + kMargins}};
  const Printed printed = print_book(book);
  for (const char* text : {"alpha", "beta", "12,345.67", "gamma", "delta", "epsilon", "spills", "over"}) {
    SCOPED_TRACE(text);
    std::vector<const rt::Word*> found;
    for (const rt::Word& w : printed.words) {
      if (w.text == text) found.push_back(&w);
    }
    // Spilled text prints once in each column it crosses.
    ASSERT_TRUE(!found.empty() && found.size() % 2 == 0) << found.size();
    std::sort(found.begin(), found.end(), [](const rt::Word* a, const rt::Word* b) {
      return std::pair(a->y_min, a->x_min) < std::pair(b->y_min, b->x_min);
    });
    const std::size_t n = found.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_NEAR(found[i]->x_min, found[i + n]->x_min, 0.01);
      EXPECT_NEAR(found[i]->x_max, found[i + n]->x_max, 0.01);
      EXPECT_NEAR(found[i]->y_min, find_word(printed, "alpha")->y_min, 0.01) << "on the first row's line";
    }
  }
}

// Excel breaks wrapped text by its printed widths and wraps left-aligned text nearer the
// column's right edge than it keeps a single line: its test plan at 72 % fits "Measure
// voltage at Pin 38 of AT89S52" (122.04 pt) on the first line of a 216-pixel column but not
// "... Light Jumper pin 1" (123.48 pt), and moves "5%" of "... 5 V +/- 5%" to the second
// line of a 242-pixel column.
TEST_F(ExcelGrid, WrappedTextBreaksWhereExcelBreaksIt) {
  struct Case {
    const char* width;
    const char* text;
    const char* lead;
    const char* word;
    bool first_line;
  };
  const Case cases[] = {
      {"30.85546875", "Measure voltage at Pin 38 of AT89S52 with oscilloscope", "Measure", "AT89S52", true},
      {"30.85546875", "Measure voltage at Light Jumper pin 1 with oscilloscope", "Measure", "1", false},
      {"34.5703125", "The measured voltage should be 5 V +/- 5% with a ripple voltage of &lt; 50 mV.", "The", "5%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DecoWorkbook book;
    book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment vertical="top" wrapText="1"/></xf>)";
    book.sheets = {DecoSheet{"Plan",
                             R"(<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"/>)"
                             R"(<cols><col min="1" max="1" width=")" + std::string(c.width) +
                                 R"(" customWidth="1"/></cols><sheetData><row r="1" ht="45" x14ac:dyDescent="0.25">)" +
                                 inline_cell("A1", c.text, 1) + "</row></sheetData>" + kMargins +
                                 R"(<pageSetup scale="72" orientation="portrait"/>)"}};
    const Printed printed = print_book(book);
    const rt::Word* first = find_word(printed, c.lead);
    const rt::Word* word = find_word(printed, c.word);
    ASSERT_TRUE(first && word);
    EXPECT_EQ(std::abs(word->y_min - first->y_min) < 1.0, c.first_line) << word->y_min << " against " << first->y_min;
  }
}

// Vertically centred wrapped text of an odd number of lines puts its middle line where a
// single line of the row stands: a stakeholder sheet's "Patient" and the middle of the three
// lines beside it share the baseline at 544.63 pt in Excel's PDF. Centred across, the lines
// keep Calibri 11's 3 pt on the left and 2 pt on the right, half a point right of the
// column's middle, as that sheet's wrapped lines stand.
TEST_F(ExcelGrid, CentredWrappedLinesStandAroundTheSingleLine) {
  DecoWorkbook book;
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment vertical="center"/></xf>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf>)";
  book.sheets = {DecoSheet{"Stakeholder",
                           R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="8.7109375" customWidth="1"/></cols><sheetData>)"
                           R"(<row r="1" ht="75">)" + inline_cell("A1", "alphabet betamax gammaray", 2) +
                               inline_cell("B1", "Patient", 1) + "</row></sheetData>" + kMargins}};
  const Printed printed = print_book(book);
  const rt::Word* single = find_word(printed, "Patient");
  const rt::Word* top = find_word(printed, "alphabet");
  const rt::Word* middle = find_word(printed, "betamax");
  const rt::Word* bottom = find_word(printed, "gammaray");
  ASSERT_TRUE(single && top && middle && bottom);
  EXPECT_LT(top->y_min, middle->y_min);
  EXPECT_LT(middle->y_min, bottom->y_min);
  EXPECT_NEAR(middle->y_max, single->y_max, 0.1);
  // Column A: 61 pixels of 5.64 / 7 pt from the 0.7 in margin.
  const double middle_of_column = 50.4 + 61 * 5.64 / 7 / 2;
  EXPECT_NEAR((middle->x_min + middle->x_max) / 2 - middle_of_column, 0.5, 0.25);
}

// Fitted to one page tall, a sheet whose headings print counts their row of column letters
// with its rows: 60 rows of 14.52 pt fit 684 pt at 78 %, with the 13 pt headings row at 77 %.
// Page headers and footers stand in the margins, as in Excel, and count for nothing.
TEST_F(ExcelGrid, FitToPageCountsThePrintedHeadingsRow) {
  struct Case {
    const char* what;
    std::string options;
    double scale;
  };
  const Case cases[] = {
      {"without headings", "", 0.78},
      {"with headings", R"(<printOptions headings="1"/>)", 0.77},
      {"with a header and a footer", R"(<printOptions headings="1"/>)", 0.77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecoWorkbook book;
    std::string rows;
    for (int r = 1; r <= 60; ++r) {
      const std::string n = std::to_string(r);
      rows += "<row r=\"" + n + "\">" + inline_cell("A" + n, "r" + n) + "</row>";
    }
    const bool header = std::string(c.what).find("header") != std::string::npos;
    book.sheets = {DecoSheet{"Tall",
                             R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><sheetFormatPr defaultRowHeight="15"/><sheetData>)" +
                                 rows + "</sheetData>" + c.options + kMargins +
                                 R"(<pageSetup orientation="portrait" fitToWidth="1" fitToHeight="1"/>)" +
                                 (header ? R"(<headerFooter><oddHeader>&amp;C&amp;"-,Bold"&amp;20Quarterly plan</oddHeader><oddFooter>&amp;CPage &amp;P</oddFooter></headerFooter>)"
                                         : "")}};
    const Printed printed = print_book(book);
    EXPECT_EQ(printed.pages, 1u);
    const rt::Word* first = find_word(printed, "r10");
    const rt::Word* last = find_word(printed, "r50");
    ASSERT_TRUE(first && last);
    // Each 121-dot row scaled and cut to whole dots, as Excel prints a scaled sheet.
    EXPECT_NEAR((last->y_min - first->y_min) / 40, std::round(121 * c.scale) * 0.12, 0.02);
  }
}

// Thirty columns that fill the printable width exactly print on one page.
TEST_F(ExcelGrid, AnExactFitStaysOnOnePage) {
  DecoWorkbook book;
  std::string cells;
  for (int c = 0; c < 30; ++c) {
    std::string ref;
    for (int n = c + 1; n > 0; n = (n - 1) / 26) ref.insert(ref.begin(), static_cast<char>('A' + (n - 1) % 26));
    cells += inline_cell(ref + "1", c == 29 ? "z" : "a");
  }
  // 21 pixels a column, 16.92 pt printed: 507.6 pt across 612 - 2 x 52.2 pt.
  book.sheets = {DecoSheet{"Wide",
                           R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="30" width="3" customWidth="1"/></cols>)"
                           "<sheetData><row r=\"1\">" + cells + "</row></sheetData>" +
                               R"(<pageMargins left="0.725" right="0.725" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
                               R"(<pageSetup orientation="portrait"/>)"}};
  const Printed printed = print_book(book);
  ASSERT_TRUE(find_word(printed, "z"));
  EXPECT_EQ(printed.pages, 1u);
  EXPECT_EQ(find_word(printed, "z")->page, 0u);
}

// Reads the PPM of page 1 at `dpi` and answers the colour at a point (x, y from the top, pt).
struct Raster {
  int width = 0, height = 0;
  double pixels_per_point = 1.0;
  std::vector<std::uint8_t> rgb;
  // {-1, -1, -1} off the page.
  std::array<int, 3> at(double x_pt, double y_pt) const {
    const double x = x_pt * pixels_per_point, y = y_pt * pixels_per_point;
    if (!(x >= 0 && y >= 0 && x < width && y < height)) return {-1, -1, -1};
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    if (i + 2 >= rgb.size()) return {-1, -1, -1};
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// `page` from 1.
Raster raster(const std::vector<std::uint8_t>& pdf, int dpi = 72, int page = 1) {
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "p.pdf", pdf);
  const std::string n = std::to_string(page);
  rt::run_command("pdftoppm -r " + std::to_string(dpi) + " -f " + n + " -l " + n + " '" + (dir.path() / "p.pdf").string() + "' '" +
                  (dir.path() / "page").string() + "'");
  Raster out;
  out.pixels_per_point = dpi / 72.0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".ppm") continue;
    const std::vector<std::uint8_t> bytes = rt::read_bytes(entry.path());
    int maxval = 0, consumed = 0;
    const std::string header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 64)));
    if (std::sscanf(header.c_str(), "P6 %d %d %d%n", &out.width, &out.height, &maxval, &consumed) != 3) break;
    if (bytes.size() < static_cast<std::size_t>(consumed) + 1 + static_cast<std::size_t>(out.width) * out.height * 3) break;
    out.rgb.assign(bytes.begin() + consumed + 1, bytes.end());
  }
  return out;
}

// A character drawn as text by default that asks for its emoji look (U+FE0F after it) is
// drawn from the colour face, though the cell's own face has a glyph for it.
TEST_F(ExcelGrid, EmojiSelectorAsksForTheColourPicture) {
  if (rt::run_command("fc-list 'Noto Color Emoji' family").out.empty()) GTEST_SKIP() << "fonts-noto-color-emoji missing";
  const struct {
    const char* label;
    const char* text;
    bool colour;
  } cases[] = {
      {"Asked", "Asked \u2600\uFE0F", true},
      {"Plain", "Plain \u2600", false},
      {"Text", "Text \u2600\uFE0E", false},
      {"Smile", "Smile \U0001F600", true},
  };
  std::string rows;
  for (std::size_t r = 0; r < std::size(cases); ++r) {
    const std::string n = std::to_string(r + 1);
    rows += "<row r=\"" + n + "\">" + inline_cell("A" + n, cases[r].text) + "</row>";
  }
  DecoWorkbook book;
  book.sheets = {DecoSheet{"Status", "<sheetData>" + rows + "</sheetData>" + kMargins}};
  const Printed printed = print_book(book);
  const Raster page = raster(printed.pdf);
  ASSERT_GT(page.width, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const rt::Word* word = find_word(printed, c.label);
    ASSERT_TRUE(word);
    // The sun's and the smile's yellow and orange, right of the word, short of the picture
    // of the row below, which reaches a little above its text.
    int warm = 0;
    for (double y = word->y_min - 2; y < word->y_max + 1; ++y)
      for (double x = word->x_max; x < word->x_max + 24; ++x) {
        const auto p = page.at(x, y);
        warm += p[0] > 180 && p[2] >= 0 && p[2] < 120 && p[0] - p[2] > 100;
      }
    if (c.colour) {
      EXPECT_GT(warm, 10);
    } else {
      EXPECT_EQ(warm, 0);
    }
  }
}

// "Text that contains" finds its text whatever the case; a chart without its own fill hides
// the cells under it, as Excel's white chart area does.
TEST_F(ExcelGrid, ConditionalTextIgnoresCaseAndChartsHideTheirCells) {
  DecoWorkbook book;
  book.dxfs = R"(<dxf><fill><patternFill><bgColor rgb="FFFF0000"/></patternFill></fill></dxf>)";
  std::string rows;
  for (int r = 1; r <= 30; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\">" + inline_cell("A" + n, r % 2 ? "total" : "sum") + "</row>";
  }
  book.parts["xl/charts/chart1.xml"] = testing::bar_chart_part("Sales");
  book.sheets = {DecoSheet{"Sheet1",
                           R"(<sheetFormatPr defaultRowHeight="15"/><sheetData>)" + rows + "</sheetData>" +
                               R"(<conditionalFormatting sqref="A1:A30"><cfRule type="containsText" dxfId="0" priority="1" operator="containsText" text="Total">)"
                               R"(<formula>NOT(ISERROR(SEARCH("Total",A1)))</formula></cfRule></conditionalFormatting>)" +
                               kMargins + R"(<drawing r:id="rId1"/>)",
                           testing::chart_anchor(0, 20, 6, 30, "rIdChart"),
                           {{"rIdChart", "../charts/chart1.xml"}}}};
  const Printed printed = print_book(book);
  const Raster page = raster(printed.pdf);
  ASSERT_GT(page.width, 0);
  // Row 1 ("total") is red; row 2 ("sum") is not. Rows of 14.52 pt from 54 pt down.
  const double x = 50.4 + 45;
  EXPECT_EQ(page.at(x, 54 + 14.52 * 0.5), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(page.at(x, 54 + 14.52 * 1.5), (std::array<int, 3>{255, 255, 255}));
  // Row 23 is red too but lies under the chart (rows 21 to 30): no red across it.
  int red = 0;
  for (double across = 51; across < 50.4 + 51; across += 1) red += page.at(across, 54 + 14.52 * 22.5) == std::array<int, 3>{255, 0, 0};
  EXPECT_EQ(red, 0);
}

// Conditional fills over adjacent cells print as one band, the printed grid lines under
// them, as Excel prints a Gantt chart's bars.
TEST_F(ExcelGrid, ConditionalFillsOfNeighboursPrintAsOneBand) {
  DecoWorkbook book;
  book.dxfs = R"(<dxf><fill><patternFill><bgColor rgb="FF7030A0"/></patternFill></fill></dxf>)";
  std::string cells;
  for (char c = 'B'; c <= 'M'; ++c) cells += std::string("<c r=\"") + c + "1\"/>";
  book.sheets = {DecoSheet{"Sheet1",
                           R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="2" max="13" width="2.7109375" customWidth="1"/></cols><sheetData><row r="1">)" +
                               inline_cell("A1", "Task") + cells + R"(</row><row r="2">)" + inline_cell("A2", "Next") +
                               "</row></sheetData>" +
                               R"(<conditionalFormatting sqref="B1:M1"><cfRule type="expression" dxfId="0" priority="1"><formula>COLUMN()&gt;=4</formula></cfRule></conditionalFormatting>)"
                               R"(<printOptions gridLines="1"/>)" + kMargins}};
  const Printed printed = print_book(book);
  const Raster page = raster(printed.pdf);
  ASSERT_GT(page.width, 0);
  // Columns D to M of 19 pixels, 15.3 pt each printed, from the margin after A (64) and B, C.
  const double pixel = 5.64 / 7;
  const double from = 50.4 + (64 + 2 * 19) * pixel, to = from + 10 * 19 * pixel;
  const double y = 54 + 14.52 / 2;
  int other = 0;
  for (double x = from + 2; x < to - 2; x += 1) other += page.at(x, y) != std::array<int, 3>{112, 48, 160};
  EXPECT_EQ(other, 0);
  EXPECT_NE(page.at(from - 5, y), (std::array<int, 3>{112, 48, 160}));
}

// Text set to the top of a tall merged row stands at its top, level with the first line of
// the top-aligned text beside it, as in Excel's PDF of a test plan ("Description:" and
// "Checks the power supply output." both at 85.40 pt), not in the row's middle.
TEST_F(ExcelGrid, TopAlignedTextOfAMergeStandsAtTheRowsTop) {
  DecoWorkbook book;
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment vertical="top"/></xf>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment vertical="top" wrapText="1"/></xf>)";
  book.sheets = {DecoSheet{"Plan",
                           R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="3" max="3" width="30" customWidth="1"/></cols>)"
                           R"(<sheetData><row r="1" ht="51" customHeight="1">)" +
                               inline_cell("A1", "Description:", 1) + R"(<c r="B1" s="1"/>)" +
                               inline_cell("C1", "Checks the power supply output when the device is plugged in.", 2) +
                               R"(</row><row r="2">)" + inline_cell("A2", "below") + R"(</row></sheetData>)"
                               R"(<mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells>)" + kMargins}};
  const Printed printed = print_book(book);
  const rt::Word* label = find_word(printed, "Description:");
  const rt::Word* first = find_word(printed, "Checks");
  ASSERT_TRUE(label && first);
  EXPECT_NEAR(label->y_min, first->y_min, 0.5);
  EXPECT_LT(label->y_min, 54 + 6);
}

// A conditional format whose border Excel wrote as "None" (its sides without a line) takes
// the cells' own light borders away under the bar, which prints as one band; a format
// without a border leaves them on the bar.
TEST_F(ExcelGrid, ConditionalFormatsClearTheBordersTheyWriteEmpty) {
  struct Case {
    const char* border;
    bool band;
  };
  const Case cases[] = {{"<border><left/><right/><top/><bottom/></border>", true}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.border);
    DecoWorkbook book;
    book.dxfs = std::string(R"(<dxf><fill><patternFill><bgColor rgb="FF7030A0"/></patternFill></fill>)") + c.border + "</dxf>";
    book.borders =
        R"(<border><left style="thin"><color rgb="FFD9D9D9"/></left><right style="thin"><color rgb="FFD9D9D9"/></right>)"
        R"(<top style="thin"><color rgb="FFD9D9D9"/></top><bottom style="thin"><color rgb="FFD9D9D9"/></bottom><diagonal/></border>)";
    book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1"/>)";
    std::string cells;
    for (char col = 'B'; col <= 'M'; ++col) cells += std::string("<c r=\"") + col + "2\" s=\"1\"/>";
    book.sheets = {DecoSheet{"Sheet1",
                             R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="2" max="13" width="2.7109375" customWidth="1"/></cols><sheetData>)"
                             R"(<row r="1">)" + inline_cell("A1", "Task") + R"(</row><row r="2">)" + inline_cell("A2", "Bar") +
                                 cells + R"(</row><row r="3">)" + inline_cell("A3", "Next") + "</row></sheetData>" +
                                 R"(<conditionalFormatting sqref="B2:M2"><cfRule type="expression" dxfId="0" priority="1"><formula>COLUMN()&gt;=4</formula></cfRule></conditionalFormatting>)" +
                                 kMargins}};
    const Printed printed = print_book(book);
    const Raster page = raster(printed.pdf);
    ASSERT_GT(page.width, 0);
    // Columns D to M of 19 pixels, 15.3 pt each printed, from the margin after A (64) and B, C.
    const double pixel = 5.64 / 7;
    const double from = 50.4 + (64 + 2 * 19) * pixel, to = from + 10 * 19 * pixel;
    const double y = 54 + 14.52 + 14.52 / 2;
    int other = 0;
    for (double x = from + 2; x < to - 2; x += 1) other += page.at(x, y) != std::array<int, 3>{112, 48, 160};
    if (c.band) {
      EXPECT_EQ(other, 0);
    } else {
      EXPECT_GT(other, 0);
    }
  }
}

// A centred title wider than its merge runs on over the empty columns on both sides.
TEST_F(ExcelGrid, ACentredTitleRunsOverItsEmptyNeighbours) {
  DecoWorkbook book;
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="center"/></xf>)";
  book.sheets = {DecoSheet{"Sheet1",
                           R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1">)" +
                               inline_cell("C1", "Quarterly results of every department together", 1) +
                               R"(</row><row r="2">)" + inline_cell("A2", "left") + inline_cell("F2", "right") +
                               R"(</row></sheetData><mergeCells count="1"><mergeCell ref="C1:D1"/></mergeCells>)" + kMargins}};
  const Printed printed = print_book(book);
  const rt::Word* first = find_word(printed, "Quarterly");
  const rt::Word* last = find_word(printed, "together");
  ASSERT_TRUE(first && last);
  const double column = 64 * 5.64 / 7;
  const double merge_left = 50.4 + 2 * column, merge_right = merge_left + 2 * column;
  EXPECT_LT(first->x_min, merge_left - 10);
  EXPECT_GT(last->x_max, merge_right + 10);
  // Centred on the merge.
  EXPECT_NEAR((first->x_min + last->x_max) / 2, (merge_left + merge_right) / 2, 3.0);
}

// A merge cut by a column page break prints its line as over the whole merge: a centred
// title stands centred on all the merge's columns, and the page after the break shows the
// rest of it, as Excel printed a four-column stakeholder table whose fourth column went to
// a page of its own.
TEST_F(ExcelGrid, AMergeCutByAPageBreakKeepsItsLineWhole) {
  struct Case {
    const char* name;
    const char* title;
    bool reaches_next_page;
  };
  const Case cases[] = {
      {"short", "Stakeholder analysis", false},
      {"long", "Stakeholder analysis of the shift planning system for every ward", true},
  };
  // 222, 190, 156 and 232 pixels: A to C fill the first page, D goes to the next.
  const double px = 5.64 / 7;
  const double abc = (222 + 190 + 156) * px, merge = abc + 232 * px;
  for (const Case& c : cases) {
    DecoWorkbook book;
    book.fonts = R"(<font><b/><sz val="16"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)";
    book.xfs = R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="center"/></xf>)";
    book.sheets = {DecoSheet{"Sheet1",
                             R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="31.7109375" customWidth="1"/>)"
                             R"(<col min="2" max="2" width="27.140625" customWidth="1"/><col min="3" max="3" width="22.28515625" customWidth="1"/>)"
                             R"(<col min="4" max="4" width="33.140625" customWidth="1"/></cols><sheetData><row r="1" ht="21">)" +
                                 inline_cell("A1", c.title, 1) + R"(<c r="B1" s="1"/><c r="C1" s="1"/><c r="D1" s="1"/></row><row r="2">)" +
                                 inline_cell("A2", "a2") + inline_cell("D2", "d2") +
                                 R"(</row></sheetData><mergeCells count="1"><mergeCell ref="A1:D1"/></mergeCells>)" + kMargins}};
    const Printed printed = print_book(book);
    const rt::Word* d2 = find_word(printed, "d2");
    ASSERT_TRUE(d2) << c.name;
    ASSERT_EQ(d2->page, 1u) << c.name << ": column D prints on a page of its own";
    std::vector<const rt::Word*> first_page, next_page;
    for (const rt::Word& w : printed.words) {
      if (w.text == "a2" || w.text == "d2") continue;
      (w.page == 0 ? first_page : next_page).push_back(&w);
    }
    ASSERT_FALSE(first_page.empty()) << c.name;
    const double left = first_page.front()->x_min;
    double right = first_page.back()->x_max;
    if (c.reaches_next_page) {
      // The words past the break print on the next page, moved left by the first page's columns.
      ASSERT_FALSE(next_page.empty()) << c.name;
      right = next_page.back()->x_max + abc;
      EXPECT_GT(next_page.back()->x_max, 50.4 + 10) << c.name;
    } else {
      EXPECT_TRUE(next_page.empty()) << c.name;
    }
    EXPECT_NEAR((left + right) / 2, 50.4 + merge / 2, 3.0) << c.name;
  }
}

// A merge cut by a column break prints as one cell clipped at each page's edge: a Gantt
// chart's week headings keep their medium sides where the merge starts and ends, none at
// the cut.
TEST_F(ExcelGrid, AMergeCutByAColumnBreakDrawsNoSideAtTheCut) {
  DecoWorkbook book;
  const std::string medium = R"(style="medium"><color auto="1"/>)";
  book.borders = "<border><left " + medium + "</left><right/><top " + medium + "</top><bottom " + medium +
                 "</bottom><diagonal/></border><border><left/><right/><top " + medium + "</top><bottom " + medium +
                 "</bottom><diagonal/></border><border><left/><right " + medium + "</right><top " + medium +
                 "</top><bottom " + medium + "</bottom><diagonal/></border>";
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1"/>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="2" xfId="0" applyBorder="1"/>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="3" xfId="0" applyBorder="1"/>)";
  // Four columns of 280 pixels, 1880 dots (225.6 pt): A and B fill the first page, C and D the next.
  book.sheets = {DecoSheet{"Sheet1",
                           R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="4" width="40" customWidth="1"/></cols>)"
                           R"(<sheetData><row r="1">)" + inline_cell("A1", "Week", 1) +
                               R"(<c r="B1" s="2"/><c r="C1" s="2"/><c r="D1" s="3"/></row><row r="2">)" +
                               inline_cell("A2", "a2") + inline_cell("D2", "d2") +
                               R"(</row></sheetData><mergeCells count="1"><mergeCell ref="A1:D1"/></mergeCells>)" + kMargins}};
  const Printed printed = print_book(book);
  const rt::Word* d2 = find_word(printed, "d2");
  ASSERT_TRUE(d2);
  ASSERT_EQ(d2->page, 1u);
  const std::array<int, 3> black{0, 0, 0};
  const double left = 50.4 + 0.48, cut = left + 2 * 225.6, middle = 54 + 7;
  const Raster first = raster(printed.pdf, 600, 1), next = raster(printed.pdf, 600, 2);
  ASSERT_GT(first.width, 0);
  ASSERT_GT(next.width, 0);
  EXPECT_EQ(first.at(left, middle), black);
  EXPECT_NE(first.at(cut, middle), black);
  EXPECT_NE(next.at(left, middle), black);
  EXPECT_EQ(next.at(cut, middle), black);
  // The top side runs on across the cut on both pages.
  EXPECT_EQ(first.at(cut - 5, 54 + 0.48), black);
  EXPECT_EQ(next.at(left + 5, 54 + 0.48), black);
}

// Turned text prints turned, up or down, or as stacked letters, and a row without a height
// grows to hold it, as Excel fits such rows.
TEST_F(ExcelGrid, TurnedTextStandsTurnedInItsGrownRow) {
  DecoWorkbook book;
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment textRotation="90"/></xf>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment textRotation="180"/></xf>)"
             R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="center" textRotation="255"/></xf>)";
  book.sheets = {DecoSheet{"Sheet1",
                           R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1">)" + inline_cell("A1", "level") +
                               inline_cell("B1", "Upward", 1) + inline_cell("C1", "Downward", 2) + inline_cell("D1", "Stack", 3) +
                               R"(</row><row r="2">)" + inline_cell("A2", "below") + "</row></sheetData>" + kMargins}};
  const Printed printed = print_book(book);
  const rt::Word* up = find_word(printed, "Upward");
  const rt::Word* down = find_word(printed, "Downward");
  const rt::Word* below = find_word(printed, "below");
  ASSERT_TRUE(up && down && below);
  // Upright boxes: taller than wide.
  EXPECT_GT(up->y_max - up->y_min, 2 * (up->x_max - up->x_min));
  EXPECT_GT(down->y_max - down->y_min, 2 * (down->x_max - down->x_min));
  // The row holds the turned words, the next row starts under them.
  EXPECT_GT(below->y_min, std::max(up->y_max, down->y_max));
  // Stacked letters, one under the other in column D.
  double previous = 0;
  for (const char* letter : {"S", "t", "a", "c", "k"}) {
    const rt::Word* w = find_word(printed, letter);
    ASSERT_TRUE(w) << letter;
    EXPECT_GT(w->y_min, previous) << letter;
    EXPECT_GT(w->x_min, 50.4 + 3 * 64 * 5.64 / 7) << letter;
    previous = w->y_min;
  }
  EXPECT_GT(below->y_min, previous);
}

// A horizontal bar chart with a data table prints the table under its value labels: the
// categories across, the series' values under them, the category names still beside the bars.
TEST_F(ExcelGrid, BarsAcrossPrintTheirDataTable) {
  DecoWorkbook book;
  const std::string table =
      R"(<c:dTable><c:showHorzBorder val="1"/><c:showVertBorder val="1"/><c:showOutline val="1"/><c:showKeys val="1"/></c:dTable>)";
  std::vector<std::uint8_t> part = testing::bar_chart_part("Sales", true, table);
  std::string xml(part.begin(), part.end());
  xml.replace(xml.find(R"(<c:barDir val="col"/>)"), 21, R"(<c:barDir val="bar"/>)");
  book.parts["xl/charts/chart1.xml"] = std::vector<std::uint8_t>(xml.begin(), xml.end());
  book.sheets = {DecoSheet{"Sheet1", R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1">)" + inline_cell("A1", "Data") +
                                         "</row></sheetData>" + kMargins + R"(<drawing r:id="rId1"/>)",
                           testing::chart_anchor(1, 2, 9, 24, "rIdChart"), {{"rIdChart", "../charts/chart1.xml"}}}};
  const Printed printed = print_book(book);
  std::vector<const rt::Word*> q1, forty;
  for (const rt::Word& w : printed.words) {
    if (w.text == "Q1") q1.push_back(&w);
    if (w.text == "40") forty.push_back(&w);
  }
  // Q1 beside its bar and in the table's head; 40 on the value axis and in the table.
  ASSERT_EQ(q1.size(), 2u);
  ASSERT_GE(forty.size(), 2u);
  const rt::Word* head = q1[0]->y_min > q1[1]->y_min ? q1[0] : q1[1];
  const rt::Word* axis = q1[0]->y_min > q1[1]->y_min ? q1[1] : q1[0];
  EXPECT_LT(axis->x_max, head->x_min);
  const rt::Word* value = *std::max_element(forty.begin(), forty.end(), [](const rt::Word* a, const rt::Word* b) { return a->y_min < b->y_min; });
  EXPECT_GT(value->y_min, head->y_max);
  // All of it inside the chart's frame: rows 3 to 24 from the top margin.
  EXPECT_LT(value->y_max, 54 + 24 * 14.52);
}

// A sheet is as large as what it holds, not as its declared dimension or the distance
// between its cells: Excel prints the pages that hold something, A1's first, and skips the
// empty pages between.
TEST_F(ExcelGrid, FarCellsPrintOnlyThePagesThatHoldThem) {
  struct Case {
    const char* what;
    std::string dimension;
    std::string rows;
    std::vector<std::string> words;  // the words in page order, each on a page of its own
  };
  const Case cases[] = {
      {"one cell at the grid's corner", "XFD1048576",
       R"(<row r="1048576">)" + inline_cell("XFD1048576", "corner") + "</row>", {"corner"}},
      {"a dimension over the whole grid", "A1:XFD1048576", R"(<row r="1">)" + inline_cell("A1", "hello") + "</row>",
       {"hello"}},
      {"A1 and the corner", "A1:XFD1048576",
       R"(<row r="1">)" + inline_cell("A1", "hello") + R"(</row><row r="1048576">)" +
           inline_cell("XFD1048576", "corner") + "</row>",
       {"hello", "corner"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecoWorkbook book;
    book.sheets = {DecoSheet{"Sheet1", "<dimension ref=\"" + c.dimension +
                                           R"("/><sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/><sheetData>)" +
                                           c.rows + "</sheetData>" + kMargins + R"(<pageSetup orientation="portrait"/>)"}};
    const Printed printed = print_book(book);
    const auto info = rt::pdf_info(printed.pdf);
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("Pages:           " + std::to_string(c.words.size()) + "\n"), std::string::npos) << *info;
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      const rt::Word* word = find_word(printed, c.words[i]);
      ASSERT_TRUE(word) << c.words[i];
      EXPECT_EQ(word->page, i) << c.words[i];
      // The page is one of those counted from A1: a far cell stands where its page puts it.
      EXPECT_GT(word->x_min, 50.4) << c.words[i];
      EXPECT_LT(word->x_max, 612 - 50.4) << c.words[i];
      EXPECT_GT(word->y_min, 54) << c.words[i];
      EXPECT_LT(word->y_max, 792 - 54) << c.words[i];
      if (c.words[i] == "hello") {
        EXPECT_LT(word->y_min, 54 + 14.52);
      }
    }
  }
}

// Excel picks the digits of a General number from the column's width on the screen, in
// whole pixels, whatever the column prints: Calibri 11's default column is 64 pixels, 5 of
// them padding, where 1.041392685 shows 1.041393 (Excel's PDF prints it so); a column of
// 12.71 digits (94 pixels) holds all its digits.
TEST_F(ExcelGrid, GeneralNumbersShowTheDigitsOfTheScreensColumn) {
  const struct {
    const char* cols;
    const char* shown;
  } cases[] = {
      {"", "1.041393"},
      {R"(<cols><col min="1" max="1" width="12.7109375" customWidth="1"/></cols>)", "1.041392685"},
  };
  for (const auto& c : cases) {
    DecoWorkbook book;
    book.sheets = {DecoSheet{"Sheet1", std::string(R"(<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/>)") +
                                           c.cols + R"(<sheetData><row r="1"><c r="A1"><v>1.041392685</v></c>)" +
                                           inline_cell("C1", "end") + "</row></sheetData>" + kMargins}};
    const Printed printed = print_book(book);
    EXPECT_NE(find_word(printed, c.shown), nullptr) << c.shown;
    EXPECT_NE(find_word(printed, "end"), nullptr);
  }
}

// Excel for Mac writes a theme font as "Calibri (Textkörper)" and prints Calibri; a face it
// has not (an East Asian sans declared with the Japanese character set) prints in a sans.
TEST_F(ExcelGrid, FacesOutsideTheTablesPrintInTheirThemeFaceOrTheirKind) {
  if (!rt::tool_available("pdffonts")) GTEST_SKIP() << "pdffonts missing";
  DecoWorkbook book;
  book.default_font = "<font><sz val=\"12\"/><color theme=\"1\"/><name val=\"Calibri (Textk\xC3\xB6rper)\"/>"
                      "<family val=\"2\"/></font>";
  book.fonts = R"(<font><sz val="12"/><name val="Adobe Fan Heiti Std B"/><family val="2"/><charset val="128"/></font>)";
  book.xfs = R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)";
  book.sheets = {DecoSheet{"Tabelle1", std::string("<sheetData><row r=\"1\">") + inline_cell("A1", "Budget") +
                                           "</row><row r=\"2\">" + inline_cell("A2", "Plan", 1) + "</row></sheetData>" +
                                           kMargins}};
  const Printed printed = print_book(book);
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "out.pdf", printed.pdf);
  const auto fonts = rt::run_command("pdffonts '" + (dir.path() / "out.pdf").string() + "'");
  ASSERT_EQ(fonts.exit_code, 0);
  EXPECT_NE(fonts.out.find("Carlito"), std::string::npos) << fonts.out;
  for (const char* serif : {"C059", "Serif", "Tinos", "Mincho", "Batang"}) {
    EXPECT_EQ(fonts.out.find(serif), std::string::npos) << serif << "\n" << fonts.out;
  }
}

// A sheet that names no paper prints on the user's: A4 where the locale says so, Letter
// as before when no locale is set.
TEST_F(ExcelGrid, ASheetWithoutPaperPrintsOnTheUsersPaper) {
  DecoWorkbook book;
  std::string rows;
  for (int r = 1; r <= 3; ++r) rows += "<row r=\"" + std::to_string(r) + "\">" + inline_cell("A" + std::to_string(r), "Zeile") + "</row>";
  const std::string margins =
      R"(<pageMargins left="0.7874015748031497" right="0.7874015748031497" top="0.7874015748031497" )"
      R"(bottom="0.7874015748031497" header="0.31496062992125984" footer="0.31496062992125984"/>)";
  struct Case {
    const char* environment;
    const char* setup;
    const char* size;
  };
  const Case cases[] = {
      {"env -u LC_ALL -u LANG LC_PAPER=de_DE.UTF-8", "", "595.28 x 841.89"},
      {"env -u LC_PAPER LC_ALL=de_AT.UTF-8", "", "595.28 x 841.89"},
      {"env -u LC_ALL -u LC_PAPER LANG=en_US.UTF-8", "", "612 x 792"},
      {"env -u LC_ALL -u LC_PAPER -u LANG", "", "612 x 792"},
      // A page setup Excel wrote names its paper: Letter, whatever the locale.
      {"env -u LC_ALL -u LANG LC_PAPER=de_DE.UTF-8", R"(<pageSetup orientation="portrait"/>)", "612 x 792"},
  };
  for (const Case& c : cases) {
    book.sheets = {DecoSheet{"Tabelle1", "<sheetData>" + rows + "</sheetData>" + margins + c.setup}};
    const rt::TempDir dir;
    rt::write_bytes(dir.path() / "book.xlsx", book.bytes());
    const auto result = rt::run_command(std::string(c.environment) + " " + QV_BIN + "/qv convert '" +
                                        (dir.path() / "book.xlsx").string() + "' pdf 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.out;
    const auto info = rt::pdf_info(rt::read_bytes(dir.path() / "book.pdf"));
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("size:  " + std::string(c.size) + " pts"), std::string::npos)
        << c.environment << c.setup << "\n" << *info;
  }
}

// Excel shows a formatted number whole when its printed text fits the printed column less
// the cell's padding: "12,000.00 €" (52.3 pt in Calibri 11) in a column of 72 pixels
// (58 pt), hashes in one of 64; a German user's "12.000,00 €" alike.
TEST_F(ExcelGrid, AFormattedNumberThatFitsItsPrintedColumnPrintsWhole) {
  struct Case {
    const char* width;
    bool whole;
    const char* environment = "";
    const char* number = "12,000.00";
  };
  const Case cases[] = {{"10.28515625", true},
                        {"14.42578125", true},
                        {"8.7109375", false},
                        {"10.28515625", true, "LC_ALL=de_DE.UTF-8 ", "12.000,00"},
                        {"8.7109375", false, "LC_ALL=de_DE.UTF-8 ", "12.000,00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    DecoWorkbook book;
    book.xfs = R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)";
    book.sheets = {DecoSheet{"Tabelle1", std::string(R"(<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/>)") +
                                             "<cols><col min=\"1\" max=\"1\" width=\"" + c.width +
                                             "\" customWidth=\"1\"/></cols><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\">"
                                             "<v>12000</v></c>" + inline_cell("B1", "next") + "</row></sheetData>" +
                                             kMargins}};
    book.num_formats = std::string(R"(<numFmt numFmtId="164" formatCode="#,##0.00\ &quot;)") + "\xE2\x82\xAC" + "&quot;\"/>";
    const Printed printed = print_book(book, c.environment);
    const bool whole = find_word(printed, c.number) != nullptr && find_word(printed, "\xE2\x82\xAC") != nullptr;
    EXPECT_EQ(whole, c.whole) << c.width;
    if (!c.whole) {
      const auto hashes = std::find_if(printed.words.begin(), printed.words.end(),
                                       [](const rt::Word& w) { return w.text.find("###") == 0; });
      EXPECT_NE(hashes, printed.words.end()) << c.width;
    }
  }
}

// Excel prints each column in whole dots of 600 to the inch, and a scaled sheet's columns and
// rows again in whole dots of the scaled size: a Gantt chart's 20-pixel Calibri 11 columns
// stand 134 dots apart (seven take 938 in its PDF, not the pixels' 940), a test plan's at
// 72 % 96, and its rows of 45 pt 261 dots (31.32 pt) where the unscaled 363 give 261.36.
TEST_F(ExcelGrid, ColumnsAndRowsPrintInWholeDots) {
  struct Case {
    const char* name;
    std::string setup;
    double columns;  // from A's text to Z's, pt
    double rows;     // from row 1's text to row 4's, pt
  };
  const Case cases[] = {
      {"unscaled", R"(<pageSetup orientation="portrait"/>)", 25 * 134 * 0.12, 3 * 363 * 0.12},
      {"72 %", R"(<pageSetup scale="72" orientation="portrait"/>)", 25 * 96 * 0.12, 3 * 261 * 0.12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoWorkbook book;
    std::string rows;
    for (int r = 1; r <= 4; ++r) {
      const std::string n = std::to_string(r);
      rows += "<row r=\"" + n + "\" ht=\"45\" customHeight=\"1\">" + inline_cell("A" + n, "a" + n) +
              inline_cell("Z" + n, "z" + n) + "</row>";
    }
    book.sheets = {DecoSheet{"Gantt",
                             R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="26" width="2.8203125" customWidth="1"/></cols><sheetData>)" +
                                 rows + "</sheetData>" + kMargins + c.setup}};
    const Printed printed = print_book(book);
    const rt::Word* a1 = find_word(printed, "a1");
    const rt::Word* z1 = find_word(printed, "z1");
    const rt::Word* a4 = find_word(printed, "a4");
    ASSERT_TRUE(a1 && z1 && a4);
    EXPECT_NEAR(z1->x_min - a1->x_min, c.columns, 0.1);
    EXPECT_NEAR(a4->y_min - a1->y_min, c.rows, 0.05);
  }
}

// Excel's printed fills start 4 dots (0.48 pt) past their grid lines and end 5 past the next,
// at any scale: a project plan's row bands at 18.48 pt from its 0.25 in margin, a stakeholder
// sheet's and a test plan's (72 %) at 50.88 pt from 0.7 in, each 54.48 pt from the top.
TEST_F(ExcelGrid, FillsStartWhereExcelPrintsThem) {
  for (const char* setup : {R"(<pageSetup orientation="portrait"/>)", R"(<pageSetup scale="72" orientation="portrait"/>)"}) {
    SCOPED_TRACE(setup);
    DecoWorkbook book;
    book.fills = R"(<fill><patternFill patternType="solid"><fgColor rgb="FF00B050"/><bgColor indexed="64"/></patternFill></fill>)";
    book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="2" borderId="0" xfId="0" applyFill="1"/>)";
    book.sheets = {DecoSheet{"Sheet1",
                             R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1">)" + inline_cell("A1", "x", 1) +
                                 R"(<c r="B1" s="1"/></row></sheetData>)" + kMargins + setup}};
    const Printed printed = print_book(book);
    const Raster page = raster(printed.pdf, 600);
    ASSERT_GT(page.width, 0);
    const std::array<int, 3> green{0, 176, 80};
    const double edge = 50.4 + 0.48, top = 54 + 0.48;
    EXPECT_EQ(page.at(edge + 0.06, top + 5), green);
    EXPECT_NE(page.at(edge - 0.18, top + 5), green);
    EXPECT_EQ(page.at(edge + 20, top + 0.06), green);
    EXPECT_NE(page.at(edge + 20, top - 0.18), green);
    // It ends 5 dots past row 2's grid line, a dot past where a fill of row 2 would start
    // (a project plan's grey bands reach 0.6 pt past their rows).
    const double foot = 54 + (std::string(setup).find("72") == std::string::npos ? 121 : 87) * 0.12 + 0.6;
    EXPECT_EQ(page.at(edge + 20, foot - 0.06), green);
    EXPECT_NE(page.at(edge + 20, foot + 0.06), green);
  }
}

// How far a fill of `colour` over white runs down the first page at `x_pt`, its partly
// covered dots counted by their share. At 2400 to the inch, so that the rasteriser's
// snapping of edges to its pixels stays under 0.03 pt.
double fill_length_down(const std::vector<std::uint8_t>& pdf, double x_pt, const std::array<int, 3>& colour) {
  constexpr int kDpi = 2400;
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "p.pdf", pdf);
  rt::run_command("pdftoppm -r " + std::to_string(kDpi) + " -x " + std::to_string(static_cast<int>(x_pt * kDpi / 72)) +
                  " -y 0 -W 1 -H 40000 -f 1 -l 1 '" + (dir.path() / "p.pdf").string() + "' '" + (dir.path() / "col").string() + "'");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".ppm") continue;
    const std::vector<std::uint8_t> bytes = rt::read_bytes(entry.path());
    int width = 0, height = 0, maxval = 0, consumed = 0;
    const std::string header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 64)));
    if (std::sscanf(header.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 || width != 1) return 0;
    double covered = 0;
    for (int row = 0; row < height; ++row) {
      const std::size_t k = static_cast<std::size_t>(consumed) + 1 + static_cast<std::size_t>(row) * 3;
      if (k + 2 >= bytes.size()) break;
      const int r = bytes[k], g = bytes[k + 1], b = bytes[k + 2];
      // Between the colour and white in every channel, white itself aside.
      const auto between = [](int v, int c) { return v >= std::min(c, 255) && v <= 255; };
      if (r == 255 && g == 255 && b == 255) continue;
      if (!between(r, colour[0]) || !between(g, colour[1]) || !between(b, colour[2])) continue;
      covered += colour[1] < 255 ? (255.0 - g) / (255.0 - colour[1]) : (255.0 - r) / (255.0 - colour[0]);
    }
    return covered * 72 / kDpi;
  }
  return 0;
}

// Excel for Mac's fills reach a dot of its 300 to the inch past the next grid lines: a
// budget's bands end 0.24 pt below the line under them where Excel for Windows' end 0.12,
// on a sheet centred down the page as well.
TEST_F(ExcelGrid, ExcelForMacFillsReachAMacDot) {
  struct Case {
    const char* name;
    bool mac;
    const char* options;
    double length;  // of the fill down the page: its row and the reach
    std::optional<double> top;
  };
  const Case cases[] = {
      // Row 1 prints 63 dots of 300 to the inch (15.12 pt) from 0.48 pt under the margin.
      {"Mac", true, "", 15.12 + 0.24, 54 + 0.48},
      {"Mac centred down", true, R"(<printOptions verticalCentered="1"/>)", 15.12 + 0.24, std::nullopt},
      {"Windows", false, "", 14.52 + 0.12, std::nullopt},
      {"Windows centred down", false, R"(<printOptions verticalCentered="1"/>)", 14.52 + 0.12, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoWorkbook book;
    if (c.mac) {
      book.parts["docProps/app.xml"] = rt::bytes_of(
          R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Microsoft Macintosh Excel</Application></Properties>)");
    }
    book.fills = R"(<fill><patternFill patternType="solid"><fgColor rgb="FF00B050"/><bgColor indexed="64"/></patternFill></fill>)";
    book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="2" borderId="0" xfId="0" applyFill="1"/>)";
    book.sheets = {DecoSheet{"Sheet1", R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1">)" +
                                           inline_cell("A1", "x", 1) + R"(</row><row r="2">)" + inline_cell("A2", "y") +
                                           "</row></sheetData>" + c.options + kMargins +
                                           R"(<pageSetup orientation="portrait"/>)"}};
    const Printed printed = print_book(book);
    const Raster page = raster(printed.pdf, 600);
    ASSERT_GT(page.width, 0);
    const std::array<int, 3> green{0, 176, 80};
    const double x = 50.4 + 20;
    if (c.top) {
      const double foot = *c.top + c.length;
      EXPECT_EQ(page.at(x, *c.top + 0.06), green);
      EXPECT_NE(page.at(x, *c.top - 0.18), green);
      EXPECT_EQ(page.at(x, foot - 0.06), green);
      EXPECT_NE(page.at(x, foot + 0.06), green);
    }
    EXPECT_NEAR(fill_length_down(printed.pdf, x, green), c.length, 0.03);
  }
}

// Excel's border lines are centred 4 dots (0.48 pt) past the grid line at any scale, 8 dots
// a point of their width at the print scale in whole dots: a stakeholder sheet's thin lines
// cover the grid's first 8 dots, a project plan's medium one 4 dots before it to 12 after,
// a test plan's thin ones at 72 % the dots 1 to 7.
TEST_F(ExcelGrid, BorderLinesStandWhereExcelPrintsThem) {
  struct Case {
    const char* style;
    const char* scale;
    int first;  // the first dot the line covers, from the grid line
    int end;    // one past its last
  };
  const Case cases[] = {
      {"thin", "100", 0, 8}, {"thin", "72", 1, 7}, {"medium", "100", -4, 12}, {"medium", "72", -2, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + " at " + c.scale + " %");
    DecoWorkbook book;
    book.borders = std::string("<border><left style=\"") + c.style + "\"><color indexed=\"64\"/></left><right/><top style=\"" +
                   c.style + "\"><color indexed=\"64\"/></top><bottom/><diagonal/></border>";
    book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1"/>)";
    book.sheets = {DecoSheet{"Sheet1",
                             R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1">)" + inline_cell("A1", "x", 1) +
                                 "</row></sheetData>" + kMargins + R"(<pageSetup scale=")" + c.scale +
                                 R"(" orientation="portrait"/>)"}};
    const Printed printed = print_book(book);
    const Raster page = raster(printed.pdf, 600);
    ASSERT_GT(page.width, 0);
    const std::array<int, 3> black{0, 0, 0};
    const double dot = 72.0 / 600;
    const double left = 50.4, top = 54;
    // Across the top line, half way along the cell; across the left one, half way down.
    const auto top_line = [&](double dots) { return page.at(left + 20, top + dots * dot); };
    const auto left_line = [&](double dots) { return page.at(left + dots * dot, top + 6); };
    EXPECT_NE(top_line(c.first - 0.5), black);
    EXPECT_EQ(top_line(c.first + 0.5), black);
    EXPECT_EQ(top_line(c.end - 0.5), black);
    EXPECT_NE(top_line(c.end + 0.5), black);
    EXPECT_NE(left_line(c.first - 0.5), black);
    EXPECT_EQ(left_line(c.first + 0.5), black);
    EXPECT_EQ(left_line(c.end - 0.5), black);
    EXPECT_NE(left_line(c.end + 0.5), black);
  }
}

// Excel breaks wrapped text on the screen's pixels, not on the printed column cut to whole
// dots: a stakeholder sheet keeps "Heranziehen von externem" (121.84 pt) on one line in a
// 156-pixel column that prints 1047 dots (125.64 pt) wide, 0.43 dot less than its pixels.
TEST_F(ExcelGrid, WrappedTextFitsTheColumnsPixels) {
  DecoWorkbook book;
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf>)";
  book.sheets = {DecoSheet{"Stakeholder",
                           R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="22.28515625" bestFit="1" customWidth="1"/></cols><sheetData>)"
                           R"(<row r="1" ht="45">)" + inline_cell("A1", "Heranziehen von externem Personal bei Personalmangel", 1) +
                               "</row></sheetData>" + kMargins}};
  const Printed printed = print_book(book);
  const rt::Word* lead = find_word(printed, "Heranziehen");
  const rt::Word* word = find_word(printed, "externem");
  const rt::Word* next = find_word(printed, "Personal");
  ASSERT_TRUE(lead && word && next);
  EXPECT_NEAR(word->y_min, lead->y_min, 0.5);
  EXPECT_GT(next->y_min, lead->y_min + 5);
}


// Excel centres a cell's printed line in its row, without rounding to the screen's pixels:
// a stakeholder sheet's Calibri 11 baselines stand 4.2 to 4.3 pt below the middles of rows
// of 45, 75, 180 and 225 pt, where bottom-aligned text keeps 3 pt above the row's foot.
TEST_F(ExcelGrid, CentredTextStandsInTheMiddleOfItsRow) {
  struct Case {
    const char* height;
    int dots;  // the row printed
  };
  const Case cases[] = {{"45", 363}, {"75", 605}, {"180", 1452}, {"225", 1815}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.height) + " pt");
    DecoWorkbook book;
    book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf>)";
    book.sheets = {DecoSheet{"Stakeholder",
                             R"(<sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1" ht=")" + std::string(c.height) +
                                 R"(" customHeight="1">)" + inline_cell("A1", "middle", 1) + inline_cell("B1", "foot") +
                                 "</row></sheetData>" + kMargins}};
    const Printed printed = print_book(book);
    const rt::Word* middle = find_word(printed, "middle");
    const rt::Word* foot = find_word(printed, "foot");
    ASSERT_TRUE(middle && foot);
    EXPECT_NEAR(foot->y_max - middle->y_max, c.dots * 0.12 / 2 - 3.0 - 4.26, 0.1);
  }
}

// Bottom-aligned text merged across columns stands on the line of its row's other cells, as
// Excel prints it: a Gantt chart's week dates, merged over seven columns in a row of the
// sheet's default height, stand on the row's line, not half a point above it.
TEST_F(ExcelGrid, MergedBottomAlignedTextStandsOnItsRowsLine) {
  struct Case {
    const char* name;
    const char* row;  // the row's attributes
  };
  const Case cases[] = {{"default height", ""}, {"stored height", R"( ht="22.5" customHeight="1")"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoWorkbook book;
    book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="left"/></xf>)";
    book.sheets = {DecoSheet{"Gantt",
                             R"(<sheetFormatPr defaultRowHeight="14.35" x14ac:dyDescent="0.5" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"/><sheetData>)"
                             "<row r=\"1\"" + std::string(c.row) + ">" + inline_cell("A1", "week", 1) + R"(<c r="B1" s="1"/><c r="C1" s="1"/>)" +
                                 inline_cell("D1", "alone", 1) +
                                 R"(</row></sheetData><mergeCells count="1"><mergeCell ref="A1:C1"/></mergeCells>)" + kMargins}};
    const Printed printed = print_book(book);
    const rt::Word* merged = find_word(printed, "week");
    const rt::Word* alone = find_word(printed, "alone");
    ASSERT_TRUE(merged && alone);
    EXPECT_NEAR(merged->y_max, alone->y_max, 0.05);
  }
}

// A centred line starts half the room it leaves right of its column's left edge and 8 dots
// (0.96 pt) more, at any size and scale, as Excel prints it: a project plan's "5", "10" and
// "Idee 1" at 14 pt, a Gantt chart's dates at 11 pt, a test plan's step numbers at 72 %. A
// line wider than its column spills past both its edges by the same rule: the project
// plan's "Kommunikationsmodell" in a column 7.4 pt narrower than itself.
TEST_F(ExcelGrid, CentredLinesStandWhereExcelCentresThem) {
  struct Case {
    const char* text;
    const char* width;   // of the text's column, in digits
    double printed;      // that column printed, pt
    bool large;          // 14 pt, else 11
    const char* setup;
    bool in_b = false;   // in column B, beside a column A of 10.57 digits (497 dots)
  };
  constexpr const char* kPlain = R"(<pageSetup orientation="portrait"/>)";
  constexpr const char* kScaled = R"(<pageSetup scale="72" orientation="portrait"/>)";
  const Case cases[] = {
      {"5", "10.5703125", 497 * 0.12, true, kPlain},
      {"10", "10.5703125", 497 * 0.12, true, kPlain},
      {"Idee", "22.7109375", 1068 * 0.12, true, kPlain},
      {"22-Feb-21", "17.7109375", 833 * 0.12, false, kPlain},
      {"7", "8.7109375", 295 * 0.12, false, kScaled},
      {"Kommunikationsmodell", "22.7109375", 1068 * 0.12, true, kPlain, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DecoWorkbook book;
    book.fonts = R"(<font><sz val="14"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)";
    book.xfs = std::string(R"(<xf numFmtId="0" fontId=")") + (c.large ? "1" : "0") +
               R"(" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="center"/></xf>)";
    const std::string cols = c.in_b ? R"(<col min="1" max="1" width="10.5703125" customWidth="1"/><col min="2" max="2" width=")" +
                                          std::string(c.width) + R"(" customWidth="1"/>)"
                                    : R"(<col min="1" max="1" width=")" + std::string(c.width) + R"(" customWidth="1"/>)";
    book.sheets = {DecoSheet{"Plan",
                             R"(<sheetFormatPr defaultRowHeight="15"/><cols>)" + cols + R"(</cols><sheetData><row r="1">)" +
                                 inline_cell(c.in_b ? "B1" : "A1", c.text, 1) + "</row></sheetData>" + kMargins + c.setup}};
    const Printed printed = print_book(book);
    const rt::Word* word = find_word(printed, c.text);
    ASSERT_TRUE(word);
    const double left = 50.4 + (c.in_b ? 497 * 0.12 : 0.0);
    const double room = c.printed - (word->x_max - word->x_min);
    if (c.in_b) {
      EXPECT_LT(room, 0) << "the line spills";
    }
    EXPECT_NEAR(word->x_min - left - room / 2, 0.96, 0.12);
  }
}

// Excel 2010 writes a data bar's lengths and its solid fill in the extension list, tied to
// the sheet's rule by an id and without a priority: a progress column of 0 %, 50 % and 100 %
// then prints no bar, a half bar and a full solid one. Without that list the bar of 0 is a
// tenth of the cell, that of 50 % still half of it, and bars fade.
TEST_F(ExcelGrid, DataBarsTakeTheirSettingsFromTheExtensionList) {
  const std::string rule_id = "{8417D5E4-0A80-4A9B-B5C9-3FA3DF0D2C6A}";
  const std::string main_rule =
      R"(<conditionalFormatting sqref="A1:A3"><cfRule type="dataBar" priority="1"><dataBar><cfvo type="num" val="0"/>)"
      R"(<cfvo type="num" val="1"/><color rgb="FF638EC6"/></dataBar>)";
  const std::string linked = R"(<extLst><ext uri="{B025F937-C7B1-47D3-B67F-A62EFF666E3E}" xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"><x14:id>)" +
                             rule_id + "</x14:id></ext></extLst>";
  const std::string sheet_ext =
      R"(<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">)"
      R"(<x14:conditionalFormattings><x14:conditionalFormatting xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"><x14:cfRule type="dataBar" id=")" +
      rule_id +
      R"("><x14:dataBar minLength="0" maxLength="100" gradient="0"><x14:cfvo type="num"><xm:f>0</xm:f></x14:cfvo><x14:cfvo type="num"><xm:f>1</xm:f></x14:cfvo>)"
      R"(<x14:negativeFillColor rgb="FFFF0000"/><x14:axisColor rgb="FF000000"/></x14:dataBar></x14:cfRule><xm:sqref>A1:A3</xm:sqref>)"
      R"(</x14:conditionalFormatting></x14:conditionalFormattings></ext></extLst>)";
  struct Case {
    const char* what;
    std::string rules;  // after the margins
    std::string tail;   // the sheet's own extension list
    bool empty_bar_shows;
    bool full_bar_solid;
  };
  const Case cases[] = {
      {"Excel 2010", main_rule + linked + "</cfRule></conditionalFormatting>", sheet_ext, false, true},
      {"Excel 2007", main_rule + "</cfRule></conditionalFormatting>", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecoWorkbook book;
    book.xfs = R"(<xf numFmtId="9" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)";
    book.sheets = {DecoSheet{"Plan",
                             R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="40.7109375" customWidth="1"/></cols><sheetData>)"
                             R"(<row r="1"><c r="A1" s="1"><v>0</v></c></row><row r="2"><c r="A2" s="1"><v>0.5</v></c></row>)"
                             R"(<row r="3"><c r="A3" s="1"><v>1</v></c></row></sheetData>)" +
                                 c.rules + kMargins + c.tail}};
    const Printed printed = print_book(book);
    const Raster page = raster(printed.pdf);
    ASSERT_GT(page.width, 0);
    // Column A: 290 pixels printed from the 0.7 in margin; rows of 14.52 pt from 54 pt.
    const double left = 50.4, width = 290 * 5.64 / 7;
    const auto at = [&](int row, double share) { return page.at(left + share * width, 54 + 14.52 * (row + 0.5)); };
    const auto bluish = [](const std::array<int, 3>& p) { return p[2] - p[0] > 30; };
    EXPECT_EQ(bluish(at(0, 0.05)), c.empty_bar_shows);
    EXPECT_TRUE(bluish(at(1, 0.4)));
    EXPECT_FALSE(bluish(at(1, 0.55)));
    EXPECT_TRUE(bluish(at(2, 0.6)));
    EXPECT_EQ(at(2, 0.6) == (std::array<int, 3>{99, 142, 198}), c.full_bar_solid);
  }
}

// A project plan as Excel's Gantt planners write it: a task table, a row of day cells whose
// bars a rule fills by mixed references (AND(D$3>=$B4,D$3<=$C4)), a cached TODAY(), grouped
// rows under a frozen pane, landscape and fitted one page wide by as many tall as it takes,
// its heading row printed atop every page.
TEST_F(ExcelGrid, AProjectPlanPrintsItsBarsAndTitleRowsOnEveryPage) {
  constexpr int kDays = 34, kTasks = 60, kFirstDay = 45663;  // 6 Jan 2025
  const auto column = [](int n) {
    std::string out;
    for (; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
    return out;
  };
  const auto first_of = [](int task) { return kFirstDay + task % 20; };
  std::string rows = R"(<row r="1">)" + inline_cell("A1", "Plan") + R"(</row><row r="2">)" + inline_cell("A2", "Today") +
                     R"(<c r="B2" s="1"><f>TODAY()</f><v>45672</v></c></row><row r="3">)" + inline_cell("A3", "TASK") +
                     inline_cell("B3", "START") + inline_cell("C3", "END");
  for (int d = 0; d < kDays; ++d) {
    const std::string ref = column(4 + d) + "3";
    rows += "<c r=\"" + ref + "\" s=\"2\"" + (d ? "><f>" + column(3 + d) + "3+1</f>" : std::string(">")) + "<v>" +
            std::to_string(kFirstDay + d) + "</v></c>";
  }
  rows += "</row>";
  for (int t = 0; t < kTasks; ++t) {
    const std::string n = std::to_string(4 + t);
    rows += "<row r=\"" + n + "\" outlineLevel=\"1\">" + inline_cell("A" + n, "Task" + std::to_string(t)) + "<c r=\"B" + n +
            "\" s=\"3\"><v>" + std::to_string(first_of(t)) + "</v></c><c r=\"C" + n + "\" s=\"3\"><f>B" + n +
            "+5</f><v>" + std::to_string(first_of(t) + 5) + "</v></c></row>";
  }
  const std::string last = column(3 + kDays);
  DecoWorkbook book;
  book.num_formats = R"(<numFmt numFmtId="164" formatCode="d\ mmm\ yyyy"/><numFmt numFmtId="165" formatCode="d"/>)";
  book.xfs = R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
             R"(<xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
             R"(<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)";
  book.dxfs = R"(<dxf><fill><patternFill><bgColor rgb="FF4472C4"/></patternFill></fill><border><left/><right/><top/><bottom/></border></dxf>)";
  book.defined_names = R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">Plan!$3:$3</definedName>)";
  book.sheets = {DecoSheet{"Plan",
                           R"(<sheetPr><outlinePr summaryBelow="0"/><pageSetUpPr fitToPage="1"/></sheetPr><sheetViews><sheetView showGridLines="0" workbookViewId="0">)"
                           R"(<pane xSplit="3" ySplit="3" topLeftCell="D4" activePane="bottomRight" state="frozen"/></sheetView></sheetViews>)"
                           R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="1"/><cols><col min="1" max="1" width="40.7109375" customWidth="1"/>)"
                           R"(<col min="2" max="3" width="12.7109375" customWidth="1"/><col min="4" max=")" +
                               std::to_string(3 + kDays) + R"(" width="2.7109375" customWidth="1"/></cols><sheetData>)" + rows +
                               "</sheetData><conditionalFormatting sqref=\"D4:" + last + std::to_string(3 + kTasks) +
                               R"("><cfRule type="expression" dxfId="0" priority="1"><formula>AND(D$3&gt;=$B4,D$3&lt;=$C4)</formula></cfRule></conditionalFormatting>)" +
                               kMargins + R"(<pageSetup orientation="landscape" fitToHeight="0"/>)"}};
  const Printed printed = print_book(book);
  ASSERT_EQ(printed.pages, 2u);
  // The heading row prints below the title rows on the first page and first on the second.
  std::array<const rt::Word*, 2> headings{};
  for (std::size_t page = 0; page < 2; ++page) {
    const auto on_page = std::find_if(printed.words.begin(), printed.words.end(),
                                      [&](const rt::Word& w) { return w.text == "TASK" && w.page == page; });
    ASSERT_NE(on_page, printed.words.end()) << page;
    headings[page] = &*on_page;
  }
  const rt::Word* heading = headings[0];
  EXPECT_LT(headings[1]->y_min, heading->y_min);
  EXPECT_LT(headings[1]->y_min, 54 + 14.52);
  // Every task prints once, below the heading of its page, and the pages share one scale.
  std::vector<const rt::Word*> tasks;
  for (int t = 0; t < kTasks; ++t) {
    const rt::Word* task = find_word(printed, "Task" + std::to_string(t));
    ASSERT_TRUE(task) << t;
    EXPECT_EQ(std::count_if(printed.words.begin(), printed.words.end(), [&](const rt::Word& w) { return w.text == task->text; }), 1);
    EXPECT_GT(task->y_min, headings[task->page]->y_min);
    tasks.push_back(task);
  }
  const std::size_t second = static_cast<std::size_t>(
      std::find_if(tasks.begin(), tasks.end(), [](const rt::Word* w) { return w->page == 1; }) - tasks.begin());
  ASSERT_LT(second + 1, tasks.size());
  EXPECT_NEAR(tasks[1]->y_min - tasks[0]->y_min, tasks[second + 1]->y_min - tasks[second]->y_min, 0.01);
  EXPECT_NEAR(tasks[second]->y_min - headings[1]->y_min, tasks[0]->y_min - heading->y_min, 0.01);
  // The cached TODAY() in its own format.
  EXPECT_TRUE(find_word(printed, "Jan") && find_word(printed, "2025"));
  // Bars: a day's cell is filled where the task runs, white the day before and after.
  const rt::Word* end = find_word(printed, "END");
  ASSERT_TRUE(end);
  std::vector<const rt::Word*> days;
  for (const rt::Word& w : printed.words) {
    if (w.page == 0 && std::abs(w.y_min - heading->y_min) < 0.01 && w.x_min > end->x_max) days.push_back(&w);
  }
  std::sort(days.begin(), days.end(), [](const rt::Word* a, const rt::Word* b) { return a->x_min < b->x_min; });
  ASSERT_EQ(days.size(), static_cast<std::size_t>(kDays));
  const double width = (days.back()->x_max - days.front()->x_max) / (kDays - 1);
  const Raster page = raster(printed.pdf);
  ASSERT_GT(page.width, 0);
  for (const int t : {0, 7, 19}) {
    SCOPED_TRACE(t);
    const double y = (tasks[static_cast<std::size_t>(t)]->y_min + tasks[static_cast<std::size_t>(t)]->y_max) / 2;
    const int from = first_of(t) - kFirstDay;
    for (int d = std::max(from - 1, 0); d <= from + 6; ++d) {
      const double x = days[static_cast<std::size_t>(d)]->x_max - width / 2 + 1;
      const bool bar = d >= from && d <= from + 5;
      EXPECT_EQ(page.at(x, y), bar ? (std::array<int, 3>{68, 114, 196}) : (std::array<int, 3>{255, 255, 255})) << "day " << d;
    }
  }
}

}  // namespace
}  // namespace excel_grid_e2e_test
}  // namespace kestrevane::parser::xlsx

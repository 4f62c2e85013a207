// Workbooks made as Excel writes them, printed: the row pitch and column widths, centring,
// text boxes, palettes, footers and conditional fills as they land on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "deco_workbook.h"
#include "kestrevane/convert.h"
#include "kestrevane/parser/xlsx/xlsx_parser.h"
#include "kestrevane/parser/xlsx/xlsx_workbook.h"
#include "kestrevane/setup/office_components.h"
#include "kestrevane/typst_gen/generate.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::parser::xlsx {
namespace {

using render::testing::Word;
using testing::DecoSheet;
using testing::DecoWorkbook;

// Shared strings "Row1" ... "Row<n>" in column A, one per row.
DecoWorkbook rows_book(int n, const std::string& before_data) {
  // Builds a one-sheet workbook. The given text goes in front of sheetData, where the format
  // schema wants the dimension, format and column records; callers add page setup and drawings
  // after the margins. Those margins of 0.7 and 0.75 in are the 50.4 and 54 pt the tests count
  // from.
  DecoWorkbook book;
  std::string rows;
  for (int r = 1; r <= n; ++r) {
    book.shared.push_back("<t>Row" + std::to_string(r) + "</t>");
    // Rows count from 1 and shared strings from 0, hence r - 1. A string that a test adds
    // afterwards therefore has index n.
    rows += "<row r=\"" + std::to_string(r) + "\" spans=\"1:2\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" +
            std::to_string(r - 1) + "</v></c></row>";
  }
  book.sheets = {DecoSheet{"Sheet1", before_data + "<sheetData>" + rows + "</sheetData>" +
                                         R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"}};
  return book;
}

// Runs the whole conversion and reads the words back from the PDF. If it fails, the failure is
// recorded, the result is empty and the page count is left as it was, so callers set that to 0
// first.
std::vector<Word> words_of(const DecoWorkbook& book, std::uint64_t* pages = nullptr) {
  setup::register_office_components();
  const auto converted = convert_office_bytes(book.bytes(), Format::Xlsx, {});
  EXPECT_TRUE(converted.ok()) << converted.error().display();
  if (!converted.ok()) return {};
  if (pages) *pages = converted.value().metrics.page_count;
  return render::testing::pdf_words(converted.value().pdf).value_or(std::vector<Word>{});
}

// Returns the first exact match or null. The pointer leads into the caller's vector, which is why
// the tests keep the word lists in named variables for as long as they use the result.
const Word* find_word(const std::vector<Word>& words, std::string_view text) {
  const auto found = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
  return found == words.end() ? nullptr : &*found;
}

// Stops at the generated markup, so the tests that use it alone run without pdftotext.
std::string markup_of(const DecoWorkbook& book) {
  const auto parsed = parse_xlsx(book.bytes(), {});
  EXPECT_TRUE(parsed.ok());
  if (!parsed.ok()) return {};
  const auto generated = typst_gen::generate_typst_document(parsed.value().document, {});
  EXPECT_TRUE(generated.ok());
  return generated.ok() ? generated.value().markup : std::string();
}

// Excel's PDFs of Calibri 11 sheets: a 15 pt row prints 121 dots of 600 to the inch
// (14.52 pt), a width unit 47 dots (5.64 pt) where the screen has 7 pixels.
constexpr double kPrintedRow = 14.52;
// 47 dots at 600 to the inch are 47 * 0.12 = 5.64 pt for 7 screen pixels, so one pixel prints
// about 0.806 pt wide, not the 0.75 pt it has at 96 to the inch.
constexpr double kPrintedPixel = 5.64 / 7;

TEST(XlsxPrint, CalibriRowsAndColumnsPrintOnExcelsGrid) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  // Excel writes the default height; a library may leave it out, and then the font decides.
  for (const std::string& format : {std::string(R"(<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/>)"),
                                   std::string()}) {
    DecoWorkbook book = rows_book(40, "<dimension ref=\"A1:B40\"/>" + format);
    // A second column names where column B starts.
    book.shared.push_back("<t>Next</t>");
    // The first closing row tag belongs to row 1, and the new text puts it back after the added
    // cell. Index 40 is the string just added behind the 40 row texts.
    book.sheets[0].body.replace(book.sheets[0].body.find("</row>"), 6, R"(<c r="B1" t="s"><v>40</v></c></row>)");
    std::uint64_t pages = 0;
    const std::vector<Word> words = words_of(book, &pages);
    // 40 rows at 14.52 pt take 580.8 pt and fit on one page, so the differences of y below never
    // cross a page break.
    EXPECT_EQ(pages, 1u) << format;
    for (int r = 1; r < 40; ++r) {
      const Word* a = find_word(words, "Row" + std::to_string(r));
      const Word* b = find_word(words, "Row" + std::to_string(r + 1));
      ASSERT_TRUE(a && b) << r;
      // The tolerance has to stay well below 0.48 pt, the gap between the printed pitch and the
      // nominal 15 pt; otherwise a sheet printed at screen height would pass.
      EXPECT_NEAR(b->y_min - a->y_min, kPrintedRow, 0.05) << "row " << r << " " << format;
    }
    // Columns of a sheet with a format record: 8.43 digits, 64 pixels, 51.6 pt printed.
    if (format.empty()) continue;
    const Word* a1 = find_word(words, "Row1");
    const Word* b1 = find_word(words, "Next");
    ASSERT_TRUE(a1 && b1);
    EXPECT_NEAR(b1->x_min - a1->x_min, 64 * kPrintedPixel, 0.05);
  }
}

TEST(XlsxPrint, ExplicitColumnWidthsAreWholePixelsOfThePrintedDigit) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  // The width times 7 pixels is 144.98, so 145 pixels. They make 145 * 47 / 7 = 973.6 dots,
  // rounded to 974, or 116.88 pt. Rounding the column and not each pixel matters, as the error
  // would add up 145 times.
  DecoWorkbook book = rows_book(1, R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="20.7109375" customWidth="1"/></cols>)");
  book.shared.push_back("<t>Next</t>");
  book.sheets[0].body.replace(book.sheets[0].body.find("</row>"), 6, R"(<c r="B1" t="s"><v>1</v></c></row>)");
  const std::vector<Word> words = words_of(book);
  const Word* a1 = find_word(words, "Row1");
  const Word* b1 = find_word(words, "Next");
  ASSERT_TRUE(a1 && b1);
  // 20.71 digits of 7 pixels: 145 pixels, each 47/7 dots printed, the column in whole dots.
  EXPECT_NEAR(b1->x_min - a1->x_min, std::round(145 * 47.0 / 7) * 0.12, 0.05);
}

TEST(XlsxPrint, CentringMovesTheTableToTheMiddle) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  DecoWorkbook plain = rows_book(1, R"(<sheetFormatPr defaultRowHeight="15"/>)");
  plain.sheets[0].body += R"(<pageSetup paperSize="1" orientation="portrait"/>)";
  // Copied before the print options go in, so the two books differ in the centring and nothing
  // else. The options must stand ahead of pageMargins in the sheet's element order.
  DecoWorkbook centred = plain;
  std::string& body = centred.sheets[0].body;
  body.insert(body.find("<pageMargins"), R"(<printOptions horizontalCentered="1" verticalCentered="1"/>)");
  const std::vector<Word> plain_words = words_of(plain);
  const Word* left = find_word(plain_words, "Row1");
  const std::vector<Word> centred_words = words_of(centred);
  const Word* middle = find_word(centred_words, "Row1");
  ASSERT_TRUE(left && middle);
  // Without centring the text starts near the left margin of 50.4 pt. The centred column is about
  // 51.6 pt wide, so it should start at (612 - 51.6) / 2 = 280.2, a move of 229.8 pt.
  EXPECT_LT(left->x_min, 60.0);
  // One column of 64 printed pixels on a 612 pt Letter page.
  EXPECT_NEAR(middle->x_min - left->x_min, (612.0 - 64 * kPrintedPixel) / 2 - 50.4, 2.0);
  // One printed row between margins of 54 pt on a 792 pt page.
  EXPECT_NEAR(middle->y_min - left->y_min, std::floor((792.0 - 108 - kPrintedRow) / 2), 1.0);
}

TEST(XlsxPrint, PrintScaleReachesThePageWriter) {
  DecoWorkbook book = rows_book(3, R"(<sheetFormatPr defaultRowHeight="15"/>)");
  std::string& body = book.sheets[0].body;
  // Added after the margins, where the sheet format expects pageSetup.
  body += R"(<pageSetup orientation="portrait" scale="55"/>)";
  // Looks just for the sign that the scale arrived in the markup, not for its size; the text box
  // test further down measures a printed scale.
  const std::string markup = markup_of(book);
  // The compensating pad of a print scale below one.
  EXPECT_NE(markup.find("#pad(left: "), std::string::npos) << markup.substr(0, 2000);
}

// A rectangle holding centred text, filled and outlined, from B2 to E8.
std::string framed_text_box() {
  // The four numbers are zero-based column and row of the start and end corners: the box starts at
  // the corner of B2 and ends at the corner of E8, so it covers columns B to D and rows 2 to 7.
  // The outline of 19050 EMU is 1.5 pt at 12700 to the point.
  return testing::text_box_anchor(
      1, 1, 4, 7, R"(<a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" sz="1100"/><a:t>Boxed</a:t></a:r></a:p>)",
      R"(<a:solidFill><a:srgbClr val="FFC000"/></a:solidFill><a:ln w="19050"><a:solidFill><a:srgbClr val="1F4E79"/></a:solidFill></a:ln>)");
}

TEST(XlsxPrint, TextBoxesCarryFillOutlineAndCentring) {
  DecoWorkbook book = rows_book(10, R"(<sheetFormatPr defaultRowHeight="15"/>)");
  std::string box = framed_text_box();
  // The helper anchors text at the top; the ten characters replaced are exactly that attribute. If
  // it were no longer there, find would return npos and replace would throw.
  box.replace(box.find("anchor=\"t\""), 10, "anchor=\"ctr\"");
  book.sheets[0].drawing = box;
  book.sheets[0].body += R"(<drawing r:id="rId1"/>)";
  const std::string markup = markup_of(book);
  // Ties the XML to the markup: FFC000 becomes 255, 192, 0, 1F4E79 becomes 31, 78, 121, and the
  // insets are the defaults, as the box names none.
  EXPECT_NE(markup.find(", fill: rgb(255, 192, 0), stroke: 1.5pt + rgb(31, 78, 121), inset: (top: 3.6pt, right: 7.2pt, bottom: 3.6pt, left: 7.2pt))[#align(horizon)["),
            std::string::npos)
      << markup;
  // Returns instead of skipping, because the markup has been checked by now and that result should
  // count.
  if (!render::testing::tool_available("pdftotext")) return;
  const std::vector<Word> words = words_of(book);
  const Word* boxed = find_word(words, "Boxed");
  ASSERT_TRUE(boxed);
  // The box spans columns B to E (64 printed pixels each) and rows 2 to 7 from the margins.
  const double column = 64 * kPrintedPixel;
  // The box is three columns wide and six rows high, so its middle lies at about 101.97 + 77.35 =
  // 179.3 pt across and 68.52 + 43.56 = 112.1 pt down.
  const double left = 50.4 + column;
  const double top = 54 + kPrintedRow;
  EXPECT_NEAR((boxed->x_min + boxed->x_max) / 2, left + 3 * column / 2.0, 3.0);
  EXPECT_NEAR((boxed->y_min + boxed->y_max) / 2, top + 6 * kPrintedRow / 2.0, 3.0);
}

// Text in a text box keeps the insets its body names, DrawingML's 0.1 in beside the text and
// 0.05 in above it where it names none, as Excel prints them.
TEST(XlsxPrint, TextBoxTextKeepsItsInsets) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  struct Case {
    const char* body;  // attributes added to `bodyPr`
    double left;
    double top;
  };
  // The insets are in EMU: 182880 / 12700 = 14.4 pt and 91440 / 12700 = 7.2 pt.
  const Case cases[] = {{"", 7.2, 3.6}, {R"( lIns="182880" tIns="91440")", 14.4, 7.2}};
  const auto text_at = [](const std::string& body) {
    DecoWorkbook book = rows_book(10, R"(<sheetFormatPr defaultRowHeight="15"/>)");
    std::string box = testing::text_box_anchor(1, 1, 4, 7, R"(<a:p><a:r><a:rPr lang="en-US" sz="1100"/><a:t>Inside</a:t></a:r></a:p>)");
    // Puts the attributes inside the bodyPr tag, in front of one that the helper writes there.
    box.insert(box.find(" rtlCol=\"0\""), body);
    book.sheets[0].drawing = box;
    book.sheets[0].body += R"(<pageSetup orientation="portrait"/><drawing r:id="rId1"/>)";
    const std::vector<Word> words = words_of(book);
    const Word* inside = find_word(words, "Inside");
    // An ASSERT cannot be used in a lambda that returns a value, so a missing word is recorded
    // here and answered with zeros, which avoids following a null pointer.
    EXPECT_TRUE(inside) << body;
    return inside ? std::pair{inside->x_min, inside->y_min} : std::pair{0.0, 0.0};
  };
  // The same text with zero insets is the baseline. Subtracting it cancels the space between the
  // letters and their measured box, so what is left is the inset itself.
  const auto flush = text_at(R"( lIns="0" tIns="0")");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto [x, y] = text_at(c.body);
    EXPECT_NEAR(x - flush.first, c.left, 0.1);
    EXPECT_NEAR(y - flush.second, c.top, 0.1);
  }
  // The box starts at column B, row 2: its text with no insets stands at that corner.
  EXPECT_NEAR(flush.first, 50.4 + 64 * kPrintedPixel, 1.0);
}

// A scaled sheet scales its text boxes with its cells: the box keeps to its cells and its
// text shrinks, set as a print scale or fitted to the page.
TEST(XlsxPrint, TextBoxesShrinkWithThePrintScale) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  struct Case {
    const char* what;
    int rows;
    std::string before_data;
    std::string setup;
    double scale;  // 0: as fitted
  };
  // The unscaled case has to come first, since its text height is what the others are measured
  // against. The fitted one has 120 rows, about 1742 pt, far more than two pages hold, so its
  // scale must come out below one half.
  const Case cases[] = {
      {"unscaled", 10, R"(<sheetFormatPr defaultRowHeight="15"/>)", R"(<pageSetup orientation="portrait"/>)", 1.0},
      {"at 50 %", 10, R"(<sheetFormatPr defaultRowHeight="15"/>)", R"(<pageSetup scale="50" orientation="portrait"/>)", 0.5},
      {"fitted to one page", 120, R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><sheetFormatPr defaultRowHeight="15"/>)",
       R"(<pageSetup orientation="portrait"/>)", 0.0},
  };
  double unscaled_height = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecoWorkbook book = rows_book(c.rows, c.before_data);
    std::string box = framed_text_box();
    box.replace(box.find("anchor=\"t\""), 10, "anchor=\"ctr\"");
    book.sheets[0].drawing = box;
    book.sheets[0].body += c.setup + R"(<drawing r:id="rId1"/>)";
    std::uint64_t pages = 0;
    const std::vector<Word> words = words_of(book, &pages);
    EXPECT_EQ(pages, 1u);
    const Word* boxed = find_word(words, "Boxed");
    const Word* row1 = find_word(words, "Row1");
    const Word* row2 = find_word(words, "Row2");
    ASSERT_TRUE(boxed && row1 && row2);
    // The fitted scale is not known beforehand and is taken from the page: the distance of two
    // rows divided by the unscaled pitch. The box is thus checked against the cells it sits on.
    const double scale = c.scale > 0 ? c.scale : (row2->y_min - row1->y_min) / kPrintedRow;
    if (c.scale == 0) {
      EXPECT_LT(scale, 0.5);
    }
    // Columns B to D and rows 2 to 7, from the cells' own corner.
    const double column = 64 * kPrintedPixel * scale;
    // Counted from A1: one column to reach B and half of the three columns make 2.5, one row and
    // half of six rows make 4.
    EXPECT_NEAR((boxed->x_min + boxed->x_max) / 2, row1->x_min + 2.5 * column, 3.0);
    EXPECT_NEAR((boxed->y_min + boxed->y_max) / 2, row1->y_min + 4 * kPrintedRow * scale, 3.0);
    const double height = boxed->y_max - boxed->y_min;
    if (c.scale == 1.0) unscaled_height = height;
    // Checks the text size too: a box that shrinks around text of full size would still have its
    // middle in the right place.
    EXPECT_NEAR(height, unscaled_height * scale, 0.3);
  }
}

TEST(XlsxPrint, FooterPageFieldsMatchTheFooterText) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  // A column of 200 digits is over 1100 pt wide, so fitting it to one page across forces a small
  // print scale. fitToHeight 0 leaves the number of pages down open.
  DecoWorkbook book = rows_book(2, R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="200" customWidth="1"/></cols>)");
  std::string& body = book.sheets[0].body;
  body += R"(<pageSetup orientation="portrait" fitToWidth="1" fitToHeight="0"/><headerFooter><oddFooter>&amp;CPage &amp;P of &amp;N</oddFooter></headerFooter>)";
  const std::vector<Word> words = words_of(book);
  const Word* page = find_word(words, "Page");
  const Word* of = find_word(words, "of");
  ASSERT_TRUE(page && of);
  // Finds the digit on the footer's own line by its lower edge. Page number and page count are
  // both 1 here, and the first match is taken.
  const auto number = std::find_if(words.begin(), words.end(), [&](const Word& w) {
    return w.text == "1" && std::fabs(w.y_max - page->y_max) < 3;
  });
  ASSERT_NE(number, words.end());
  // Literal words and computed numbers must have the same height; a scale that reached one and not
  // the other would show here.
  EXPECT_NEAR(number->y_max - number->y_min, of->y_max - of->y_min, 0.3);
}

TEST(XlsxPrint, AWorkbookPaletteRedefinesIndexedColours) {
  DecoWorkbook book = rows_book(1, R"(<sheetFormatPr defaultRowHeight="15"/>)");
  // Excel reserves the first two fills, so an added fill has id 2, the one the cell format below
  // refers to.
  book.fills = R"(<fill><patternFill patternType="solid"><fgColor indexed="10"/><bgColor indexed="64"/></patternFill></fill>)";
  book.xfs = R"(<xf numFmtId="0" fontId="0" fillId="2" borderId="0" xfId="0" applyFill="1"/>)";
  std::string palette = "<indexedColors>";
  // The palette is a list by position, so the entries before 10 have to be present. Black
  // everywhere else makes a lookup that is off by one visible.
  for (int i = 0; i < 64; ++i) palette += i == 10 ? R"(<rgbColor rgb="FF00B050"/>)" : R"(<rgbColor rgb="FF000000"/>)";
  book.colors = palette + "</indexedColors>";
  std::string& body = book.sheets[0].body;
  // Points A1 at the added cell format, by its index in the format list.
  body.replace(body.find("<c r=\"A1\""), 9, "<c r=\"A1\" s=\"1\"");
  EXPECT_NE(markup_of(book).find("rgb(0, 176, 80)"), std::string::npos);
  // The same book without its own palette falls back to the standard one, where index 10 is red.
  // This shows that the green came from the palette.
  book.colors.clear();
  EXPECT_NE(markup_of(book).find("rgb(255, 0, 0)"), std::string::npos);
}

// Loads the same bytes twice with just the theme font option changed, so the typefaces can differ
// for no other reason. The last line pins the default to Latin.
TEST(XlsxPrint, ThemeFontsFollowTheLatinOrEastAsianChoice) {
  const DecoWorkbook book = rows_book(1, "");
  const auto latin = load_workbook(book.bytes(), {.theme_latin_fonts = true}).first;
  const auto east_asian = load_workbook(book.bytes(), {.theme_latin_fonts = false}).first;
  ASSERT_TRUE(latin && east_asian);
  ASSERT_TRUE(latin->default_font && east_asian->default_font);
  EXPECT_EQ(latin->default_font->minor_typeface.value_or(""), "Calibri");
  EXPECT_EQ(latin->default_font->major_typeface.value_or(""), "Calibri Light");
  EXPECT_EQ(east_asian->default_font->minor_typeface.value_or(""), "\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95");
  EXPECT_EQ(ConvertOptions{}.theme_latin_fonts, true);
}

// The sheet has cells in column A down to row 5, but the rule covers A1:B30. A fill is visible on
// an empty cell, so the printed grid has to grow to 30 rows and 2 columns.
TEST(XlsxPrint, ExpressionRulesFillEmptyRowsAndWidenThePrintedArea) {
  DecoWorkbook book = rows_book(5, R"(<sheetFormatPr defaultRowHeight="15"/>)");
  book.dxfs = R"(<dxf><fill><patternFill><bgColor rgb="FFDDEBF7"/></patternFill></fill></dxf>)";
  book.sheets[0].body.insert(book.sheets[0].body.find("<pageMargins"),
                             R"(<conditionalFormatting sqref="A1:B30"><cfRule type="expression" dxfId="0" priority="1"><formula>MOD(ROW(),2)=0</formula></cfRule></conditionalFormatting>)");
  const auto parsed = parse_xlsx(book.bytes(), {});
  ASSERT_TRUE(parsed.ok());
  const auto& page = std::get<model::SheetPage>(parsed.value().document.pages.front().kind);
  ASSERT_EQ(page.table.rows.size(), 30u);
  ASSERT_EQ(page.table.column_widths.size(), 2u);
  for (std::size_t r = 0; r < 30; ++r) {
    for (std::size_t c = 0; c < 2; ++c) {
      const auto& fill = page.table.rows[r].cells[c].fill;
      // r counts from 0 and ROW() from 1, so the even sheet rows are those with an odd r: r = 1 is
      // row 2 and gets the fill.
      EXPECT_EQ(fill.has_value(), r % 2 == 1) << "row " << r + 1 << " column " << c + 1;
      if (fill) {
        EXPECT_EQ(*fill, (model::Rgb{221, 235, 247}));
      }
    }
  }
}

TEST(XlsxPrint, RulesOverWholeColumnsOrRowsStopAtTheSheetsCells) {
  // The counterpart to the test above: ranges that reach the last row, 1048576, the last column,
  // XFD, or both must not widen the grid. Otherwise a five-row sheet would grow to a million rows.
  for (const char* sqref : {"A1:B1048576", "A1:XFD5", "A1:XFD1048576"}) {
    DecoWorkbook book = rows_book(5, R"(<sheetFormatPr defaultRowHeight="15"/>)");
    book.dxfs = R"(<dxf><fill><patternFill><bgColor rgb="FFDDEBF7"/></patternFill></fill></dxf>)";
    book.sheets[0].body.insert(book.sheets[0].body.find("<pageMargins"),
                               std::string(R"(<conditionalFormatting sqref=")") + sqref +
                                   R"("><cfRule type="expression" dxfId="0" priority="1"><formula>MOD(ROW(),2)=0</formula></cfRule></conditionalFormatting>)");
    const auto parsed = parse_xlsx(book.bytes(), {});
    ASSERT_TRUE(parsed.ok()) << sqref << ": " << parsed.error().display();
    const auto& page = std::get<model::SheetPage>(parsed.value().document.pages.front().kind);
    EXPECT_EQ(page.table.rows.size(), 5u) << sqref;
    ASSERT_FALSE(page.table.rows.empty()) << sqref;
    // Row 2 still gets its fill, so the rule is cut to the sheet's cells and not dropped.
    EXPECT_TRUE(page.table.rows[1].cells[0].fill.has_value()) << sqref;
  }
}

// A workbook with no sheet must end in an error that says so, rather than in an empty PDF.
TEST(XlsxPrint, AWorkbookWithoutSheetsIsRefusedWithAMessage) {
  setup::register_office_components();
  DecoWorkbook book;
  const auto converted = convert_office_bytes(book.bytes(), Format::Xlsx, {});
  ASSERT_FALSE(converted.ok());
  EXPECT_NE(converted.error().display().find("holds no sheet"), std::string::npos) << converted.error().display();
}

}  // namespace
}  // namespace kestrevane::parser::xlsx

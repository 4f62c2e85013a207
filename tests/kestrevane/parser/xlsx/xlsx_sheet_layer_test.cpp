// A sheet page whose rows and columns the pagination fixed draws its fills and border
// lines on a layer under its table and places its plain one-line cells over it; it must
// print what the table holding and painting every cell prints, word for word and pixel
// for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/parser/xlsx/xlsx_parser.h"
#include "kestrevane/setup/office_components.h"
#include "kestrevane/typst_gen/generate.h"
#include "deco_workbook.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::parser::xlsx {
namespace xlsx_sheet_layer_test {
namespace {

namespace rt = render::testing;
using testing::DecoSheet;
using testing::DecoWorkbook;

std::string text_cell(const std::string& ref, const std::string& text, int style = 0) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"" + (style ? " s=\"" + std::to_string(style) + "\"" : "") +
         "><is><t>" + text + "</t></is></c>";
}

std::string value_cell(const std::string& ref, double value, int style = 0) {
  return "<c r=\"" + ref + "\"" + (style ? " s=\"" + std::to_string(style) + "\"" : "") + "><v>" +
         std::to_string(value) + "</v></c>";
}

// Plain, then bold: the cell's two runs take two sets of text settings.
std::string rich_cell(const std::string& ref) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><r><t xml:space=\"preserve\">Half </t></r>"
         "<r><rPr><b/><sz val=\"11\"/><name val=\"Calibri\"/></rPr><t>bold</t></r></is></c>";
}

std::string row(int r, const std::string& cells, double height = 0) {
  std::string open = "<row r=\"" + std::to_string(r) + "\"";
  if (height > 0) open += " ht=\"" + std::to_string(height) + "\" customHeight=\"1\"";
  return open + ">" + cells + "</row>";
}

const char* kBorderStyles[] = {"thin",   "medium",  "thick",        "dashed",        "dotted",
                               "double", "hair",    "mediumDashed", "dashDot",       "mediumDashDot",
                               "dashDotDot", "mediumDashDotDot", "slantDashDot"};
constexpr int kBorderCount = 13;

// Fonts 1 bold 14 pt, 2 italic dark red 9 pt; fills 2 yellow, 3 light blue; borders 1..13
// every style on all sides, 14 mixed sides and colours. Styles: 1..13 those borders,
// 14 the mixed one, 15 yellow thin, 16 bold blue centred header, 17 wrapped, 18 turned up,
// 19 at 45 degrees, 20 stacked letters, 21 centred both ways, 22 right with an indent,
// 23 "#,##0.00", 24 italic, 25 top, 26 bottom, 27 turned down.
DecoWorkbook styled_book() {
  DecoWorkbook book;
  book.fonts = R"(<font><b/><sz val="14"/><name val="Arial"/></font>)"
               R"(<font><i/><sz val="9"/><color rgb="FF800000"/><name val="Calibri"/></font>)";
  book.fills = R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/></patternFill></fill>)"
               R"(<fill><patternFill patternType="solid"><fgColor rgb="FFDDEBF7"/></patternFill></fill>)";
  for (int i = 0; i < kBorderCount; ++i) {
    const std::string side = std::string("style=\"") + kBorderStyles[i] + "\"><color rgb=\"FF203864\"/>";
    book.borders += "<border><left " + side + "</left><right " + side + "</right><top " + side + "</top><bottom " +
                    side + "</bottom><diagonal/></border>";
  }
  book.borders += R"(<border><left style="thick"><color rgb="FFC00000"/></left><right style="double"><color auto="1"/></right>)"
                  R"(<top style="dotted"><color auto="1"/></top><bottom style="medium"><color rgb="FF0070C0"/></bottom><diagonal/></border>)";
  for (int i = 1; i <= kBorderCount + 1; ++i) {
    book.xfs += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"" + std::to_string(i) + "\" applyBorder=\"1\"/>";
  }
  book.xfs += R"(<xf numFmtId="0" fontId="0" fillId="2" borderId="1" applyFill="1" applyBorder="1"/>)"
              R"(<xf numFmtId="0" fontId="1" fillId="3" borderId="2" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center"/></xf>)"
              R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" applyAlignment="1"><alignment wrapText="1" vertical="top"/></xf>)"
              R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" applyAlignment="1"><alignment textRotation="90"/></xf>)"
              R"(<xf numFmtId="0" fontId="0" fillId="3" borderId="0" applyFill="1" applyAlignment="1"><alignment textRotation="45"/></xf>)"
              R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="4" applyAlignment="1"><alignment textRotation="255"/></xf>)"
              R"(<xf numFmtId="0" fontId="1" fillId="2" borderId="6" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>)"
              R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" applyAlignment="1"><alignment horizontal="right" indent="2"/></xf>)"
              R"(<xf numFmtId="4" fontId="0" fillId="0" borderId="7" applyNumberFormat="1"/>)"
              R"(<xf numFmtId="0" fontId="2" fillId="0" borderId="0" applyFont="1"/>)"
              R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="3" applyAlignment="1"><alignment vertical="top"/></xf>)"
              R"(<xf numFmtId="0" fontId="0" fillId="3" borderId="5" applyAlignment="1"><alignment vertical="bottom" horizontal="right"/></xf>)"
              R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="9" applyAlignment="1"><alignment textRotation="180"/></xf>)";
  book.dxfs = R"(<dxf><fill><patternFill><bgColor rgb="FFF8CBAD"/></patternFill></fill></dxf>)"
              R"(<dxf><font><b/><color rgb="FF006100"/></font><fill><patternFill><bgColor rgb="FFC6EFCE"/></patternFill></fill></dxf>)";
  return book;
}

// A long list over several pages: a repeated title row, every border style, conditional
// fills and data bars, a header and a footer that count the pages.
DecoSheet ledger(const std::string& name, const std::string& print_options, const std::string& page_setup) {
  std::string data = row(1, text_cell("A1", "Item", 16) + text_cell("B1", "Amount", 16) + text_cell("C1", "Border", 16) +
                                text_cell("D1", "Rated", 16) + text_cell("E1", "Bar", 16));
  for (int r = 2; r <= 70; ++r) {
    const std::string n = std::to_string(r);
    const int border = 1 + (r % (kBorderCount + 1));
    data += row(r, text_cell("A" + n, "Item" + n, r % 5 == 0 ? 24 : 0) + value_cell("B" + n, r * 37.25, 23) +
                       text_cell("C" + n, kBorderStyles[(r - 2) % kBorderCount], border) +
                       value_cell("D" + n, (r * 17) % 100, r % 3 == 0 ? 15 : 0) + value_cell("E" + n, (r * 29) % 90));
  }
  DecoSheet sheet;
  sheet.name = name;
  sheet.body = R"(<cols><col min="1" max="1" width="14" customWidth="1"/><col min="2" max="2" width="12" customWidth="1"/>)"
               R"(<col min="3" max="3" width="18" customWidth="1"/><col min="4" max="5" width="10" customWidth="1"/></cols>)"
               "<sheetData>" + data + "</sheetData>"
               R"(<conditionalFormatting sqref="D2:D70"><cfRule type="cellIs" dxfId="0" priority="2" operator="greaterThan"><formula>60</formula></cfRule>)"
               R"(<cfRule type="cellIs" dxfId="1" priority="1" operator="lessThan"><formula>15</formula></cfRule></conditionalFormatting>)"
               R"(<conditionalFormatting sqref="E2:E70"><cfRule type="dataBar" priority="3"><dataBar><cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar></cfRule></conditionalFormatting>)" +
               print_options + R"(<pageMargins left="0.7" right="0.7" top="0.9" bottom="0.9" header="0.3" footer="0.3"/>)" +
               page_setup +
               R"(<headerFooter><oddHeader>&amp;L&amp;A&amp;RPage &amp;P of &amp;N</oddHeader><oddFooter>&amp;C&amp;P / &amp;N</oddFooter></headerFooter>)";
  return sheet;
}

// One page of cell layouts: merges, wrapped, turned and stacked text, text running into
// empty neighbours and stopped by filled ones, a number too wide for its column, an
// indent, text clipped at its neighbour, and a picture and a chart over the cells.
DecoSheet layouts() {
  const std::string long_text = "This sentence runs on past its own column";
  std::string data;
  data += row(1, text_cell("A1", "Merged title over three columns", 21), 30);
  data += row(3, text_cell("A3", "Tall merge", 21) + text_cell("B3", "Wrapped text that needs several lines in its cell", 17) +
                     text_cell("C3", "Upward", 18) + text_cell("D3", "Slanted", 19) + text_cell("E3", "Stack", 20) +
                     text_cell("F3", "Down", 27),
              72);
  data += row(4, value_cell("B4", 12345678.9, 23) + text_cell("C4", "top", 25) + text_cell("D4", "low", 26), 36);
  data += row(8, text_cell("A8", long_text));
  data += row(9, text_cell("A9", long_text) + text_cell("B9", "", 15));
  data += row(10, text_cell("C10", long_text, 22));
  data += row(11, text_cell("A11", "Q1") + value_cell("B11", 10));
  data += row(12, text_cell("A12", "Q2") + value_cell("B12", 20) + rich_cell("C12"));
  // Text wider than its box, stopped by a neighbour: clipped where the table clips it.
  data += row(13, text_cell("A13", "Q3") + value_cell("B13", 30) + text_cell("C13", "→→→→→→") + value_cell("D13", 1));
  data += row(14, text_cell("A14", "Q4") + value_cell("B14", 40));
  DecoSheet sheet;
  sheet.name = "Sheet1";
  sheet.body = R"(<cols><col min="1" max="1" width="12" customWidth="1"/><col min="2" max="2" width="6" customWidth="1"/>)"
               R"(<col min="3" max="6" width="11" customWidth="1"/></cols>)"
               "<sheetData>" + data + "</sheetData>"
               R"(<mergeCells count="2"><mergeCell ref="A1:C1"/><mergeCell ref="A3:A6"/></mergeCells>)"
               R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
               R"(<pageSetup paperSize="9" orientation="portrait"/><drawing r:id="rId1"/>)";
  sheet.drawing = testing::picture_anchor(7, 1, 900000, 600000, "rIdPic") + testing::chart_anchor(0, 15, 6, 30, "rIdChart");
  sheet.drawing_targets = {{"rIdPic", "../media/image1.png"}, {"rIdChart", "../charts/chart1.xml"}};
  return sheet;
}

// A thin line of one colour round every cell, as most bordered lists have: a filled head,
// a tall row, a merge down four rows and text running into empty neighbours.
DecoSheet bordered_list(const std::string& margins = R"(left="0.7" right="0.7" top="0.75" bottom="0.75")") {
  std::string data = row(1, text_cell("A1", "Region", 15) + text_cell("B1", "Units", 15) + text_cell("C1", "Note", 15));
  for (int r = 2; r <= 60; ++r) {
    const std::string n = std::to_string(r);
    std::string cells = r >= 3 && r <= 6 ? (r == 3 ? text_cell("A3", "North", 1) : "<c r=\"A" + n + "\" s=\"1\"/>")
                                          : text_cell("A" + n, "Area" + n, 1);
    cells += value_cell("B" + n, r * 113, 1);
    cells += r % 7 == 0 ? text_cell("C" + n, "A remark longer than its column", 1) : "<c r=\"C" + n + "\" s=\"1\"/>";
    data += row(r, cells, r == 10 ? 44 : 0);
  }
  DecoSheet sheet;
  sheet.name = "List";
  sheet.body = R"(<cols><col min="1" max="3" width="13" customWidth="1"/></cols>)"
               "<sheetData>" + data + "</sheetData>"
               R"(<mergeCells count="1"><mergeCell ref="A3:A6"/></mergeCells>)"
               "<pageMargins " + margins + R"( header="0.3" footer="0.3"/>)"
               R"(<pageSetup paperSize="9" orientation="portrait"/>)";
  return sheet;
}

struct Book {
  const char* name;
  std::vector<std::uint8_t> bytes;
  bool one_stroke = false;  // every border line of one solid stroke
};

std::vector<Book> books() {
  std::vector<Book> out;
  {
    DecoWorkbook book = styled_book();
    book.sheets = {ledger("Ledger", "", R"(<pageSetup paperSize="9" orientation="portrait"/>)")};
    book.defined_names = R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">Ledger!$1:$1</definedName>)";
    out.push_back({"long list with titles", book.bytes()});
  }
  {
    // Scaled down: the sheet's pixel is below a point; centred, with its grid and headings.
    DecoWorkbook book = styled_book();
    book.sheets = {ledger("Scaled", R"(<printOptions horizontalCentered="1" gridLines="1" headings="1"/>)",
                          R"(<pageSetup paperSize="9" scale="80" orientation="landscape"/>)")};
    out.push_back({"scaled, centred, grid and headings", book.bytes()});
  }
  {
    DecoWorkbook book = styled_book();
    book.sheets = {layouts()};
    book.parts["xl/media/image1.png"] = testing::solid_png(60, 40, 200, 60, 40);
    book.parts["xl/charts/chart1.xml"] = testing::bar_chart_part("Sales");
    out.push_back({"merges, turned text, overflow, drawings", book.bytes()});
  }
  {
    DecoWorkbook book = styled_book();
    book.sheets = {bordered_list()};
    out.push_back({"one thin line round every cell", book.bytes(), true});
  }
  {
    // Flush with the page's left edge, the table's first column rule stands where the
    // rasteriser does not snap the cells' upright pieces of it.
    DecoWorkbook book = styled_book();
    book.sheets = {bordered_list(R"(left="0" right="0.7" top="0.75" bottom="0.75")")};
    out.push_back({"no left margin", book.bytes(), true});
  }
  return out;
}

std::vector<std::vector<std::uint8_t>> pages_at_72_dpi(const std::vector<std::uint8_t>& pdf, const rt::TempDir& dir,
                                                       const std::string& stem) {
  const std::filesystem::path file = dir.path() / (stem + ".pdf");
  rt::write_bytes(file, pdf);
  const auto result = rt::run_command("pdftoppm -r 72 '" + file.string() + "' '" + (dir.path() / stem).string() + "'");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(stem + "-") && entry.path().extension() == ".ppm") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::vector<std::uint8_t>> pages;
  for (const auto& path : files) pages.push_back(rt::read_bytes(path));
  return pages;
}

// Pixels of two same-sized PPM pages that differ; every pixel when the sizes differ.
std::size_t differing_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i + 2 < a.size(); i += 3) n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  return n;
}

class SheetLayerPages : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    if (!rt::tool_available("pdftotext") || !rt::tool_available("pdftoppm")) GTEST_SKIP() << "poppler tools missing";
    setup::register_office_components();
  }
};

TEST_P(SheetLayerPages, PrintsWhatTheCellsPaint) {
  const Book book = books()[GetParam()];
  SCOPED_TRACE(book.name);
  ConvertOptions layered;
  ConvertOptions table;
  table.sheet_lines_in_cells = true;

  // The layer is what the conversion writes: no cell paints a border line of its own.
  auto parsed = parse_xlsx(book.bytes, layered);
  ASSERT_TRUE(parsed.ok()) << parsed.error().display();
  const auto markup = typst_gen::generate_typst_document(parsed.value().document, layered);
  ASSERT_TRUE(markup.ok()) << markup.error().display();
  EXPECT_EQ(markup.value().markup.find("zvk-sheet-paint-"), std::string::npos);
  // Plain one-line cells are placed on the page, not laid out in the table.
  EXPECT_NE(markup.value().markup.find("top-edge: \"baseline\""), std::string::npos);
  // Cells in a row that take the same text settings share one rule for them.
  EXPECT_NE(markup.value().markup.find("{\nset text(font: "), std::string::npos);
  // Lines of one solid stroke are drawn as one curve.
  EXPECT_EQ(markup.value().markup.find("curve(stroke: ") != std::string::npos, book.one_stroke);

  const auto a = convert_office_bytes(book.bytes, Format::Xlsx, table);
  const auto b = convert_office_bytes(book.bytes, Format::Xlsx, layered);
  ASSERT_TRUE(a.ok()) << a.error().display();
  ASSERT_TRUE(b.ok()) << b.error().display();
  ASSERT_EQ(a.value().metrics.page_count, b.value().metrics.page_count);

  const auto words_a = rt::pdf_words(a.value().pdf);
  const auto words_b = rt::pdf_words(b.value().pdf);
  ASSERT_TRUE(words_a && words_b);
  ASSERT_EQ(words_a->size(), words_b->size());
  ASSERT_GT(words_a->size(), 10u);
  for (std::size_t i = 0; i < words_a->size(); ++i) {
    const rt::Word& x = (*words_a)[i];
    const rt::Word& y = (*words_b)[i];
    EXPECT_EQ(x.text, y.text);
    EXPECT_EQ(x.page, y.page) << x.text;
    const double off = std::max({std::abs(x.x_min - y.x_min), std::abs(x.y_min - y.y_min), std::abs(x.x_max - y.x_max),
                                 std::abs(x.y_max - y.y_max)});
    EXPECT_LE(off, 0.5) << x.text << " on page " << x.page + 1;
  }

  const rt::TempDir dir;
  const auto pages_a = pages_at_72_dpi(a.value().pdf, dir, "table");
  const auto pages_b = pages_at_72_dpi(b.value().pdf, dir, "layered");
  ASSERT_EQ(pages_a.size(), a.value().metrics.page_count);
  ASSERT_EQ(pages_a.size(), pages_b.size());
  // Text that touches a border line of a later cell lies under it in the table and over it
  // on the layer: a few pixels where glyphs meet lines may differ, nothing else. Printed
  // rows and columns fall between pixels, so a few more glyphs meet a line; a word crossing
  // a double line differs in up to 28.
  for (std::size_t p = 0; p < pages_a.size(); ++p) {
    EXPECT_LE(differing_pixels(pages_a[p], pages_b[p]), 64u) << "page " << p + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Workbooks, SheetLayerPages, ::testing::Range<std::size_t>(0, 5));

// A row of plain cells reaches the engine as one string: every character that means
// something in markup or in a string still prints as itself, and a row with text beyond
// ASCII prints as well.
TEST(SheetLayerRows, PlacedRowsPrintEveryCharacterAsWritten) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler tools missing";
  setup::register_office_components();
  // As the cells print them, and as the sheet's XML holds them.
  const std::vector<std::pair<std::string, std::string>> rows[] = {
      {{"#tag", "#tag"}, {"$5", "$5"}, {"a*b*", "a*b*"}, {"_x_", "_x_"}, {"back\\slash", "back\\slash"}},
      {{"\"quoted\"", "&quot;quoted&quot;"}, {"it's", "it's"}, {"`code`", "`code`"}, {"<lt>", "&lt;lt&gt;"},
       {"@ref", "@ref"}},
      {{"=eq", "=eq"}, {"a--b", "a--b"}, {"x...", "x..."}, {"~tilde", "~tilde"}, {"{braces}", "{braces}"}},
      {{"[sq]", "[sq]"}, {"//c", "//c"}, {"/*c*/", "/*c*/"}, {"1.", "1."}, {"+plus", "+plus"}},
      {{"caf\u00E9", "caf\u00E9"}, {"$1,215.91", "$1,215.91"}, {"2024-08-26", "2024-08-26"}, {"a&b", "a&amp;b"},
       {"x\\y", "x\\y"}},
  };
  std::string data;
  std::vector<std::string> expected;
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    std::string cells;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
      cells += text_cell(ref, rows[r][c].second);
      expected.push_back(rows[r][c].first);
    }
    data += row(static_cast<int>(r + 1), cells);
  }
  DecoWorkbook book = styled_book();
  DecoSheet sheet;
  sheet.name = "Marks";
  sheet.body = R"(<cols><col min="1" max="5" width="14" customWidth="1"/></cols><sheetData>)" + data + "</sheetData>";
  book.sheets = {sheet};
  const std::vector<std::uint8_t> bytes = book.bytes();

  const ConvertOptions options;
  auto parsed = parse_xlsx(bytes, options);
  ASSERT_TRUE(parsed.ok()) << parsed.error().display();
  const auto markup = typst_gen::generate_typst_document(parsed.value().document, options);
  ASSERT_TRUE(markup.ok()) << markup.error().display();
  // The rows took the string form, so the words below went through it.
  EXPECT_NE(markup.value().markup.find(", \"$5\u00A0a*b*"), std::string::npos) << markup.value().markup;

  const auto converted = convert_office_bytes(bytes, Format::Xlsx, options);
  ASSERT_TRUE(converted.ok()) << converted.error().display();
  const auto words = rt::pdf_words(converted.value().pdf);
  ASSERT_TRUE(words);
  // The words come as the PDF's reader lists them, column by column, in its markup.
  const auto unescaped = [](std::string text) {
    const std::pair<std::string, std::string> entities[] = {
        {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities) {
      for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
        text.replace(at, entity.size(), character);
      }
    }
    return text;
  };
  std::vector<std::string> printed;
  for (const rt::Word& word : *words) printed.push_back(unescaped(word.text));
  std::sort(printed.begin(), printed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(printed, expected);
}

}  // namespace
}  // namespace xlsx_sheet_layer_test
}  // namespace kestrevane::parser::xlsx

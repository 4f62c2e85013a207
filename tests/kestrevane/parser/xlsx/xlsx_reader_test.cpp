/*
 * Builds small workbooks in memory, reads them and checks the three layers the reader offers: the
 * workbook's cells, the page model made from one sheet, and the outcome of a whole parse. The
 * lower tests go through load_workbook and convert_sheet by way of the helpers below, while tests
 * of refusals, sheet selection and workbook-wide bounds call parse_xlsx. Sheet bodies are raw
 * worksheet XML, so a test controls exactly which elements and attributes are present. Tests that
 * compare several variants change one fixture and load it again, since a loaded Workbook does not
 * follow later changes to its fixture. Expected error texts are compared word for word in many
 * places, so rewording a message in the parser means changing it here too.
 */
#include <gtest/gtest.h>


#include <numeric>
#include <string>
#include <variant>

#include "xlsx_fixture.h"
#include "zip/writer.h"
#include "kestrevane/parser/xlsx/xlsx_parser.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_page.h"
#include "kestrevane/parser/xlsx/xlsx_workbook.h"

namespace kestrevane::parser::xlsx {
namespace {

using testing::Fixture;
using testing::row;

// EXPECT_TRUE records a failed load without ending the test, so an empty Workbook is returned to
// give the caller a value. The reader's own message goes into the test output, which is where to
// look first when later assertions about sheets fail as well.
Workbook load(const Fixture& fixture) {
  auto [book, failure] = load_workbook(fixture.bytes());
  EXPECT_TRUE(book.has_value()) << failure;
  return book ? std::move(*book) : Workbook{};
}

// Converts sheet 0 under the default limits and drops the warnings. Tests that look at the
// warnings, pass their own GridLimits or let cells go call convert_sheet themselves.
SheetPageOutcome convert(const Workbook& book) {
  std::vector<ConversionWarning> warnings;
  return convert_sheet(book, 0, warnings);
}

// Gives the message half of the pair that load_workbook returns; the workbook half is thrown away.
std::string load_failure(const Fixture& fixture) { return load_workbook(fixture.bytes()).second; }

// The outcome holds either the pages or a refusal string, and get_if gives null for the latter. A
// refusal and an empty page list both become nullopt, so a test that must tell them apart has to
// look at the outcome itself. The outcome is taken by value so that the page can be moved out of
// it.
std::optional<model::SheetPage> first_page(SheetPageOutcome outcome) {
  auto* pages = std::get_if<std::vector<model::SheetPage>>(&outcome);
  if (!pages || pages->empty()) return std::nullopt;
  return std::move(pages->front());
}

// The reference points into the parsed document, so that must outlive it. The count of pages is
// not checked: at(0) throws when there is none, and further pages are ignored.
const model::SheetPage& only_page(const pipeline::ParsedDocument& parsed) {
  return std::get<model::SheetPage>(parsed.document.pages.at(0).kind);
}

// Joins the runs of all the cell's paragraphs with nothing between them, so a paragraph break does
// not show in the result. A cell without blocks gives an empty string, and a block that is no
// paragraph makes std::get throw.
std::string cell_text(const model::TableCell& cell) {
  std::string out;
  for (const model::Block& block : cell.blocks) {
    for (const model::Run& run : std::get<model::Paragraph>(block.kind).runs) out += run.text;
  }
  return out;
}

// Puts one cell of each stored kind into a single row, so that one load covers shared, inline,
// numeric, boolean, error, date and formula cells, and a styled cell without a value.
TEST(XlsxWorkbook, CellsAreTypedAndShareTheirStyle) {
  Fixture f;
  f.styles = testing::kStyles;
  f.shared = {"<t>plain</t>", "<r><t>Ri</t></r><r><rPr><b/></rPr><t>ch</t></r><rPh><t>ふり</t></rPh>"};
  f.sheets = {{"Data",
               row(1, R"(<c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" s="1"><v>1234.5</v></c>)"
                      R"(<c r="D1" s="1"><v>99</v></c><c r="E1" t="b"><v>1</v></c><c r="F1" t="e"><v>#DIV/0!</v></c>)"
                      R"(<c r="G1" t="e"><v>#SPILL!</v></c><c r="H1" t="inlineStr"><is><t>in&amp;line</t></is></c>)"
                      R"(<c r="I1"><f>1/0</f><v>1e999</v></c><c r="J1" t="d"><v>2024-01-01T00:00:00</v></c>)"
                      R"(<c r="K1" s="3"/>)")}};
  f.core = "<dc:title>Quarterly</dc:title><dc:creator>Ann</dc:creator><dcterms:created>2024-01-01T00:00:00Z</dcterms:created>";
  const Workbook book = load(f);
  ASSERT_EQ(book.sheets.size(), 1u);
  const workbook::XlsxCellMap& cells = book.sheets[0].sheet.cells;
  // Cells are keyed by row and then column, both counted from 1, so at(3) is C1. The map's at()
  // throws for a cell the reader did not store, which makes a missing cell fail loudly.
  auto at = [&](std::uint32_t c) -> const workbook::XlsxCell& { return cells.at({1, c}); };
  EXPECT_EQ(at(1).text, "plain");
  EXPECT_EQ(at(2).text, "Rich");  // phonetic text left out
  // B1's joined text stands in the cell, while its runs are kept beside the cells under the same
  // row and column key.
  EXPECT_EQ(book.sheets[0].rich_text.count({1, 2}), 1u);
  EXPECT_EQ(at(3).kind, workbook::XlsxValueKind::Number);
  EXPECT_EQ(at(3).style->number_format, "#,##0.00");
  // Compares addresses, not contents: C1 and D1 both use format 1 and must point to the same
  // record. Two equal copies would fail here.
  EXPECT_EQ(&*at(3).style, &*at(4).style);  // one record per cell format
  EXPECT_EQ(at(5).text, "TRUE");
  EXPECT_EQ(at(6).text, "#DIV/0!");
  EXPECT_EQ(at(7).kind, workbook::XlsxValueKind::Error);
  // An error value newer than the classic ones is still taken as an error with its text kept. A
  // text that is no error value at all refuses the workbook, as the Failures test shows with
  // 'bogus'.
  EXPECT_EQ(at(7).text, "#SPILL!");
  EXPECT_EQ(at(8).text, "in&line");
  EXPECT_EQ(at(9).kind, workbook::XlsxValueKind::Empty);  // an infinite value is no number
  EXPECT_TRUE(at(9).has_formula);
  EXPECT_EQ(at(10).kind, workbook::XlsxValueKind::Date);
  // K1 has a style and no value. It has to be stored all the same, or its fill would be lost
  // before the sheet's used range is worked out.
  EXPECT_TRUE(at(11).style->fill.has_value());
  EXPECT_EQ(book.metadata.title, "Quarterly");
  EXPECT_EQ(book.metadata.author, "Ann");
  EXPECT_EQ(book.metadata.created, "2024-01-01T00:00:00Z");
  EXPECT_FALSE(book.metadata.subject.has_value());
  ASSERT_TRUE(book.default_font.has_value());
  EXPECT_EQ(book.default_font->name, "Calibri");
}

// Rich text keeps its runs' bold and colour, stored inline as in the string table.
TEST(XlsxWorkbook, RichTextKeepsItsRunsInlineAsShared) {
  Fixture f;
  f.styles = testing::kStyles;
  // The first run ends in a space marked as preserved, and that space must survive, or the two
  // words would print as one. Only the second run has properties, so the bold and the colour must
  // not spread to the first.
  const std::string runs = R"(<r><t xml:space="preserve">Net </t></r><r><rPr><b/><sz val="11"/><color rgb="FFFF0000"/><rFont val="Calibri"/></rPr><t>loss</t></r>)";
  f.shared = {runs};
  // A1 reaches the runs through index 0 of the string table and A2 holds the same markup itself.
  // One loop then puts the same demands on both rows.
  f.sheets = {{"Data", "<sheetData>" + row(1, R"(<c r="A1" t="s"><v>0</v></c>)") +
                           row(2, R"(<c r="A2" t="inlineStr"><is>)" + runs + "</is></c>") + "</sheetData>"}};
  auto page = first_page(convert(load(f)));
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->table.rows.size(), 2u);
  for (const model::TableRow& r : page->table.rows) {
    const auto& runs_out = std::get<model::Paragraph>(r.cells.at(0).blocks.at(0).kind).runs;
    ASSERT_EQ(runs_out.size(), 2u);
    EXPECT_EQ(runs_out[0].text, "Net ");
    // Asks only that bold is not On. The first run states nothing about bold, and the test does
    // not fix which of the other states stands for that.
    EXPECT_NE(runs_out[0].style.bold, model::TriState::On);
    EXPECT_EQ(runs_out[1].text, "loss");
    EXPECT_EQ(runs_out[1].style.bold, model::TriState::On);
    // The stored colour FFFF0000 has its alpha byte in front; the remaining FF, 00, 00 give 255,
    // 0, 0.
    EXPECT_EQ(runs_out[1].style.color, (model::Rgb{255, 0, 0}));
  }
}

// A package whose workbook, shared strings and styles are found only through its
// relationships, as the table routes always found them.
std::vector<std::uint8_t> renamed_parts_package(const std::string& workbook_rels) {
  // The argument is written unchanged as the workbook's relationships part, so a caller can also
  // hand in XML that does not parse. The part names differ from the customary xl/ ones on purpose:
  // a reader that guessed paths would find nothing here.
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  qv::zip::Writer writer;
  (void)writer.add("_rels/.rels", R"(<Relationships><Relationship Id="r1" Type=")" + rel +
                                      R"(officeDocument" Target="/book/main.xml"/></Relationships>)");
  (void)writer.add("book/main.xml", "<workbook " + ns +
                                        R"( xmlns:r="r"><sheets><sheet name="Only" sheetId="1" r:id="s1"/></sheets></workbook>)");
  (void)writer.add("book/_rels/main.xml.rels", workbook_rels);
  (void)writer.add("book/sheets/one.xml",
                   "<worksheet " + ns +
                       R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"><v> 2.5 </v></c></row></sheetData></worksheet>)");
  (void)writer.add("book/text.xml", "<sst " + ns + "><si><t>found</t></si></sst>");
  (void)writer.add("book/look.xml", "<styleSheet " + ns +
                                        R"(><cellXfs><xf numFmtId="0"/><xf numFmtId="10"/></cellXfs></styleSheet>)");
  // finish() may give no archive. An empty vector is returned then instead of reading through an
  // empty result.
  auto bytes = writer.finish();
  return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
}

TEST(XlsxWorkbook, PartsAreFoundThroughThePackageRelationships) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // The targets use both forms a relationship may take. "sheets/one.xml" and "text.xml" are
  // resolved against book/, the folder of the workbook part, while "/book/look.xml" starts at the
  // package root. The Id s1 is the one the sheet element in book/main.xml refers to.
  const std::string rels = R"(<Relationships><Relationship Id="s1" Type=")" + rel +
                           R"(worksheet" Target="sheets/one.xml"/><Relationship Id="t1" Type=")" + rel +
                           R"(sharedStrings" Target="text.xml"/><Relationship Id="y1" Type=")" + rel +
                           R"(styles" Target="/book/look.xml"/></Relationships>)";
  auto [book, failure] = load_workbook(renamed_parts_package(rels));
  ASSERT_TRUE(book.has_value()) << failure;
  ASSERT_EQ(book->sheets.size(), 1u);
  const workbook::XlsxCellMap& cells = book->sheets[0].sheet.cells;
  EXPECT_EQ(cells.at({1, 1}).text, "found");
  // Blanks around a stored number are allowed, as XML's number types allow them.
  EXPECT_EQ(cells.at({1, 2}).kind, workbook::XlsxValueKind::Number);
  // The stored text is " 2.5 " with blanks on both sides; the cell's text comes out trimmed.
  EXPECT_EQ(cells.at({1, 2}).text, "2.5");
  // Style 1 has number format id 10, one of the built-in formats. The styles part declares no
  // formats of its own, so the code has to come from the reader's knowledge of the built-in ids.
  EXPECT_EQ(cells.at({1, 2}).style->number_format, "0.00%");

  // Workbook relationships that do not parse lose the sheets: the load says so.
  EXPECT_TRUE(load_workbook(renamed_parts_package("<Relationships><Relationship Id=")).second.starts_with(
      "Failed to parse XLSX (kestrevane): XmlError: "));
}

TEST(XlsxWorkbook, InlineStringsJoinTheirRunsWithoutPhoneticGuides) {
  Fixture f;
  // A1 must read "In" + "line" = "Inline". The phonetic guide holds a t element as well, so a
  // reader that gathered every t inside the string would append it. B1's is element has no end
  // tag, so the end of the cell has to close the string before C1 is read.
  f.sheets = {{"S", row(1, R"(<c r="A1" t="inlineStr"><is><r><t>In</t></r><r><rPr><b/><sz val="9"/></rPr><t>line</t></r>)"
                           R"(<rPh sb="0" eb="2"><t>かな</t></rPh></is></c><c r="B1" t="inlineStr"><is><t>open</t></c>)"
                           R"(<c r="C1"><v>3</v></c>)")}};
  const Workbook book = load(f);
  const workbook::XlsxCellMap& cells = book.sheets.at(0).sheet.cells;
  EXPECT_EQ(cells.at({1, 1}).text, "Inline");
  // An inline string left open ends with its cell; the next cell reads as usual.
  EXPECT_EQ(cells.at({1, 2}).text, "open");
  EXPECT_EQ(cells.at({1, 3}).kind, workbook::XlsxValueKind::Number);
}

// Covers one failure at each depth: a cell value, the worksheet's XML and the archive itself. The
// three share a prefix and differ in what follows it, and the XML and archive cases compare only
// the start because the rest is the underlying error's own wording.
TEST(XlsxWorkbook, Failures) {
  EXPECT_EQ(load_failure(Fixture{{{"S", row(1, R"(<c r="A1" t="e"><v>bogus</v></c>)")}}}),
            "Failed to parse XLSX (kestrevane): Unsupported cell error value 'bogus'");
  EXPECT_TRUE(load_failure(Fixture{{{"S", "<sheetData><row"}}}).starts_with("Failed to parse XLSX (kestrevane): XmlError: "));
  const std::vector<std::uint8_t> not_zip = {'n', 'o', 't'};
  EXPECT_TRUE(load_workbook(not_zip).second.starts_with("Failed to parse XLSX (kestrevane): ZipError: "));
  // The same bytes through the public entry point: the failure must arrive as an error of kind
  // Parse, not as a document without pages.
  const auto parsed = parse_xlsx(not_zip, {});
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().kind(), ConvertError::Kind::Parse);
}

TEST(XlsxWorkbook, SharedStringAndGridLimits) {
  Fixture f;
  f.sheets = {{"S", row(1, R"(<c r="A1" t="s"><v>0</v></c>)")}};
  // Exactly 32,767 characters, the longest text allowed, so the limit itself still passes.
  const std::string fits(32'767, 'x');
  // The phonetic text "extra" would take the second string past the limit if it were counted.
  // Neither check needs a cell that uses the string: A1 refers to index 0 only, yet the second
  // string is measured.
  f.shared = {"<t>a</t>", "<t>" + fits + "</t><rPh><t>extra</t></rPh>"};
  EXPECT_FALSE(check_shared_string_lengths(f.bytes()).has_value());
  // Two text elements of 32,767 and 1 characters make 32,768, one too many, although neither is
  // too long alone. The lengths therefore have to be added up over the whole string. The message
  // counts from 1, so index 1 is called string 2.
  f.shared[1] = "<t>" + fits + "</t><t>y</t>";
  EXPECT_EQ(check_shared_string_lengths(f.bytes()), "XLSX shared string 2 is longer than Excel's 32767-character cell limit");
  const auto parsed = parse_xlsx(f.bytes(), {});
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().detail(), "XLSX shared string 2 is longer than Excel's 32767-character cell limit");

  // Column XFE is 24 * 676 + 6 * 26 + 5 = 16385, the first one past the grid's last column XFD.
  // The row is well inside the grid, so the column alone causes the refusal.
  Fixture wide{{{"S", row(7, R"(<c r="XFE7"><v>1</v></c>)")}}};
  const auto beyond = parse_xlsx(wide.bytes(), {});
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error().detail(),
            "XLSX worksheet 1 contains cells beyond the Excel grid (16384 columns by 1048576 rows): column 16385, row 7");
}

TEST(XlsxSheetPage, PageSizeAndMargins) {
  struct Case {
    const char* body;
    // All in points. The margins follow the order of model::PageMargins, top, bottom, left, right,
    // which differs from the left, right, top, bottom order of the XML below.
    double width, height, top, bottom, left, right;
  };
  // A sheet with neither margins nor page set-up gets A4; once either element is present without a
  // paper size, the page is Letter. Given margins are inches times 72, so 0.25 becomes 18, and a
  // side that is left out keeps its default of 54 or 50. A value that is no finite number becomes
  // 0, not the default. Landscape swaps width and height, for a named paper size too.
  const Case cases[] = {
      {"", 595.32, 841.92, 54, 54, 50, 50},
      {R"(<pageMargins left="0.25" right="0.25" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)", 612, 792, 54, 54,
       18, 18},
      {R"(<pageMargins left="1"/>)", 612, 792, 54, 54, 72, 50},
      {R"(<pageMargins left="nan" right="inf" top="0.75" bottom="0.75"/>)", 612, 792, 54, 54, 0, 0},
      {R"(<pageSetup orientation="landscape"/>)", 792, 612, 54, 54, 50, 50},
      {R"(<pageSetup paperSize="9" orientation="landscape"/>)", 841.92, 595.32, 54, 54, 50, 50},
      // Set-up inside a custom view is not the sheet's own.
      {R"(<customSheetViews><customSheetView><pageSetup orientation="landscape"/></customSheetView></customSheetViews>)", 595.32,
       841.92, 54, 54, 50, 50},
  };
  for (const Case& c : cases) {
    const Workbook book = load(Fixture{{{"S", c.body}}});
    const auto [w, h] = sheet_page_size(book.sheets[0]);
    const model::PageMargins m = sheet_page_margins_pt(book.sheets[0]);
    EXPECT_DOUBLE_EQ(w, c.width) << c.body;
    EXPECT_DOUBLE_EQ(h, c.height) << c.body;
    EXPECT_EQ(m, (model::PageMargins{c.top, c.bottom, c.left, c.right})) << c.body;
  }
}

// Goes through what decides the extent of the grid, one after the other: cells and fills, a merge
// reaching past the cells, a print area, and a print area made of two ranges.
TEST(XlsxSheetPage, UsedRangeMergesAndPrintArea) {
  Fixture f;
  f.styles = testing::kStyles;
  f.sheets = {{"S", "<sheetData>" + row(1, R"(<c r="A1"><v>1</v></c>)") + row(7, R"(<c r="E7" s="3"/>)") + row(9, R"(<c r="H9" s="4"/>)") +
                        "</sheetData>"}};
  Workbook book = load(f);
  auto page = first_page(convert(book));
  ASSERT_TRUE(page.has_value());
  // The filled empty E7 counts; the centred but unfilled H9 does not.
  EXPECT_EQ(page->table.rows.size(), 7u);
  // Columns A to E, and rows 1 to 7 above. The grid starts at A1 here, so the index [6][4] below
  // is E7.
  EXPECT_EQ(page->table.column_widths.size(), 5u);
  EXPECT_EQ(page->table.rows[6].cells[4].fill, (model::Rgb{255, 255, 0}));

  // The single cell is C3, but the merge reaches E4, so the grid grows to four rows and five
  // columns. The rows and columns before C3 are kept as well.
  f.sheets[0].body = "<sheetData>" + row(3, R"(<c r="C3"><v>5</v></c>)") + "</sheetData><mergeCells><mergeCell ref=\"C3:E4\"/></mergeCells>";
  book = load(f);
  page = first_page(convert(book));
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->table.rows.size(), 4u);
  ASSERT_EQ(page->table.column_widths.size(), 5u);
  EXPECT_EQ(page->table.rows[2].cells[2].colspan, 3u);
  EXPECT_EQ(page->table.rows[2].cells[2].rowspan, 2u);
  // No cell stands under the merge: its rows hold the other columns only.
  EXPECT_EQ(page->table.rows[2].cells.size(), 3u);
  // Row 4 holds A4 and B4 only, because C4 to E4 lie under the merge that started one row above.
  // Position in the cells vector is therefore not the column number once a merge is involved.
  EXPECT_EQ(page->table.rows[3].cells.size(), 2u);
  EXPECT_EQ(page->table.rows[2].cells[1].colspan, 1u);

  f.sheets[0].body = "<sheetData>" + row(1, R"(<c r="A1"><v>1</v></c><c r="F12"><v>1</v></c>)") + "</sheetData>";
  // The print area replaces the used range: rows 2 to 10 are nine and columns B to D are three,
  // although neither of the two cells stands inside it.
  f.defined_names = R"(<definedName name="_xlnm.Print_Area" localSheetId="0">S!$B$2:$D$10</definedName>)";
  book = load(f);
  page = first_page(convert(book));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->table.rows.size(), 9u);
  EXPECT_EQ(page->table.column_widths.size(), 3u);
  // Two ranges cannot be given back as one rectangle, so no print area is reported instead of the
  // first range or a box around both.
  f.defined_names = R"(<definedName name="_xlnm.Print_Area" localSheetId="0">$B$2:$D$10,$F$1:$G$2</definedName>)";
  book = load(f);
  EXPECT_FALSE(sheet_print_area(book, 0).has_value());
}

// Cells that stand apart by more than the bounds print the pages that hold them, each page
// cut to what it holds, A1's first (a merge or a print area alone only reaches as far as
// what prints: see the printed pages' tests). What the pages hold together is still bounded.
TEST(XlsxSheetPage, FarCellsPrintThePagesThatHoldThem) {
  struct Case {
    const char* what;
    std::string far_cell;
    std::string defined_names;
    std::size_t pages;  // 0: refused
    std::string message;
  };
  // A1 is in each of these sheets, so there is a near page as well as the far one. The column
  // definitions go in front of sheetData, where the worksheet format places them.
  const auto sheet = [](const std::string& far_cell, const std::string& cols = "") {
    return cols + "<sheetData>" + row(1, R"(<c r="A1"><v>1</v></c>)") + far_cell + "</sheetData>";
  };
  // BXX is 2 * 676 + 24 * 26 + 24 = column 2000, so the third case is far away in both directions
  // at once and still prints two pages. In the last case the print area covers everything between
  // the two cells, and the blank pages within it are still left out.
  const Case cases[] = {
      {"the last row", row(1048576, R"(<c r="A1048576"><v>2</v></c>)"), "", 2, ""},
      {"the last column", row(2, R"(<c r="XFD2"><v>2</v></c>)"), "", 2, ""},
      {"rows and columns apart", row(3000, R"(<c r="BXX3000"><v>2</v></c>)"), "", 2, ""},
      {"a print area of 300,000 rows", row(300000, R"(<c r="A300000"><v>2</v></c>)"),
       R"(<definedName name="_xlnm.Print_Area" localSheetId="0">S!$A$1:$A$300000</definedName>)", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f{{{"S", sheet(c.far_cell)}}};
    f.defined_names = c.defined_names;
    const auto parsed = parse_xlsx(f.bytes(), {});
    ASSERT_TRUE(parsed.ok()) << parsed.error().detail();
    EXPECT_EQ(parsed->document.pages.size(), c.pages);
    const auto* first = std::get_if<model::SheetPage>(&parsed->document.pages.front().kind);
    const auto* last = std::get_if<model::SheetPage>(&parsed->document.pages.back().kind);
    ASSERT_TRUE(first && last);
    // Each page holds one row: its own cell's, the rows of the empty pages above not built.
    EXPECT_EQ(first->table.rows.size(), 1u);
    // The last page may have blank rows above its cell, as the cell can stand anywhere on its
    // printed page. The bound allows a page's worth of them, but not the thousands of rows before
    // that page.
    EXPECT_LT(last->table.rows.size(), 60u);
  }

  // Columns of no width put the whole sheet's width on one page: past the column bound.
  const auto hidden = parse_xlsx(
      Fixture{{{"S", sheet(row(2, R"(<c r="XFD2"><v>2</v></c>)"),
                           R"(<cols><col min="2" max="16383" width="0" hidden="1" customWidth="1"/></cols>)")}}}.bytes(),
      {});
  // With B to XFC hidden, A1 and XFD2 fall on the same printed page, and that page spans all
  // 16,384 columns. The earlier case with XFD2 passes because visible columns put the two cells on
  // different pages, each cut to what it holds.
  ASSERT_FALSE(hidden.ok());
  EXPECT_EQ(hidden.error().detail(), "Spreadsheet spans 16384 columns, exceeding the safety limit of 2000 columns.");

  // Pages that each fit but together pass the rows bound.
  Fixture f;
  std::string far;
  // Rows 1000, 2000 and so on to 9000, which with A1 makes ten cells far enough apart to print on
  // separate pages.
  for (std::uint32_t r = 1000; r <= 9000; r += 1000) far += row(r, "<c r=\"A" + std::to_string(r) + "\"><v>1</v></c>");
  f.sheets = {{"S", sheet(far)}};
  // Lowering the bound for this one call lets ten cells reach it. The limits are an argument of
  // convert_sheet, so the convert helper cannot be used here.
  GridLimits small;
  small.max_rows = 100;
  std::vector<ConversionWarning> warnings;
  const SheetPageOutcome refused = convert_sheet(load(f), 0, warnings, small);
  // A refused sheet is the string alternative of the outcome, and that string is the message.
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_NE(std::get<std::string>(refused).find("exceeding the safety limit of 100 rows"), std::string::npos)
      << std::get<std::string>(refused);
}

// Sixty wide letters in B2 with nothing to their right need more room than column B has. The grid
// must gain the columns the text runs over, or the text would be cut at the edge of the used
// range.
TEST(XlsxSheetPage, LongLeftTextSpillsIntoEmptyColumns) {
  Fixture f;
  f.styles = testing::kStyles;
  const std::string text(60, 'W');
  f.sheets = {{"S", "<sheetData>" + row(1, R"(<c r="A1"><v>1</v></c>)") +
                        row(2, R"(<c r="B2" t="inlineStr"><is><t>)" + text + "</t></is></c>") + "</sheetData>"}};
  auto page = first_page(convert(load(f)));
  ASSERT_TRUE(page.has_value());
  EXPECT_GT(page->table.column_widths.size(), 2u);
  // The same text with style 4, which centres it. Here it adds no columns, so the grid stays at A
  // and B.
  f.sheets[0].body = "<sheetData>" + row(1, R"(<c r="A1"><v>1</v></c>)") +
                     row(2, R"(<c r="B2" s="4" t="inlineStr"><is><t>)" + text + "</t></is></c>") + "</sheetData>";
  page = first_page(convert(load(f)));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->table.column_widths.size(), 2u);
}

TEST(XlsxSheetPage, PrintTitlesAndManualBreaks) {
  std::string rows;
  for (int r = 1; r <= 25; ++r) rows += row(r, "<c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) + "</v></c>");
  Fixture f{{{"My Sheet", "<sheetData>" + rows + "</sheetData>"}}};
  // This name has no localSheetId, so the sheet in its reference decides where it applies. The
  // quotes belong to the reference, as the sheet's name has a blank in it, and must be taken off
  // before the names are compared.
  f.defined_names = R"(<definedName name="_xlnm.Print_Titles">'My Sheet'!$1:$2</definedName>)";
  auto outcome = convert(load(f));
  auto pages = std::get<std::vector<model::SheetPage>>(outcome);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].table.header_rows, 2u);
  EXPECT_EQ(pages[0].table.reserved_a, 0u);
  // A workbook-wide name for another sheet does not apply.
  f.defined_names = R"(<definedName name="_xlnm.Print_Titles">Other!$1:$2</definedName>)";
  EXPECT_EQ(first_page(convert(load(f)))->table.header_rows, 0u);

  // With a localSheetId the reference needs no sheet name: the index says which sheet is meant.
  f.defined_names = R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">$1:$2</definedName>)";
  // A break's id is the last row before it, so the parts are rows 1 to 10, 11 to 20 and 21 to 25.
  // The repeated break after row 20 must not make an empty part, and the one after row 5 is not
  // marked as manual and so does not count. The title rows are repeated only in later parts: 10
  // rows, then 2 + 10 = 12, then 2 + 5 = 7.
  f.sheets[0].body += R"(<rowBreaks count="3"><brk id="10" man="1"/><brk id="20" man="1"/><brk id="20" man="1"/><brk id="5"/></rowBreaks>)";
  outcome = convert(load(f));
  pages = std::get<std::vector<model::SheetPage>>(outcome);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].table.rows.size(), 10u);
  EXPECT_EQ(pages[0].table.header_rows, 2u);
  // Later chunks start with the title rows again.
  ASSERT_EQ(pages[1].table.rows.size(), 12u);
  EXPECT_EQ(pages[1].table.header_rows, 2u);
  EXPECT_EQ(cell_text(pages[1].table.rows[0].cells[0]), "1");
  EXPECT_EQ(cell_text(pages[1].table.rows[2].cells[0]), "11");
  EXPECT_EQ(pages[2].table.rows.size(), 7u);
  EXPECT_EQ(cell_text(pages[2].table.rows.back().cells[0]), "25");
}

TEST(XlsxSheetPage, PrintSettingsOfThePartReachThePages) {
  std::string cells;
  for (char c = 'A'; c <= 'L'; ++c) cells += std::string("<c r=\"") + c + "1\"><v>1</v></c>";
  // Each setting sits in its own element of the sheet part and has to reach the page model. A
  // fitToHeight of 0 leaves the height free while the width must fit one page. The scale of 20
  // belongs to a custom view and must not take the place of the fitting.
  Fixture f{{{"S", R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><sheetData>)" + row(1, cells) + row(2, R"(<c r="A2"><v>2</v></c>)") +
                       R"(</sheetData><printOptions headings="1"/><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.5"/>)"
                       R"(<pageSetup fitToWidth="1" fitToHeight="0"/><headerFooter><oddFooter>&amp;D &amp;P</oddFooter></headerFooter>)"
                       R"(<customSheetViews><customSheetView><pageSetup scale="20"/></customSheetView></customSheetViews>)"}}};
  std::vector<ConversionWarning> warnings;
  const auto outcome = convert_sheet(load(f), 0, warnings);
  const auto& pages = std::get<std::vector<model::SheetPage>>(outcome);
  ASSERT_EQ(pages.size(), 1u);
  const model::Table& table = pages[0].table;
  // Twelve default columns and the heading column, fitted to the 512 pt across.
  ASSERT_TRUE(table.width.has_value());
  // Thirteen columns at their full widths are wider than the page, so the fitting has to shrink
  // them and the factor must be below 1.
  EXPECT_LT(*table.width, 1.0);
  EXPECT_LE(std::accumulate(table.column_widths.begin(), table.column_widths.end(), 0.0), 512.0);
  EXPECT_EQ(table.flags[3], 1);
  // Headings add a row on top and a column on the left. Cell 0 of the first row is the corner and
  // cell 1 is the letter A; row index 2 is sheet row 2, after the heading row and row 1.
  EXPECT_EQ(cell_text(table.rows[0].cells[1]), "A");
  EXPECT_EQ(cell_text(table.rows[2].cells[0]), "2");
  ASSERT_TRUE(pages[0].footer.has_value());
  // The footer margin of 0.5 inch, times 72.
  EXPECT_EQ(pages[0].footer->distance, 36.0);
  // The footer has two field codes, but only the date gives a warning; the page number passes
  // without one.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].first, "header/footer field code &D (print date)");
}

TEST(XlsxSheetPage, HeadingsNumberTheRowsOfEachBreakPart) {
  std::string data;
  for (int r = 1; r <= 6; ++r) data += row(r, "<c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r * 10) + "</v></c>");
  // The break after row 3 gives two parts, and row 1 is a title row. The second part is therefore
  // built from three sources: the heading row, the repeated title and rows 4 to 6.
  Fixture f{{{"S", "<sheetData>" + data + R"(</sheetData><printOptions headings="1"/><rowBreaks><brk id="3" man="1"/></rowBreaks>)"}}};
  f.defined_names = R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">S!$1:$1</definedName>)";
  const auto outcome = convert(load(f));
  const auto& pages = std::get<std::vector<model::SheetPage>>(outcome);
  ASSERT_EQ(pages.size(), 2u);
  std::vector<std::string> numbers;
  for (const model::TableRow& r : pages[1].table.rows) numbers.push_back(cell_text(r.cells.at(0)));
  // The numbers are those of the sheet, not positions on the page: blank for the corner, 1 for the
  // repeated title, then 4 to 6. A counter restarted for each part would give 1 to 4 here.
  EXPECT_EQ(numbers, (std::vector<std::string>{"", "1", "4", "5", "6"}));
  EXPECT_EQ(cell_text(pages[1].table.rows[1].cells.at(1)), "10");
}

TEST(XlsxSheetPage, IndentedCellsMoveTheirTextByIndentSteps) {
  // A1 uses the format with an indent of 2 and B1 the plain one, so the two can be compared in one
  // row.
  Fixture f{{{"S", "<sheetData>" + row(1, R"(<c r="A1" s="1" t="inlineStr"><is><t>in</t></is></c><c r="B1" t="inlineStr"><is><t>out</t></is></c>)") +
                       "</sheetData>"}}};
  f.styles = R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><cellXfs count="2"><xf fontId="0"/>)"
             R"(<xf fontId="0" applyAlignment="1"><alignment horizontal="left" indent="2"/></xf></cellXfs>)";
  const auto page = first_page(convert(load(f)));
  ASSERT_TRUE(page.has_value());
  const auto& cells = page->table.rows.at(0).cells;
  ASSERT_TRUE(cells.at(0).margins.has_value());
  ASSERT_TRUE(page->table.default_cell_margins.has_value());
  // Calibri 11: an indent step is three spaces of 21 dots at 600 to the inch, 7.56 pt.
  EXPECT_NEAR(cells[0].margins->left, page->table.default_cell_margins->left + 2 * 7.56, 1e-9);
  EXPECT_EQ(cells[1].margins, std::nullopt);
}

TEST(XlsxSheetPage, MergesAreCutWhereTheGridIsCut) {
  std::string data;
  for (int r = 1; r <= 5; ++r) {
    const std::string n = std::to_string(r);
    // Column A holds the row number and column B ten times that, so a cell's text tells which row
    // it came from.
    data += row(r, "<c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\"><v>" + std::to_string(r * 10) + "</v></c>");
  }
  Fixture f{{{"S", "<sheetData>" + data + R"(</sheetData><mergeCells><mergeCell ref="A2:A5"/></mergeCells><rowBreaks><brk id="3" man="1"/></rowBreaks>)"}}};
  auto outcome = convert(load(f));
  auto pages = std::get<std::vector<model::SheetPage>>(outcome);
  ASSERT_EQ(pages.size(), 2u);
  // Rows 4 and 5 start a part of their own: the merge's rest is anchored in row 4.
  const auto& part = pages[1].table.rows;
  ASSERT_EQ(part.size(), 2u);
  // Row 4 has the rest of the merge and B4. The merge A2:A5 was anchored on the first page, so
  // without a new anchor here column A would have no cell and 40 would slide into its place. In
  // row 5 the rest of the merge already covers column A, which leaves B5 alone.
  ASSERT_EQ(part[0].cells.size(), 2u);
  EXPECT_EQ(part[0].cells[0].rowspan, 2u);
  EXPECT_EQ(cell_text(part[0].cells[1]), "40");
  ASSERT_EQ(part[1].cells.size(), 1u);
  EXPECT_EQ(cell_text(part[1].cells[0]), "50");

  // A print area that starts inside a merge keeps a cell in each of its columns.
  f.sheets[0].body = "<sheetData>" + data + R"(</sheetData><mergeCells><mergeCell ref="A1:B3"/></mergeCells>)";
  // The area B2:B5 cuts the merge A1:B3 down to B2:B3 and leaves its anchor A1 outside. Row 2
  // therefore gets a cell that spans two rows, row 3 has no cells of its own, and row 4 is the
  // first with an ordinary one, 40.
  f.defined_names = R"(<definedName name="_xlnm.Print_Area" localSheetId="0">S!$B$2:$B$5</definedName>)";
  outcome = convert(load(f));
  pages = std::get<std::vector<model::SheetPage>>(outcome);
  ASSERT_EQ(pages.size(), 1u);
  const auto& area = pages[0].table.rows;
  ASSERT_EQ(area.size(), 4u);
  EXPECT_EQ(area[0].cells.size(), 1u);
  EXPECT_EQ(area[0].cells[0].rowspan, 2u);
  EXPECT_TRUE(area[1].cells.empty());
  EXPECT_EQ(cell_text(area[2].cells.at(0)), "40");
}

// Letting each row's workbook cells go as the row is built changes no page: a merge reads
// the rows below its anchor, text runs on along its own row. With manual breaks the rows
// are built more than once, so the cells stay.
TEST(XlsxSheetPage, CellsLetGoRowByRowBuildTheSamePages) {
  Fixture f;
  f.styles = testing::kStyles;
  const std::string text(60, 'W');
  // The rows hold what could go wrong when cells are let go too early: styled cells A2 and A3
  // under the merge that starts in A1, and a long text in B2 with empty cells to its right. The
  // second merge reaches row 5, below the last row that has cells.
  const std::string data = row(1, R"(<c r="A1" t="inlineStr"><is><t>merged</t></is></c><c r="B1" s="5"><v>-7</v></c>)") +
                           row(2, R"(<c r="A2" s="3"/><c r="B2" t="inlineStr"><is><t>)" + text + "</t></is></c>") +
                           row(3, R"(<c r="A3" s="3"><v>3</v></c><c r="C3" s="4"><v>12</v></c>)") +
                           row(4, R"(<c r="B4" s="1"><v>1234.5</v></c><c r="D4" t="inlineStr"><is><t>end</t></is></c>)");
  const std::string merges = R"(<mergeCells><mergeCell ref="A1:A3"/><mergeCell ref="C4:C5"/></mergeCells>)";
  for (const std::string& breaks : {std::string(), std::string(R"(<rowBreaks><brk id="2" man="1"/></rowBreaks>)")}) {
    SCOPED_TRACE(breaks);
    f.sheets = {{"S", "<sheetData>" + data + "</sheetData>" + merges + breaks}};
    const Workbook kept = load(f);
    // A second load of the same bytes, not const, because the conversion below may empty its
    // cells. The pages from the untouched workbook are the ones to compare with.
    Workbook spent = load(f);
    std::vector<ConversionWarning> warnings;
    const SheetPageOutcome expected = convert_sheet(kept, 0, warnings);
    // The last argument names the map whose cells may be released, and it must belong to the very
    // workbook being converted. Leaving it out, as in the line before, keeps the cells.
    const SheetPageOutcome built = convert_sheet(spent, 0, warnings, {}, nullptr, {}, &spent.sheets[0].sheet.cells);
    const auto* expected_pages = std::get_if<std::vector<model::SheetPage>>(&expected);
    const auto* built_pages = std::get_if<std::vector<model::SheetPage>>(&built);
    ASSERT_TRUE(expected_pages && built_pages);
    ASSERT_FALSE(expected_pages->empty());
    EXPECT_TRUE(*expected_pages == *built_pages);
    // Empty cells are expected just when there are no breaks. Without this check the test would
    // also pass if nothing were ever let go.
    EXPECT_EQ(spent.sheets[0].sheet.cells.empty(), breaks.empty());
  }
}

// A cell or shared string whose text cannot be decoded refuses the workbook: an empty
// cell in its place was a blank page reported as success.
TEST(XlsxParser, TextThatCannotBeDecodedRefusesTheWorkbook) {
  struct Case {
    const char* name;
    std::string inline_text;
    std::string shared;
  };
  // The cases are a name XML does not define by itself, the character 0, which XML forbids, half
  // of a surrogate pair, and 0x110000, one past the last code point 0x10FFFF. Two come through an
  // inline string and two through the string table, as these are read on different paths.
  const Case cases[] = {
      {"inline entity", "Q&eacute;bec", ""},
      {"inline nul reference", "a&#0;b", ""},
      {"shared surrogate reference", "", "<t>a&#xD800;b</t>"},
      {"shared reference past the last character", "", "<t>a&#x110000;b</t>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // An empty shared text means an inline case. Otherwise A1 is just a reference to string 0, so
    // the error can only come from the string table.
    const std::string cell = c.shared.empty() ? R"(<c r="A1" t="inlineStr"><is><t>)" + c.inline_text + "</t></is></c>"
                                              : R"(<c r="A1" t="s"><v>0</v></c>)";
    f.sheets = {{"Data", "<sheetData>" + row(1, cell) + "</sheetData>"}};
    if (!c.shared.empty()) f.shared = {c.shared};
    const auto parsed = parse_xlsx(f.bytes(), {});
    ASSERT_FALSE(parsed.ok());
    // The message goes on with a byte position that differs from case to case, so only the part
    // before it is looked for.
    EXPECT_NE(parsed.error().detail().find("unresolvable entity reference in text at byte"), std::string::npos)
        << parsed.error().detail();
  }
}

// The engine's cost follows the rows printed, whichever sheet holds them: three sheets
// each within the sheet bound pass the workbook's together, and a workbook without a
// sheet says so rather than printing a blank page.
TEST(XlsxParser, RowsOfAllPrintedSheetsShareOneBound) {
  Fixture f;
  // Each sheet reaches row 70,000 with only two cells, and the blank rows between them count.
  // Three sheets make 210,000 rows, past the bound of 200,000, while two make 140,000.
  const std::string far_apart = "<sheetData>" + row(1, R"(<c r="A1"><v>1</v></c>)") +
                                row(70'000, R"(<c r="A70000"><v>2</v></c>)") + "</sheetData>";
  f.sheets = {{"One", far_apart}, {"Two", far_apart}, {"Three", far_apart}};
  auto parsed = parse_xlsx(f.bytes(), {});
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().detail(), "Workbook's sheets span more than 200000 rows together, exceeding the safety limit.");

  ConvertOptions two;
  // Only selected sheets count towards the bound, so the same workbook converts when one of the
  // three is left out.
  two.sheet_names = std::vector<std::string>{"One", "Three"};
  EXPECT_TRUE(parse_xlsx(f.bytes(), two).ok());

  parsed = parse_xlsx(Fixture{}.bytes(), {});
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().detail(), "The workbook holds no sheet, so there is nothing to print.");
}

// Each listing of a sheet is read and printed on its own: a sheet listed thousands of times
// is refused before it is read thousands of times, and its rows count once per listing.
TEST(XlsxParser, ASheetListedOverAndOverIsRefused) {
  struct Case {
    const char* name;
    std::uint32_t last_row;
    // Listings in addition to the first, so the sheet is listed listed_again + 1 times in all.
    std::size_t listed_again;
    const char* says;  // empty: converts
  };
  // The first two cases stand on either side of the limit: 999 + 1 = 1000 listings pass and 1001
  // do not. The third has only three listings, but 3 * 70,000 = 210,000 rows pass the bound on
  // rows, although the package holds the sheet once.
  const Case cases[] = {
      {"a thousand listings", 1, 999, ""},
      {"a thousand and one listings", 1, 1'000, "Workbook lists more than 1000 sheets, exceeding the safety limit."},
      {"three listings of 70,000 rows", 70'000, 2,
       "Workbook's sheets span more than 200000 rows together, exceeding the safety limit."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const std::string last = "A" + std::to_string(c.last_row);
    f.sheets = {{"Data", "<sheetData>" + row(c.last_row, "<c r=\"" + last + "\"><v>1</v></c>") + "</sheetData>"}};
    f.first_sheet_listed_again = c.listed_again;
    const auto parsed = parse_xlsx(f.bytes(), {});
    if (*c.says == '\0') {
      ASSERT_TRUE(parsed.ok()) << parsed.error().detail();
      // A sheet of one cell prints one page, so the number of pages shows that each listing was
      // converted, not merged with the others.
      EXPECT_EQ(parsed->document.pages.size(), c.listed_again + 1);
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error().detail(), c.says);
    }
  }
}

// A sheet of wrapped text in merged cells: `merges` rows of one merge each, and a last row
// whose wrapped 20 pt text no merge holds.
std::vector<std::uint8_t> merged_wrapped_rows(int merges) {
  Fixture f;
  f.styles = R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>)"
             R"(<font><sz val="20"/><name val="Calibri"/></font></fonts>)"
             R"(<cellXfs count="2"><xf numFmtId="0" fontId="0"/>)"
             R"(<xf numFmtId="0" fontId="1" applyAlignment="1"><alignment wrapText="1"/></xf></cellXfs>)";
  std::string rows;
  std::string ranges;
  // Runs one row past the number of merges. With merges = 2, rows 1 and 2 are merged as A1:B1 and
  // A2:B2, and row 3 has the same text and style but no merge.
  for (int k = 1; k <= merges + 1; ++k) {
    const std::string r = std::to_string(k);
    rows += row(static_cast<std::uint32_t>(k), R"(<c r="A)" + r + R"(" s="1" t="inlineStr"><is><t>text</t></is></c>)");
    if (k <= merges) ranges += R"(<mergeCell ref="A)" + r + ":B" + r + R"("/>)";
  }
  f.sheets = {{"Data", "<sheetData>" + rows + "</sheetData><mergeCells>" + ranges + "</mergeCells>"}};
  return f.bytes();
}

// Row heights look only at the merges over their own row (the cost of many merges is
// measured in bench/hostile): a merged wrapped cell keeps the row's height, the wrapped
// cell no merge holds grows its row.
TEST(XlsxParser, RowsUnderManyMergesKeepTheirHeights) {
  const int merges = 2'500;
  const std::vector<std::uint8_t> bytes = merged_wrapped_rows(merges);
  const auto parsed = parse_xlsx(bytes, {});
  ASSERT_TRUE(parsed.ok()) << parsed.error().detail();
  // The sheet comes as one page of the model per printed page.
  std::vector<model::TableRow> rows;
  // The pages are put back together into one list. With no title rows or headings to repeat, each
  // sheet row appears in it once and in order, so there must be 2,501.
  for (const model::Page& page : parsed->document.pages) {
    const model::Table& table = std::get<model::SheetPage>(page.kind).table;
    rows.insert(rows.end(), table.rows.begin(), table.rows.end());
  }
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(merges) + 1);
  // A missing height counts as 0, so this also fails if the last row was given no height of its
  // own.
  EXPECT_GT(rows.back().exact_height.value_or(0), rows.front().exact_height.value_or(0));
  // Index size - 2 is the last merged row. The first and the last of the 2,500 must agree, so a
  // row's place among the merges makes no difference.
  EXPECT_EQ(rows.front().exact_height, rows[rows.size() - 2].exact_height);
}

// A sheet whose relationship names a part the package lacks, one outside it above all,
// is refused by name instead of printing as a blank page.
TEST(XlsxParser, ASheetOutsideThePackageIsRefused) {
  // An absolute path, one that climbs above the package root, and an ordinary one whose part is
  // simply absent. The three have to end in the same refusal.
  for (const char* target : {"/etc/passwd", "../../../etc/passwd", "worksheets/missing.xml"}) {
    SCOPED_TRACE(target);
    // The package is written by hand because the target has to be free to name anything. No
    // worksheet part is added at all, so none of the targets can be found in it.
    qv::zip::Writer writer;
    (void)writer.add("xl/workbook.xml",
                     R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                     R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                     R"(<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    (void)writer.add("xl/_rels/workbook.xml.rels",
                     std::string(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                                 R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target=")") +
                         target + R"("/></Relationships>)");
    const auto bytes = writer.finish();
    ASSERT_TRUE(bytes);
    const auto parsed = parse_xlsx(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), {});
    ASSERT_FALSE(parsed.ok());
    // Checks the words around the part's name but not the name itself, which differs with the
    // target.
    EXPECT_TRUE(parsed.error().detail().starts_with("Sheet 'Data' refers to ")) << parsed.error().detail();
    EXPECT_TRUE(parsed.error().detail().ends_with(", which is not a part of the workbook.")) << parsed.error().detail();
  }
}

TEST(XlsxParser, SheetsAreSelectedAndShowTheirDisplayText) {
  Fixture f;
  f.styles = testing::kStyles;
  // Three sheets for three outcomes: Data prints, Secret is hidden and Empty has no content.
  // Without a selection only Data gives a page, which the page count below confirms.
  f.sheets = {{"Data", "<sheetData>" + row(1, R"(<c r="A1" s="1"><v>1234.5</v></c><c r="B1" s="2"><v>45292</v></c><c r="C1" s="5"><v>0</v></c>)") +
                           "</sheetData>"},
              {"Secret", "<sheetData>" + row(1, R"(<c r="A1"><v>7</v></c>)") + "</sheetData>", "hidden"},
              {"Empty", ""}};
  auto parsed = parse_xlsx(f.bytes(), {});
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed.value().document.pages.size(), 1u);
  const model::SheetPage& page = only_page(parsed.value());
  EXPECT_EQ(page.name, "Data");
  // The model holds the text as displayed, not the stored number: two decimals and a thousands
  // separator for style 1, a date for serial 45292, and a dash for the zero in style 5.
  EXPECT_EQ(cell_text(page.table.rows[0].cells[0]), "1,234.50");
  EXPECT_EQ(cell_text(page.table.rows[0].cells[1]), "1/1/2024");
  EXPECT_EQ(cell_text(page.table.rows[0].cells[2]), "-");
  EXPECT_EQ(page.table.tri_state, model::TriState::On);
  EXPECT_EQ(page.table.cell_vertical_alignment, 2);

  // The 1904 date system moves every serial.
  Fixture y1904 = f;
  // The 1904 system starts 1,462 days later, so the same serial 45292 moves from 1/1/2024 to
  // 1/2/2028: four years with one leap day are 1,461 days, and one more.
  y1904.date1904 = true;
  parsed = parse_xlsx(y1904.bytes(), {});
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(cell_text(only_page(parsed.value()).table.rows[0].cells[1]), "1/2/2028");

  ConvertOptions only_secret;
  // Naming a hidden sheet prints it, so being hidden only matters when no selection is made.
  only_secret.sheet_names = std::vector<std::string>{"Secret"};
  parsed = parse_xlsx(f.bytes(), only_secret);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(only_page(parsed.value()).name, "Secret");

  // A selected sheet with nothing to print still gives one empty page; no selection, none.
  ConvertOptions empty;
  empty.sheet_names = std::vector<std::string>{"Empty"};
  parsed = parse_xlsx(f.bytes(), empty);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(only_page(parsed.value()).name, "Empty");
  EXPECT_TRUE(only_page(parsed.value()).table.rows.empty());
  // The empty page still has a size, the A4 width given to a sheet without any page settings.
  EXPECT_DOUBLE_EQ(only_page(parsed.value()).width, 595.32);
  ConvertOptions none;
  // A name that matches no sheet is not an error: the parse succeeds with no pages. A workbook
  // that has no sheets at all is refused instead.
  none.sheet_names = std::vector<std::string>{"Nowhere"};
  parsed = parse_xlsx(f.bytes(), none);
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed.value().document.pages.empty());
}

}  // namespace
}  // namespace kestrevane::parser::xlsx

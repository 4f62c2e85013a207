// Word to text, and the tables of a Word document to an Excel workbook.
#include <gtest/gtest.h>

#include <regex>

#include "convert/converters.h"
#include "convert/richdoc/docs/docx_text.h"
#include "docs_fixtures.h"
#include "zip/archive.h"

namespace qv::convert::richdoc {
namespace {

using testing::docx_package;
using testing::document_xml;
using testing::para;
using testing::prepare;
using testing::read_file;
using testing::table;
using testing::TestFolder;

// A failed read is recorded as a failure and yields an empty string, so the comparison in the
// caller fails too and prints the body at fault.
std::string body_text(const std::string& body) {
  base::Result<std::string> text = docx_body_text(document_xml(body));
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error());
  return text.ok() ? *text : std::string();
}

TEST(DocsText, ParagraphsBreaksTabsAndCells) {
  // Each paragraph ends with a newline, so an empty one leaves a blank line, and each cell's
  // paragraph stands on its own line. In the last case the first newline ends the boxed paragraph
  // and the second ends the empty paragraph that anchors it. The fallback adds no second box.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {para("a") + para("") + para("b"), "a\n\nb\n"},
      {"<w:p><w:r><w:t>x</w:t><w:br/><w:t>y</w:t><w:tab/><w:t>z</w:t></w:r></w:p>", "x\ny\tz\n"},
      // Breaks and tabs with start and end tags, and a carriage return, part the words too.
      {"<w:p><w:r><w:t>x</w:t><w:br w:type=\"textWrapping\"></w:br><w:t>y</w:t><w:tab></w:tab><w:t>z</w:t><w:cr/>"
       "<w:t>w</w:t></w:r></w:p>",
       "x\ny\tz\nw\n"},
      {table({{"x", "y"}}), "x\ny\n"},
      {"<w:p><w:r><w:delText>no</w:delText><w:t>a&lt;b</w:t></w:r></w:p>", "a<b\n"},
      // A tab-stop definition is no tab of the text.
      {para("t", "<w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs>"), "t\n"},
      {"<w:p><w:r><mc:AlternateContent><mc:Choice>" + para("box") + "</mc:Choice><mc:Fallback>" + para("box") +
           "</mc:Fallback></mc:AlternateContent></w:r></w:p>",
       "box\n\n"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(body_text(body), expected) << body;
}

TEST(DocsText, WritesTheFileAndRefusesAnEmptyDocument) {
  TestFolder folder;
  // The result holds the path of the input just written and the path the converter writes to.
  auto c = prepare(folder, "a.docx", docx_package(para("Hello") + para("World")));
  ASSERT_TRUE(docx_to_text(c.source, c.staging).ok());
  EXPECT_EQ(read_file(c.staging), "Hello\nWorld\n");

  // One paragraph is empty and the other holds a single space: white space alone does not count as
  // text.
  c = prepare(folder, "b.docx", docx_package(para("") + para(" ")));
  base::Result<void> result = docx_to_text(c.source, c.staging);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No text found in this Word document. Nothing was saved.");
  // The refusal leaves no partial output, not even the line ends of the two blank paragraphs.
  EXPECT_EQ(read_file(c.staging), "");
}

TEST(DocsText, PackageFailures) {
  TestFolder folder;
  auto c = prepare(folder, "a.docx", "not a zip");
  base::Result<void> result = docx_to_text(c.source, c.staging);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Not a valid .docx: ")) << result.error();

  // Here the archive is sound and the XML inside is not: the text element is still open when its
  // run ends. The failure must reach the caller instead of saving the x read so far.
  c = prepare(folder, "b.docx", docx_package("<w:p><w:r><w:t>x</w:r></w:p>"));
  EXPECT_FALSE(docx_to_text(c.source, c.staging).ok());
}

TEST(DocsTables, CellTexts) {
  // The table mixes what a cell can hold: empty paragraphs, a trailing break, a nested table,
  // spaces around a number, and a cell that is a single self-closed tag. A row without cells, a
  // table without rows and a paragraph outside any table follow.
  base::Result<std::vector<TextTable>> tables = docx_body_tables(document_xml(
      "<w:tbl><w:tr><w:tc>" + para("a") + para("") + para("b") + "</w:tc><w:tc/><w:tc>" +
      "<w:p><w:r><w:t>c</w:t><w:br/></w:r></w:p></w:tc><w:tc>" + table({{"nested"}}) + para("own") +
      "</w:tc></w:tr><w:tr></w:tr><w:tr><w:tc>" + para(" 7 ") + "</w:tc><w:tc><w:p><w:r><w:t>d</w:t><w:br></w:br>"
      "<w:t>e</w:t><w:cr/><w:t>f</w:t><w:tab></w:tab><w:t>g</w:t></w:r></w:p></w:tc></w:tr></w:tbl>" +
      "<w:tbl></w:tbl>" + para("outside")));
  ASSERT_TRUE(tables.ok());
  // The nested table, the table without rows and the outside paragraph add no table.
  ASSERT_EQ(tables->size(), 1u);
  // The self-closed cell stays as an empty text, so the cells after it keep their columns. The row
  // without cells is dropped, and rows may differ in width. Cell text is trimmed at both ends: the
  // break after c goes, and the 7 loses its spaces.
  const TextTable expected = {{"a\nb", "", "c", "nested\nown"}, {"7", "d\ne\nf\tg"}};
  EXPECT_EQ(tables->front(), expected);
}

TEST(DocsTables, InnerTablesJoinTheirCellsText) {
  base::Result<std::vector<TextTable>> tables = docx_body_tables(document_xml(
      "<w:tbl><w:tr><w:tc>" + para("x") + table({{"a", "b"}, {"", "d"}, {"e", ""}}) + "<w:p/></w:tc></w:tr></w:tbl>"));
  ASSERT_TRUE(tables.ok());
  // The inner table is folded into its outer cell and is not listed as a second table.
  ASSERT_EQ(tables->size(), 1u);
  // An inner cell without text leaves no tab of its own.
  const TextTable expected = {{"x\na\tb\nd\ne"}};
  EXPECT_EQ(tables->front(), expected);
}

// The sheet names of a workbook and the cells of one sheet, as the XML has them.
struct Workbook {
  // In workbook order, with names as the XML spells them, entities undecoded.
  std::vector<std::string> sheets;
  // Runs parallel to the names: the entry at i is the XML of the sheet named at i, or empty if
  // that part could not be read.
  std::vector<std::string> sheet_xml;
};

// Finds the sheet names by pattern in the workbook part, then reads the sheet parts by number. A
// failure to open the archive is recorded and gives an empty workbook.
Workbook read_workbook(const std::string& bytes) {
  Workbook book;
  base::Result<zip::Archive> archive = zip::Archive::open(zip::Bytes(bytes.begin(), bytes.end()));
  EXPECT_TRUE(archive.ok());
  if (!archive) return book;
  const std::string workbook = archive->read_string("xl/workbook.xml", 1 << 20).value_or(std::string());
  // The raw string needs a delimiter of its own, because the pattern contains a closing
  // parenthesis followed by a quote, which would end a plain raw string early.
  const std::regex name(R"re(<sheet name="([^"]*)")re");
  // The iterator refers to the text and the pattern without copying them, so both are named
  // variables that outlive the loop.
  for (auto it = std::sregex_iterator(workbook.begin(), workbook.end(), name); it != std::sregex_iterator(); ++it) {
    // The name is added first, so the size of the list is then the number of the sheet part: the
    // first name goes with sheet1.xml.
    book.sheets.push_back((*it)[1]);
    book.sheet_xml.push_back(
        archive->read_string("xl/worksheets/sheet" + std::to_string(book.sheets.size()) + ".xml", 1 << 20)
            .value_or(std::string()));
  }
  return book;
}

TEST(DocsTables, SheetNames) {
  TestFolder folder;
  auto c = prepare(folder, "three.docx", docx_package(table({{"a"}}) + para("x") + table({{"b"}}) + table({{"c"}})));
  ASSERT_TRUE(docx_tables_to_xlsx(c.source, c.staging).ok());
  // The count covers tables alone: the paragraph between the first two does not use up a number.
  EXPECT_EQ(read_workbook(read_file(c.staging)).sheets, (std::vector<std::string>{"Table 1", "Table 2", "Table 3"}));

  c = prepare(folder, "one.docx", docx_package(table({{"a"}})));
  ASSERT_TRUE(docx_tables_to_xlsx(c.source, c.staging).ok());
  // A single table gets the plain name Sheet1 and not Table 1.
  EXPECT_EQ(read_workbook(read_file(c.staging)).sheets, (std::vector<std::string>{"Sheet1"}));
}

TEST(DocsTables, NumbersAndTexts) {
  TestFolder folder;
  // The row goes from A1 to H1. The first three cells are plain numbers once trimmed, the next
  // four only look like numbers, and the last is empty.
  const auto c = prepare(folder, "n.docx",
                         docx_package(table({{"12.50", "-3e2", " 7 ", "1,000", "12 %", "inf", "NaN", ""}})));
  ASSERT_TRUE(docx_tables_to_xlsx(c.source, c.staging).ok());
  const Workbook book = read_workbook(read_file(c.staging));
  ASSERT_EQ(book.sheet_xml.size(), 1u);
  const std::string& xml = book.sheet_xml[0];
  // The value is stored, not the spelling: 12.50 becomes 12.5 and -3e2 becomes -300.
  for (const char* number : {"<c r=\"A1\"><v>12.5</v>", "<c r=\"B1\"><v>-300</v>", "<c r=\"C1\"><v>7</v>"}) {
    EXPECT_NE(xml.find(number), std::string::npos) << number << "\n" << xml;
  }
  // A thousands separator, a percent sign, inf and NaN keep the cell a text, marked t="s" as an
  // entry of the shared strings, so nothing of the original spelling is lost.
  for (const std::string text : {"D1", "E1", "F1", "G1"}) {
    EXPECT_NE(xml.find("<c r=\"" + text + "\" t=\"s\">"), std::string::npos) << text << "\n" << xml;
  }
  // The empty cell is left out of the sheet altogether.
  EXPECT_EQ(xml.find("r=\"H1\""), std::string::npos);
}

TEST(DocsTables, NoTables) {
  TestFolder folder;
  // Three ways to have nothing to convert: no table, a table without rows, and a table whose one
  // row has no cells.
  for (const std::string& body : {para("text"), std::string("<w:tbl><w:tblPr/></w:tbl>"),
                                  std::string("<w:tbl><w:tr></w:tr></w:tbl>")}) {
    const auto c = prepare(folder, "t.docx", docx_package(body));
    base::Result<void> result = docx_tables_to_xlsx(c.source, c.staging);
    ASSERT_FALSE(result.ok()) << body;
    EXPECT_EQ(result.error(), "No tables found in this Word document to convert to Excel.");
    // The check comes before any output, so no workbook without sheets is left behind.
    EXPECT_EQ(read_file(c.staging), "");
  }
}

}  // namespace
}  // namespace qv::convert::richdoc

// Delimited text to an in-memory workbook, and that workbook through the office package
// to PDF, against a stand-in for the package's convert entry.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "convert/converters.h"
#include "convert/richdoc/tables/csv_pdf.h"
#include "convert/richdoc/tables/delimited_workbook.h"
#include "convert/richdoc/tables/sheet_formats.h"
#include "docs_fixtures.h"
#include "kestrevane/pipeline/parser_table.h"
#include "zip/archive.h"

namespace qv::convert::richdoc {
namespace csv_pdf_test {
namespace {

using kestrevane::ConversionResult;
using kestrevane::ConvertError;
using kestrevane::ConvertOutcome;
using kestrevane::Format;
using testing::prepare;
using testing::read_file;
using testing::TestFolder;

// Each cell as its kind and value: "n:1.5", "s:text", "" for a blank place.
using Rows = std::vector<std::vector<std::string>>;

// std::to_chars without a format gives the shortest digits that read back as the same double, so
// 1.5 becomes "n:1.5"; 32 characters are ample for that. An empty text cell gives "s:", which
// keeps it distinct from a blank place, "".
std::string describe(const SheetCell& cell) {
  if (const auto* number = std::get_if<double>(&cell)) {
    char digits[32];
    return "n:" + std::string(digits, std::to_chars(digits, digits + sizeof digits, *number).ptr);
  }
  if (const auto* text = std::get_if<std::string>(&cell)) return "s:" + *text;
  if (std::holds_alternative<std::monostate>(cell)) return "";
  return "other";
}

// The used range of the package's first sheet as our own reader sees it.
Rows read_back(const std::vector<std::uint8_t>& package) {
  // Each failed step is recorded and ends in empty rows, so an error result is never dereferenced.
  base::Result<zip::Archive> archive = zip::Archive::open(std::span<const std::uint8_t>(package));
  EXPECT_TRUE(archive.ok());
  if (!archive) return {};
  base::Result<SheetGrid> grid = read_xlsx_first_sheet(*archive);
  EXPECT_TRUE(grid.ok()) << grid.error();
  if (!grid) return {};
  Rows rows;
  // A null pointer marks a place without a cell and is described like a blank one. Rows arrive at
  // the full width of the used range, so a short record ends in empty strings.
  auto visited = grid->for_each_row([&](const std::vector<const SheetCell*>& cells) -> base::Result<void> {
    auto& row = rows.emplace_back();
    for (const SheetCell* cell : cells) row.push_back(cell == nullptr ? std::string() : describe(*cell));
    return base::ok();
  });
  EXPECT_TRUE(visited.ok());
  return rows;
}

// Builds the workbook and returns its zipped bytes, or no bytes after recording the failure. The
// kind selects the delimiter: "csv" splits at commas, and the "txt" used below splits at tabs.
std::vector<std::uint8_t> package_of(const std::filesystem::path& source, std::string_view kind) {
  base::Result<XlsxMemoryWriter> book = build_delimited_workbook(source, kind);
  EXPECT_TRUE(book.ok()) << book.error();
  if (!book) return {};
  base::Result<std::vector<std::uint8_t>> bytes = book->package();
  EXPECT_TRUE(bytes.ok()) << bytes.error();
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// The first record holds the number forms and their lookalikes, the second a quoted line break, a
// control character and a byte that is not UTF-8, and the third blanks around text and a negative
// exponent form.
const std::string kCsv =
    "\"1,5\",1.5,2e3,007,,+5, 7 ,nan,inf,a<b&c>\n"
    "\"line1\r\nline2\",x\x01y,\xff,]]>\n"
    "  lead ,-0.25e1\n";

TEST(CsvWorkbook, CellsAndTypesReadBack) {
  TestFolder folder;
  testing::write_file(folder / "a.csv", kCsv);
  // Typing differs here from delimited_field_value: 007 and +5 become the numbers 7 and 5. Quoted
  // "1,5" stays a single text, nan and inf stay text, and -0.25e1 gives -2.5. The empty field in
  // the first record is a real cell with empty text, "s:", while the places that pad the shorter
  // records are "".
  const Rows expected = {
      {"s:1,5", "n:1.5", "n:2000", "n:7", "s:", "n:5", "n:7", "s:nan", "s:inf", "s:a<b&c>"},
      // The CR inside quotes survives; the control character goes, the stray byte is U+FFFD.
      {"s:line1\r\nline2", "s:xy", "s:\xEF\xBF\xBD", "s:]]>", "", "", "", "", "", ""},
      {"s:  lead ", "n:-2.5", "", "", "", "", "", "", "", ""},
  };
  EXPECT_EQ(read_back(package_of(folder / "a.csv", "csv")), expected);
}

TEST(CsvWorkbook, TabsForOtherKindsAndEmptySources) {
  TestFolder folder;
  testing::write_file(folder / "a.txt", "a,b\t3\n");
  // The comma stays inside the first cell because this kind splits at tabs.
  EXPECT_EQ(read_back(package_of(folder / "a.txt", "txt")), (Rows{{"s:a,b", "n:3"}}));
  testing::write_file(folder / "empty.csv", "");
  EXPECT_EQ(read_back(package_of(folder / "empty.csv", "csv")), Rows{});
  const base::Result<XlsxMemoryWriter> missing = build_delimited_workbook(folder / "missing.csv", "csv");
  // The wording comes from the system, so only its presence is checked.
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().empty());
}

TEST(CsvWorkbook, PackageIsDeterministic) {
  TestFolder folder;
  testing::write_file(folder / "a.csv", kCsv);
  const std::vector<std::uint8_t> first = package_of(folder / "a.csv", "csv");
  // Building twice from one source must give identical bytes. The default timestamp checked below
  // on each entry keeps the clock out of the package, and the list of names fixes the order of the
  // parts.
  EXPECT_EQ(package_of(folder / "a.csv", "csv"), first);
  base::Result<zip::Archive> archive = zip::Archive::open(std::span<const std::uint8_t>(first));
  ASSERT_TRUE(archive.ok());
  std::vector<std::string> names;
  for (const zip::Entry& entry : archive->entries()) {
    names.push_back(entry.name);
    EXPECT_EQ(entry.modified, zip::DosDateTime{}) << entry.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                             "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                             "xl/styles.xml"}));
}

TEST(CsvWorkbook, WriterRefusals) {
  struct Case {
    // Returns the result of the call that should be refused, so a case can make preparing calls
    // first.
    std::function<base::Result<void>(XlsxMemoryWriter&)> write;
    std::string expected;
  };
  // Indexes count from zero: 1,048,576 is one past the last row and 16,384 one past the last
  // column. The text of 32,768 characters is one over its limit.
  const std::vector<Case> cases = {
      {[](XlsxMemoryWriter& w) { return w.number(1'048'576, 0, 1); }, "Worksheet row or column index out of range."},
      {[](XlsxMemoryWriter& w) { return w.text(0, 16'384, "x"); }, "Worksheet row or column index out of range."},
      {[](XlsxMemoryWriter& w) { return w.text(0, 0, std::string(32'768, 'x')); },
       "String exceeds Excel's limit of 32,767 characters."},
      {[](XlsxMemoryWriter& w) {
         (void)w.number(3, 2, 1);
         // Order counts within a row too: after column 2 of row 3, column 1 of the same row is
         // refused.
         return w.number(3, 1, 1);
       },
       "Worksheet cells must be written in row order."},
      {[](XlsxMemoryWriter& w) { return w.number(0, 0, std::numeric_limits<double>::quiet_NaN()); }, "Worksheet numbers must be finite."},
  };
  // Each case gets a fresh writer, because the order check depends on the cells written before.
  for (const Case& k : cases) {
    XlsxMemoryWriter writer;
    const base::Result<void> result = k.write(writer);
    ASSERT_FALSE(result.ok()) << k.expected;
    EXPECT_EQ(result.error(), k.expected);
  }
  // At the edges the cells are taken: the last place, and the longest text in characters.
  XlsxMemoryWriter writer;
  // Each letter takes two bytes in UTF-8, so this is 65,534 bytes but 32,767 characters. It would
  // be refused if the limit counted bytes.
  std::string longest;
  for (int i = 0; i < 32'767; ++i) longest += "\xC3\xA9";
  EXPECT_TRUE(writer.text(0, 0, longest).ok());
  EXPECT_TRUE(writer.number(1'048'575, 16'383, 1).ok());
  base::Result<std::vector<std::uint8_t>> bytes = writer.package();
  ASSERT_TRUE(bytes.ok());
  base::Result<zip::Archive> archive = zip::Archive::open(std::span<const std::uint8_t>(*bytes));
  ASSERT_TRUE(archive.ok());
  base::Result<SheetGrid> grid = read_xlsx_first_sheet(*archive);
  ASSERT_TRUE(grid.ok()) << grid.error();
  // Two cells at opposite corners stretch the grid to its full size; the places between them hold
  // no cells but count in its dimensions.
  EXPECT_EQ(grid->row_count(), 1'048'576u);
  EXPECT_EQ(grid->col_count(), 16'384u);
}

// A reader that is not ours opens the package too, when it is installed.
TEST(CsvWorkbook, OpensWithOpenpyxl) {
  // The import is tried in a separate process; a non-zero exit status means that openpyxl cannot
  // be used here, and the test is skipped.
  if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openpyxl";
  TestFolder folder;
  testing::write_file(folder / "a.csv", "\"1,5\",2e3,,x<&>\x01\n  t ,007\n");
  const std::vector<std::uint8_t> bytes = package_of(folder / "a.csv", "csv");
  testing::write_file(folder / "book.xlsx", std::string(bytes.begin(), bytes.end()));
  // The script writes the sheet title and the Python repr of each cell to a file, joined by bars,
  // which lets one string comparison cover both values and types.
  const std::string script =
      "import openpyxl, sys\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb.worksheets[0]\n"
      "out = [ws.title] + [repr(c.value) for row in ws.iter_rows() for c in row]\n"
      "open(sys.argv[2], 'w').write('|'.join(out))\n";
  testing::write_file(folder / "read.py", script);
  const std::string command = "/usr/bin/python3 " + (folder / "read.py").string() + " " +
                              (folder / "book.xlsx").string() + " " + (folder / "out.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The empty field between two commas reads as '', a cell with empty text. The second record has
  // two fields where the first has four, so its last two places are None. The control character is
  // gone, and 2e3 reads as the whole number 2000.
  EXPECT_EQ(read_file(folder / "out.txt"), "Sheet1|'1,5'|2000|''|'x<&>'|'  t '|7|None|None");
}

// Records what it was given and answers with `answer`.
struct StandIn {
  std::function<ConvertOutcome<ConversionResult>()> answer;
  // False makes the engine report that it has no reader, whatever the format.
  bool has_reader = true;
  std::vector<Format> formats;
  // Copies of the bytes, since the span passed to the convert callback does not own them and the
  // test looks at them after the call.
  std::vector<std::vector<std::uint8_t>> packages;

  // Both callbacks capture this object by pointer, so it has to stay in place and outlive the
  // engine. The first one answers whether a format can be read; the second records the request
  // before it calls the answer, so a request is noted even when the answer throws.
  OfficeEngine engine() {
    return OfficeEngine{
        [this](Format) { return has_reader; },
        [this](std::span<const std::uint8_t> bytes, Format format, const kestrevane::ConvertOptions&) {
          formats.push_back(format);
          packages.emplace_back(bytes.begin(), bytes.end());
          return answer();
        },
    };
  }
};

// The text becomes the result's bytes, and its two other members stay empty.
ConversionResult pdf(const std::string& text) { return ConversionResult{{text.begin(), text.end()}, {}, {}}; }

TEST(CsvToPdf, WritesTheEnginesBytes) {
  TestFolder folder;
  StandIn stand_in{[] { return pdf("%PDF-stand-in"); }};
  const auto c = prepare(folder, "a.csv", "x,1\n");
  ASSERT_TRUE(csv_to_pdf(stand_in.engine(), c.source, c.staging, "csv").ok());
  EXPECT_EQ(read_file(c.staging), "%PDF-stand-in");
  // Exactly one conversion must have been requested, and as XLSX. The assertion stops the test
  // otherwise, so taking the first package below is valid.
  ASSERT_EQ(stand_in.formats, std::vector<Format>{Format::Xlsx});
  EXPECT_EQ(read_back(stand_in.packages.front()), (Rows{{"s:x", "n:1"}}));
}

TEST(CsvToPdf, Failures) {
  struct Case {
    std::function<ConvertOutcome<ConversionResult>()> answer;
    std::string expected;
  };
  // An error returned by the engine keeps its kind and message behind a common prefix. A thrown
  // exception must not escape: it becomes a general sentence, and its own text, "internal check",
  // does not reach the user.
  const std::vector<Case> cases = {
      {[] { return ConvertError::parse("bad sheet"); }, "Spreadsheet to PDF failed: parse error: bad sheet"},
      {[] { return ConvertError::render("no fonts"); }, "Spreadsheet to PDF failed: render error: no fonts"},
      {[]() -> ConvertOutcome<ConversionResult> { throw std::logic_error("internal check"); },
       "Spreadsheet to PDF failed: this file uses features the built-in converter can't handle yet"},
  };
  TestFolder folder;
  for (const Case& k : cases) {
    StandIn stand_in{k.answer};
    const auto c = prepare(folder, "a.csv", "x,1\n");
    const base::Result<void> result = csv_to_pdf(stand_in.engine(), c.source, c.staging, "csv");
    ASSERT_FALSE(result.ok()) << k.expected;
    EXPECT_EQ(result.error(), k.expected);
    // A failed conversion leaves the staging file empty.
    EXPECT_EQ(read_file(c.staging), "");
  }
  // A source that cannot be read stops before the package is asked.
  StandIn stand_in{[] { return pdf("never"); }};
  const base::Result<void> result = csv_to_pdf(stand_in.engine(), folder / "missing.csv", folder / "out", "csv");
  ASSERT_FALSE(result.ok());
  // The error is about reading the source, so it lacks the prefix for engine failures. No recorded
  // format means that the engine was not asked to convert.
  EXPECT_FALSE(result.error().starts_with("Spreadsheet to PDF")) << result.error();
  EXPECT_TRUE(stand_in.formats.empty());
}

TEST(CsvToPdf, NotAvailableWithoutASpreadsheetReader) {
  TestFolder folder;
  const auto c = prepare(folder, "a.csv", "x,1\n");
  // The false sets has_reader, so the refusal has to come from the reader check and not from the
  // answer.
  StandIn stand_in{[] { return pdf("never"); }, false};
  base::Result<void> result = csv_to_pdf(stand_in.engine(), c.source, c.staging, "csv");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Spreadsheet to PDF isn't available in this build yet.");
  // The rest holds only while the linked package has no XLSX parser; once it has one, the real
  // conversion would get past the reader check.
  if (kestrevane::pipeline::document_parser(Format::Xlsx) != nullptr) GTEST_SKIP() << "the package reads XLSX now";
  // Qualified to reach the public function, which takes no engine. A plain call would find the
  // function of the same name in the inner namespace first.
  result = qv::convert::csv_to_pdf(c.source, c.staging, "csv");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Spreadsheet to PDF isn't available in this build yet.");
  EXPECT_EQ(read_file(c.staging), "");
}

}  // namespace
}  // namespace csv_pdf_test
}  // namespace qv::convert::richdoc

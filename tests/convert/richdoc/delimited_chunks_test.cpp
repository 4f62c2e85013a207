// Delimited text to XLSX cut into runs of records made on several threads: the sheet must
// read as the one-thread writer makes it wherever the cuts fall.
#include <gtest/gtest.h>

#include <span>

#include "../test_folder.h"
#include "convert/converters.h"
#include "convert/richdoc/tables/csv_reader.h"
#include "convert/richdoc/tables/delimited_workbook.h"
#include "convert/richdoc/tables/xlsx_memory_writer.h"
#include "zip/archive.h"

namespace qv::convert::richdoc {
namespace {

using convert::testing::read_file;
using convert::testing::TestFolder;
using convert::testing::write_file;

// Checks that cutting delimited text into runs of records gives the same worksheet XML as writing
// it in one pass. Each comparison writes the CSV into a temporary folder, converts it, opens the
// XLSX as a zip and takes out sheet1.xml as a string. Errors travel in the same string behind an
// "error: " prefix, so one equality check covers both the sheet and the refusal. The last tests
// look at the record splitter alone and at the public route that picks the delimiter from a format
// name.
std::string sheet_xml(const std::filesystem::path& xlsx) {
  const std::string bytes = read_file(xlsx);
  // The archive is opened on a view of bytes, so bytes is declared first and outlives it.
  base::Result<zip::Archive> archive = zip::Archive::open(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // ASSERT macros need a void function, so a failed open is recorded with EXPECT and the function
  // then returns an empty string by hand.
  EXPECT_TRUE(archive) << archive.error();
  if (!archive) return {};
  base::Result<std::string> xml = archive->read_string("xl/worksheets/sheet1.xml", 1 << 26);
  EXPECT_TRUE(xml) << xml.error();
  return xml ? *xml : std::string();
}

// The sheet as the streaming reader and the one-thread file writer make it, or the error.
std::string one_thread_sheet(const TestFolder& dir, const std::string& csv, char delimiter) {
  write_file(dir / "one.csv", csv);
  write_file(dir / "one.xlsx", "");
  base::Result<CsvReader> reader = CsvReader::open(dir / "one.csv", delimiter);
  EXPECT_TRUE(reader) << reader.error();
  XlsxFileWriter book(dir / "one.xlsx");
  base::Result<void> written = write_delimited_cells(*reader, book);
  // The book is saved only when every cell was accepted; a refused cell or a failed save both end
  // in the error string below.
  if (written) written = book.save();
  if (!written) return "error: " + written.error();
  return sheet_xml(dir / "one.xlsx");
}

// Converts the same text through the chunked writer. The target is seeded with a known word first,
// so a refusal can be shown to leave the existing file as it was.
std::string chunked_sheet(const TestFolder& dir, const std::string& csv, char delimiter, SheetChunking chunking) {
  write_file(dir / "many.csv", csv);
  write_file(dir / "many.xlsx", "untouched");
  base::Result<void> written = write_delimited_xlsx(dir / "many.csv", dir / "many.xlsx", delimiter, chunking);
  if (!written) {
    EXPECT_EQ(read_file(dir / "many.xlsx"), "untouched") << "a refused sheet writes nothing";
    return "error: " + written.error();
  }
  return sheet_xml(dir / "many.xlsx");
}

TEST(DelimitedChunks, SameSheetWhereverTheCutsFall) {
  struct Case {
    std::string name;
    std::string csv;
    char delimiter = ',';
  };
  const Case cases[] = {
      {"quoted newlines", "a,\"one\ntwo\r\nthree\rfour\",b\n\"x\"\"\ny\",z\n"},
      {"CRLF and lone CR", "a,1\r\nb,2\r\n\r\nc,3\rd,4\r"},
      {"byte order mark", "\xEF\xBB\xBFid,name\n1,x\n"},
      {"byte order mark bytes after the start stay", "a\n\xEF\xBB\xBF" "b\n\xEF\xBB" "c\n"},
      {"part of a byte order mark", "\xEF\xBBx,1\n"},
      {"ragged rows and blank cells", "1\n1,2,3\n,\n,,x\n\"\",y\n"},
      {"not UTF-8", "caf\xC3\xA9,\xFF\xFE,\xE2\x82\n\x01" "ctl,\xF0\x9F\x98\x80,\"<&>\r\"\n"},
      {"empty lines", "\n\n\na\n\r\n\rb\n\n"},
      {"quotes in odd places", "\"ab\"cd,x\"y\",\"\"\"\"\n\"unterminated\nrow,with,commas"},
      {"numbers and white space", " 42 ,\t3.5\t,\xC2\xA0" "7\xC2\xA0, x ,+5,007,nan,1e3,-.5\n"},
      {"no final line end", "a,b\nc,d"},
      {"empty file", ""},
      {"only a byte order mark", "\xEF\xBB\xBF"},
      {"tab delimited", "a,b\t\"c\td\"\t3\n\t\n", '\t'},
  };
  for (const Case& c : cases) {
    TestFolder dir;
    const std::string expected = one_thread_sheet(dir, c.csv, c.delimiter);
    // Without this stop, a case refused by both writers would compare two equal error strings and
    // pass without any sheet being checked.
    ASSERT_FALSE(expected.starts_with("error")) << c.name << ": " << expected;
    // Every cut size, down to one record per run, on one thread and on several, with the
    // file read whole or a few bytes at a time (a record or a CRLF across two reads).
    for (std::size_t bytes = 0; bytes <= c.csv.size() + 1; ++bytes) {
      for (const std::size_t threads : {1U, 3U}) {
        for (const std::size_t reads : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{1} << 20}) {
          EXPECT_EQ(chunked_sheet(dir, c.csv, c.delimiter, {.chunk_bytes = bytes, .threads = threads, .read_bytes = reads}),
                    expected)
              << c.name << ", runs of " << bytes << " bytes on " << threads << " threads, read " << reads << " at a time";
        }
      }
    }
  }
}

TEST(DelimitedChunks, TextsAreCleanedAsTheyWere) {
  TestFolder dir;
  // A four-byte character, a cut-off sequence, a noncharacter, DEL, a control character.
  const std::string xml = chunked_sheet(dir, "a\xF0\x9F\x98\x80" "b\xE2\x82" "c\xEF\xBF\xBE" "d\x7F\x02,\" x\"\n", ',',
                                        {.chunk_bytes = 1, .threads = 2});
  // The cut-off sequence E2 82 becomes one U+FFFD, while the noncharacter and the 0x02 control are
  // dropped and DEL stays. The second cell starts with a space, so it needs xml:space="preserve"
  // or a reader may trim it.
  EXPECT_NE(xml.find("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\xF0\x9F\x98\x80" "b\xEF\xBF\xBD" "cd\x7F</t></is></c>"
                     "<c r=\"B1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x</t></is></c></row>"
                     "</sheetData></worksheet>"),
            std::string::npos)
      << xml;
}

TEST(DelimitedChunks, TheFirstRefusedCellInRowOrderDecides) {
  struct Case {
    std::string name;
    std::string csv;
    std::string error;
    // Used unless a case gives its own sizes. A run of 1 byte puts each record in its own run,
    // while 4096 lets several short records share one.
    std::vector<std::size_t> run_bytes = {1, 4096};
  };
  // One more record than the format's rows; blank cells are checked for their place too.
  std::string past_last_row;
  // A worksheet holds 1,048,576 rows, so the last of these records is one too many. Both its cells
  // are blank, and it must still be refused.
  for (int i = 0; i < 1'048'577; ++i) past_last_row += ",\n";
  // One character over the cell limit of 32,767.
  const std::string long_text(32'768, 'x');
  // 16,384 commas come before the x, which puts it in column 16,385, one past the last column a
  // sheet has.
  const std::string past_last_column = std::string(16'384, ',') + "x\n";
  const Case cases[] = {
      {"past the last row", past_last_row, "Worksheet row or column index out of range.", {4096, 1 << 18}},
      {"past the last column, after good rows", "a\nb\nc\n" + past_last_column, "Worksheet row or column index out of range."},
      {"a long text before a wide row", "a\n" + long_text + "\nb\n" + past_last_column,
       "String exceeds Excel's limit of 32,767 characters."},
      {"a wide row before a long text", "a\n" + past_last_column + "b\n" + long_text + "\n",
       "Worksheet row or column index out of range."},
  };
  for (const Case& c : cases) {
    TestFolder dir;
    // The one-pass writer must give the expected message itself, so the chunked result is held to
    // real behaviour and not just to the table.
    EXPECT_EQ(one_thread_sheet(dir, c.csv, ','), "error: " + c.error) << c.name;
    for (const std::size_t bytes : c.run_bytes) {
      // With four threads a later run can meet its bad cell before an earlier run does. The two
      // mixed cases hold the same faults in opposite order, so reporting whichever thread fails
      // first would get one of them wrong.
      EXPECT_EQ(chunked_sheet(dir, c.csv, ',', {.chunk_bytes = bytes, .threads = 4}), "error: " + c.error)
          << c.name << ", runs of " << bytes << " bytes";
    }
  }
}

TEST(DelimitedChunks, RunsEndAfterWholeRecords) {
  // Byte offsets: the first record fills 0 to 8 with its CRLF at 7 and 8, the blank line is 9 and
  // 10, "d" and its CR are 11 and 12, and "e" is 13. The length is 14.
  const std::string csv = "a,\"b\nc\"\r\n\r\nd\re";
  struct Case {
    std::size_t begin;
    std::size_t min_bytes;
    CsvRecordRun expected;
  };
  // A run takes whole records until it has at least min_bytes, and takes one even when min_bytes
  // is 0. From 0 with 11 wanted, the first record ends at 9, which is too short, so the second is
  // added and the run ends at 13. Starting at the end of the text gives an empty run with no
  // records.
  const Case cases[] = {
      {0, 0, {.end = 9, .records = 1}},   // the quoted line end is no record end; CRLF is one
      {9, 0, {.end = 13, .records = 1}},  // the blank line goes with the next record
      {0, 11, {.end = 13, .records = 2}},
      {13, 0, {.end = 14, .records = 1}},  // the last record needs no line end
      {14, 0, {.end = 14, .records = 0}},
  };
  for (const Case& c : cases) {
    const CsvRecordRun run = csv_record_run(csv, c.begin, c.min_bytes, ',');
    EXPECT_EQ(run.end, c.expected.end) << c.begin << "+" << c.min_bytes;
    EXPECT_EQ(run.records, c.expected.records) << c.begin << "+" << c.min_bytes;
  }
}

TEST(DelimitedChunks, RouteWritesTheWorkbook) {
  TestFolder dir;
  write_file(dir / "in.csv", "\xEF\xBB\xBFx,y\n1,\"a\nb\"\n");
  write_file(dir / "out.xlsx", "");
  ASSERT_TRUE(delimited_file_to_xlsx(dir / "in.csv", dir / "out.xlsx", "csv"));
  // The name "csv" has to select the comma, and the route's default chunking has to match the
  // one-pass sheet, byte order mark and quoted line break included.
  EXPECT_EQ(sheet_xml(dir / "out.xlsx"), one_thread_sheet(dir, "\xEF\xBB\xBFx,y\n1,\"a\nb\"\n", ','));
  base::Result<void> missing = delimited_file_to_xlsx(dir / "missing.csv", dir / "out.xlsx", "csv");
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace qv::convert::richdoc

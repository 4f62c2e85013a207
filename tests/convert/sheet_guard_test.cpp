/*
 * Workbooks are built by hand as ODS, XLSX and XLSB packages, and the spreadsheet guard's verdict
 * on each is compared with an exact message or "ok". The builders write only the parts needed to
 * reach a sheet, so a case differs from its neighbours just in its cells. Two kinds of limit are
 * tried: rows and columns spanned, and the total of cells, which a few far-apart cells can exceed.
 * Most cases come in pairs around a limit or show content that must not count, such as formatting.
 * The last test covers files refused or passed before their cells matter.
 */
#include "convert/guards/sheet_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_folder.h"
#include "zip/writer.h"

namespace qv::convert {
namespace sheet_guard_test {
namespace {

using testing::TestFolder;
using testing::write_file;

struct Part {
  std::string name;
  std::string data;
};

// Deflates the parts in the order given and replaces any file at the path, so cases can share one
// name. A failed ASSERT leaves only this function, not the test that called it.
void write_package(const std::filesystem::path& path, const std::vector<Part>& parts, int level = 6) {
  zip::Writer writer;
  for (const Part& p : parts) ASSERT_TRUE(writer.add(p.name, p.data, {zip::Method::Deflate, level, {}}).ok());
  base::Result<zip::Bytes> bytes = writer.finish();
  ASSERT_TRUE(bytes.ok());
  write_file(path, std::string(bytes->begin(), bytes->end()));
}

// Turns success into the text "ok", so a table needs one expected string for both outcomes.
std::string error_of(const base::Result<void>& result) { return result.ok() ? "ok" : result.error(); }

// ---- ODS ----

std::string ods_content(const std::string& table_body, const std::string& after = "") {
  // `table_body` goes inside the first table and `after` behind its end, where further tables can
  // stand. The namespace addresses are single letters, so the guard has to recognise elements by
  // their prefixed names.
  return "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\">"
         "<office:body><office:spreadsheet><table:table table:name=\"S\">" +
         table_body + "</table:table>" + after + "</office:spreadsheet></office:body></office:document-content>";
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The value type is what makes this cell count, although the element is empty and closes itself.
const std::string kValue = "<table:table-cell office:value-type=\"float\"/>";

TEST(SheetGuard, OdsCases) {
  TestFolder dir;
  struct Case {
    const char* what;
    std::string content;
    std::string expected;
  };
  // One empty cell repeated 1,999 times fills columns 0 to 1998, so the value lands at index 1999
  // and the row reaches exactly 2,000 columns.
  const std::string cell_at_1999 =
      "<table:table-row><table:table-cell table:number-columns-repeated=\"1999\"/>" + kValue + "</table:table-row>";
  // Such rows cost 2,000 cells each: 2,500 of them make the 5,000,000 allowed, and one more passes
  // it. Empty self-closing cells cost nothing unless a value follows in the row, so the usual
  // padding to 16,384 columns and 1,048,576 rows is accepted. The same empty cell written with
  // separate start and end tags does count. A table after the first is not looked at.
  const Case cases[] = {
      {"row repeated 300,000 times",
       ods_content("<table:table-row table:number-rows-repeated=\"300000\">" + kValue + "</table:table-row>"),
       "Spreadsheet spans 300000 rows, exceeding the safety limit of 200000 rows."},
      {"2,501 rows each ending at column 1,999", ods_content(repeat(cell_at_1999, 2501)),
       "Spreadsheet expands beyond the safety limit of 5000000 cells."},
      {"2,500 such rows", ods_content(repeat(cell_at_1999, 2500)), "ok"},
      {"a valued cell repeated 3,000 times",
       ods_content("<table:table-row><table:table-cell office:value-type=\"string\" "
                   "table:number-columns-repeated=\"3000\"/></table:table-row>"),
       "Spreadsheet spans 3000 columns, exceeding the safety limit of 2000 columns."},
      {"fillers cost nothing",
       ods_content("<table:table-row>" + kValue +
                   "<table:table-cell table:number-columns-repeated=\"16383\"/></table:table-row>"
                   "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell "
                   "table:number-columns-repeated=\"16384\"/></table:table-row>"),
       "ok"},
      {"an empty cell written open and closed counts",
       ods_content("<table:table-row><table:table-cell table:number-columns-repeated=\"2001\"></table:table-cell>"
                   "</table:table-row>"),
       "Spreadsheet spans 2001 columns, exceeding the safety limit of 2000 columns."},
      {"only the first table",
       ods_content("<table:table-row>" + kValue + "</table:table-row>",
                   "<table:table><table:table-row table:number-rows-repeated=\"300000\">" + kValue +
                       "</table:table-row></table:table>"),
       "ok"},
      {"no table", "<office:document-content/>", "ok"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path path = dir / "book.ods";
    write_package(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", c.content}});
    EXPECT_EQ(error_of(guards::check_spreadsheet_limits(path, false)), c.expected) << c.what;
  }
}

TEST(SheetGuard, OdsMalformedOrMissingContentIsNotAValidOds) {
  TestFolder dir;
  const std::filesystem::path path = dir / "book.ODS";
  // The end tag doesn't match the open row, so the XML is broken. The upper-case extension must
  // still lead to the ODS check.
  write_package(path, {{"content.xml", ods_content("<table:table-row></table:table-cell>")}});
  EXPECT_EQ(error_of(guards::check_spreadsheet_limits(path, false)), guards::kOdsUnreadable);
  // Encrypted content is noise to the reader, and none of it reaches the message.
  write_package(path, {{"content.xml", std::string("\x8f\x01<\xfe\xff", 5)}});
  EXPECT_EQ(error_of(guards::check_spreadsheet_limits(path, false)), guards::kOdsUnreadable);
  // The content bytes are the same noise as before. What changes the message is the manifest,
  // whose encryption entry is found and reported in place of the general error.
  write_package(path, {{"META-INF/manifest.xml", "<manifest:file-entry manifest:full-path=\"content.xml\">"
                                                 "<manifest:encryption-data/></manifest:file-entry>"},
                       {"content.xml", std::string("\x8f\x01<\xfe\xff", 5)}});
  EXPECT_EQ(error_of(guards::check_spreadsheet_limits(path, false)), "The spreadsheet is encrypted or password-protected.");
  // Without content.xml only the start of the message is fixed; the rest names the cause.
  write_package(path, {{"mimetype", "x"}});
  EXPECT_TRUE(error_of(guards::check_spreadsheet_limits(path, false)).starts_with("Not a valid .ods: "));
}

TEST(SheetGuard, AnOdsContentPartPastTheCapIsRefusedNotCut) {
  TestFolder dir;
  const std::filesystem::path path = dir / "big.ods";
  // The table closes past the cap, so a cut read would see an unfinished table and pass.
  std::string content = ods_content("<table:table-row>" + kValue + "</table:table-row>");
  // The spaces go between two tags, where they change nothing but the length. The count is worked
  // out before the insertion, so the part ends at 104,857,601 characters, one more than 100 MiB.
  content.insert(content.find("<office:body>"), std::string(104'857'601 - content.size(), ' '));
  ASSERT_EQ(content.size(), 104'857'601u);
  // The lowest compression level keeps the time for this large part down; the spaces shrink well
  // anyway.
  write_package(path, {{"content.xml", content}}, 1);
  const std::string error = error_of(guards::check_spreadsheet_limits(path, false));
  EXPECT_NE(error.find("safety limit"), std::string::npos) << error;
}

TEST(SheetGuard, RepeatCounts) {
  struct Case {
    const char* value;
    std::uint64_t expected;
  };
  // Anything that isn't a positive number counts as one, and so does a missing attribute. The
  // 25-digit value doesn't fit 64 bits and also falls back to 1 instead of the largest number.
  // Spaces around the digits and a leading plus are accepted.
  const Case cases[] = {{"0", 1},  {"", 1},        {"abc", 1}, {"-5", 1}, {"+", 1},
                        {"1234567890123456789012345", 1}, {" 12 ", 12}, {"+7", 7}, {"3000", 3000}};
  for (const Case& c : cases) {
    const std::string xml = std::string("<c n=\"") + c.value + "\"/>";
    kestrevane::xml::Reader reader(xml);
    base::Result<kestrevane::xml::Event> event = reader.next();
    ASSERT_TRUE(event.ok());
    EXPECT_EQ(guards::read_repeat_count(*event, "n"), c.expected) << c.value;
    EXPECT_EQ(guards::read_repeat_count(*event, "absent"), 1u);
  }
}

TEST(SheetGuard, DimensionLimits) {
  struct Case {
    std::uint64_t first_row, last_row, first_column, last_column;
    std::string expected;
  };
  // Positions count from 0 and both ends are included, so rows 0 to 199,999 are 200,000 rows. What
  // counts is the span, not the last row: 10,000 to 209,999 is also 200,000 and passes. The area
  // is checked as well, since 2,501 x 2,000 keeps within both single limits.
  const Case cases[] = {
      {0, 199'999, 0, 0, "ok"},
      {0, 200'000, 0, 0, "Spreadsheet spans 200001 rows, exceeding the safety limit of 200000 rows."},
      {10'000, 209'999, 0, 0, "ok"},
      {0, 0, 0, 1'999, "ok"},
      {0, 0, 0, 2'000, "Spreadsheet spans 2001 columns, exceeding the safety limit of 2000 columns."},
      {0, 2'499, 0, 1'999, "ok"},
      {0, 2'500, 0, 1'999,
       "Spreadsheet's used area is 2501 x 2000 = 5002000 cells, exceeding the safety limit of 5000000 cells."},
  };
  for (const Case& c : cases) {
    // A new extent for each case, so one case's cells can't widen the next one's area.
    guards::SheetExtent extent;
    EXPECT_EQ(error_of(guards::check_sheet_dimensions(extent, c.first_row, c.last_row, c.first_column, c.last_column)),
              c.expected);
  }
}

// ---- XLSX ----

std::string column_letters(std::uint64_t index) {
  std::string out;
  // Letters have no zero digit, so 1 is taken off before each division. Index 1999 starts as n =
  // 2000: 1999 % 26 = 23 gives X, then n = 76 gives X again, then n = 2 gives B, so the column is
  // BXX.
  for (std::uint64_t n = index + 1; n > 0; n = (n - 1) / 26) {
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return out;
}

std::string sheet_xml(const std::string& rows) {
  return "<?xml version=\"1.0\"?><worksheet xmlns=\"m\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// Both arguments count from 0, while the reference counts rows from 1: (2500, 1999) becomes
// BXX2501.
std::string value_cell(std::uint64_t row, std::uint64_t column) {
  return "<c r=\"" + column_letters(column) + std::to_string(row + 1) + "\"><v>1</v></c>";
}

// A sheet is reached by its relationship id: the workbook names rId1, and its relationships turn
// that into the sheet's path. Both texts and the part's name are built from the same `n`, so they
// can't drift apart. An empty list gives a valid workbook without sheets.
void write_xlsx(const std::filesystem::path& path, const std::vector<std::string>& sheets) {
  std::string workbook = "<workbook xmlns:r=\"r\"><sheets>";
  std::string rels = "<Relationships>";
  std::vector<Part> parts = {
      {"_rels/.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" Target=\"xl/workbook.xml\"/>"
       "</Relationships>"}};
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    workbook += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"ws\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    parts.push_back({"xl/worksheets/sheet" + n + ".xml", sheet_xml(sheets[i])});
  }
  parts.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>"});
  parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
  write_package(path, parts);
}

TEST(SheetGuard, XlsxCases) {
  TestFolder dir;
  // Only two cells are stored, but they stand at opposite corners of a 2,501 x 2,000 area, so
  // counting stored cells would miss it.
  const std::string area_bomb =
      "<row r=\"1\">" + value_cell(0, 0) + "</row><row r=\"2501\">" + value_cell(2500, 1999) + "</row>";
  struct Case {
    const char* what;
    std::vector<std::string> sheets;
    bool all_sheets;
    std::string expected;
  };
  // Cells with only a style are ignored whether they close themselves or have an end tag, so row
  // 300,000 doesn't count until it holds text. Cells without references are placed one after
  // another, so 2,001 of them end past the column limit. The flag decides whether sheets after the
  // first are examined.
  const Case cases[] = {
      {"2,501 x 2,000", {area_bomb}, false,
       "Spreadsheet's used area is 2501 x 2000 = 5002000 cells, exceeding the safety limit of 5000000 cells."},
      {"2,500 x 2,000",
       {"<row r=\"1\">" + value_cell(0, 0) + "</row><row r=\"2500\">" + value_cell(2499, 1999) + "</row>"}, false,
       "ok"},
      {"cells with formatting only",
       {"<row r=\"1\">" + value_cell(0, 0) + "</row><row r=\"300000\"><c r=\"A300000\" s=\"3\"/>"
        "<c r=\"B300000\" s=\"3\"></c></row>"},
       false, "ok"},
      {"an inline string counts",
       {"<row r=\"1\">" + value_cell(0, 0) + "</row><row r=\"300000\"><c r=\"A300000\" t=\"inlineStr\"><is><t>x</t>"
        "</is></c></row>"},
       false, "Spreadsheet spans 300000 rows, exceeding the safety limit of 200000 rows."},
      {"cells without references follow each other",
       {"<row>" + repeat("<c><v>1</v></c>", 2001) + "</row>"}, false,
       "Spreadsheet spans 2001 columns, exceeding the safety limit of 2000 columns."},
      {"second sheet not examined", {value_cell(0, 0), area_bomb}, false, "ok"},
      {"second sheet examined", {value_cell(0, 0), area_bomb}, true,
       "Spreadsheet's used area is 2501 x 2000 = 5002000 cells, exceeding the safety limit of 5000000 cells."},
      {"no sheets", {}, true, "ok"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path path = dir / "book.XLSX";
    write_xlsx(path, c.sheets);
    EXPECT_EQ(error_of(guards::check_spreadsheet_limits(path, c.all_sheets)), c.expected) << c.what;
  }
}

// The sheet is read in runs cut before a row; a comment or CDATA section that holds what
// looks like rows, across the first run's end, is never cut.
TEST(SheetGuard, XlsxRowsInACommentOrCdataAcrossARunAreNotRows) {
  TestFolder dir;
  std::string before, after;
  // These rows take about 249,800 characters, just short of 262,144. The fake rows that follow add
  // 600 x 49 = 29,400, so that mark falls in the middle of them.
  for (std::uint64_t r = 0; r < 5600; ++r) before += "<row r=\"" + std::to_string(r + 1) + "\">" + value_cell(r, 0) + "</row>";
  for (std::uint64_t r = 5600; r < 6000; ++r) after += "<row r=\"" + std::to_string(r + 1) + "\">" + value_cell(r, 0) + "</row>";
  // Counted as real, a single one of these would put the sheet at 300,000 rows and turn the
  // expected "ok" into a refusal.
  const std::string fake_rows = repeat("<row r=\"300000\"><c r=\"A300000\"><v>1</v></c></row>", 600);
  // The second case holds the fake rows as the text of a real cell in row 5601. `after` starts
  // with row 5601 again, which changes nothing because the used area stays the same.
  const std::string cases[] = {
      before + "<!-- " + fake_rows + " -->" + after,
      before + "<row r=\"5601\"><c r=\"A5601\" t=\"inlineStr\"><is><t><![CDATA[" + fake_rows +
          "]]></t></is></c></row>" + after,
  };
  for (const std::string& rows : cases) {
    const std::filesystem::path path = dir / "book.xlsx";
    write_xlsx(path, {rows});
    // The rows share their long beginning, so the message shows the 20 characters after it, where
    // the two cases differ.
    EXPECT_EQ(error_of(guards::check_spreadsheet_limits(path, false)), "ok") << rows.substr(before.size(), 20);
  }
}

// A row after megabytes of white space is still found, wherever a run's end falls in its
// start tag: the search for a cut resumes where the last one gave up.
TEST(SheetGuard, XlsxRowsAfterLongWhiteSpaceAreCounted) {
  TestFolder dir;
  const std::string far_row =
      "<row r=\"300000\"><c r=\"A300000\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
  // Each pass adds one space and so moves the far row by one character. Eight positions are as
  // many as the characters in its opening <row r=" text.
  for (std::size_t shift = 0; shift < 8; ++shift) {
    SCOPED_TRACE(shift);
    const std::filesystem::path path = dir / "book.xlsx";
    // There are at least 786,432 spaces between the two rows. If the far row were missed, only row
    // 1 would count and the result would be "ok".
    write_xlsx(path, {"<row r=\"1\">" + value_cell(0, 0) + "</row>" + std::string(3 * 262'144 + shift, ' ') +
                      far_row});
    EXPECT_EQ(error_of(guards::check_spreadsheet_limits(path, false)),
              "Spreadsheet spans 300000 rows, exceeding the safety limit of 200000 rows.");
  }
}

// ---- XLSB ----

std::string varint(std::uint32_t value) {
  std::string out;
  // Seven bits go into each byte, lowest first, and the high bit says that another byte follows:
  // 156 becomes 9C 01. The loop runs at least once, so 0 still gives one byte.
  do {
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (value != 0);
  return out;
}

// The payload's length is written in front of it, so a reader can step over records it doesn't
// need.
std::string record(std::uint32_t type, const std::string& payload) {
  return varint(type) + varint(static_cast<std::uint32_t>(payload.size())) + payload;
}

std::string u32(std::uint32_t v) {
  // Lowest byte first, whatever the byte order of the machine running the test.
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
          static_cast<char>(v >> 24)};
}

std::string wide(const std::string& ascii) {
  // The prefix counts characters, not bytes: "rId1" is written as 4, followed by 8 bytes. Adding a
  // zero byte to each character is right for ASCII only.
  std::string out = u32(static_cast<std::uint32_t>(ascii.size()));
  for (const char c : ascii) out += std::string{c, '\0'};
  return out;
}

// Cells don't carry their row, so this record must come before the cells it applies to.
std::string row_header(std::uint32_t row) { return record(0, u32(row) + std::string(13, '\0')); }
std::string real_cell(std::uint32_t column) {
  // The last eight bytes are the number, here 0.0. A stored zero is still a value and counts
  // towards the used area.
  return record(5, u32(column) + std::string(4, '\0') + std::string(8, '\0'));
}
// The payload ends before any value, so the cell holds nothing but its column and four more bytes.
std::string blank_cell(std::uint32_t column) { return record(1, u32(column) + std::string(4, '\0')); }

void write_xlsb(const std::filesystem::path& path, const std::string& sheet_records) {
  // The sheet's entry carries "rId1", which the relationships below lead to sheet1.bin. The two
  // must match for the sheet's records to be read.
  const std::string workbook =
      record(131, "") + record(143, "") + record(156, u32(0) + u32(1) + wide("rId1") + wide("Sheet1")) +
      record(144, "");
  write_package(path, {{"_rels/.rels",
                        "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" "
                        "Target=\"xl/workbook.bin\"/></Relationships>"},
                       {"xl/workbook.bin", workbook},
                       {"xl/_rels/workbook.bin.rels",
                        "<Relationships><Relationship Id=\"rId1\" Type=\"ws\" Target=\"worksheets/sheet1.bin\"/>"
                        "</Relationships>"},
                       {"xl/worksheets/sheet1.bin", record(129, "") + record(145, "") + sheet_records +
                                                        record(146, "") + record(130, "")}});
}

TEST(SheetGuard, XlsbCases) {
  TestFolder dir;
  struct Case {
    const char* what;
    std::string records;
    std::string expected;
  };
  // A short cell stores no column and takes the one after the previous cell, so after 1999 it
  // stands at 2000. Alone with that neighbour it spans two columns and passes, because the area
  // starts at the first used column. With another cell at column 0 the same records span 0 to
  // 2000, which is 2,001 columns. A blank cell in row 2500 leaves the area at one cell.
  const Case cases[] = {
      {"cell-count bomb: two cells spanning 2,501 x 2,000",
       row_header(0) + real_cell(0) + row_header(2500) + real_cell(1999),
       "Spreadsheet's used area is 2501 x 2000 = 5002000 cells, exceeding the safety limit of 5000000 cells."},
      {"blank cells carry only formatting", row_header(0) + real_cell(0) + row_header(2500) + blank_cell(1999), "ok"},
      {"short cells follow the previous column",
       row_header(7) + real_cell(1999) + record(16, std::string(12, '\0')), "ok"},
      {"short cells past the column limit",
       row_header(7) + real_cell(0) + real_cell(1999) + record(16, std::string(12, '\0')),
       "Spreadsheet spans 2001 columns, exceeding the safety limit of 2000 columns."},
      {"rows", row_header(0) + real_cell(3) + row_header(200'000) + real_cell(3),
       "Spreadsheet spans 200001 rows, exceeding the safety limit of 200000 rows."},
  };
  for (const Case& c : cases) {
    const std::filesystem::path path = dir / "book.xlsb";
    write_xlsb(path, c.records);
    EXPECT_EQ(error_of(guards::check_spreadsheet_limits(path, false)), c.expected) << c.what;
    // The XLSB check is also called directly, with default limits, and must give the same verdict
    // as the route through the file's extension.
    EXPECT_EQ(error_of(guards::guard_xlsb_dimensions(path, false, guards::SheetLimits{})), c.expected) << c.what;
  }
}

// ---- size, archive and other formats ----

TEST(SheetGuard, SizeArchiveAndOtherFormats) {
  TestFolder dir;
  const std::filesystem::path big = dir / "big.xlsx";
  write_file(big, "");
  // The file holds nothing but zero bytes and is no archive, so this message shows that the size
  // is checked before the file is opened as one.
  std::filesystem::resize_file(big, 262'144'001);
  EXPECT_EQ(error_of(guards::check_spreadsheet_limits(big, false)),
            "Spreadsheet file size (250 MB) exceeds the safety limit of 250 MB.");

  const std::filesystem::path text = dir / "text.xlsx";
  write_file(text, "just text");
  // Only the start is compared, since what follows is the archive reader's own reason.
  EXPECT_TRUE(error_of(guards::check_spreadsheet_limits(text, false)).starts_with("Not a valid spreadsheet: "));

  const std::filesystem::path csv = dir / "data.csv";
  write_file(csv, "a,b\n");
  // A CSV file passes without any look at rows or columns, even with every sheet asked for.
  EXPECT_EQ(error_of(guards::check_spreadsheet_limits(csv, true)), "ok");

  const std::filesystem::path xls = dir / "old.xls";
  // An .xls file isn't a zip package, so it is refused with its own wording instead of the general
  // one above.
  write_file(xls, "not a compound file");
  EXPECT_TRUE(error_of(guards::check_spreadsheet_limits(xls, false)).starts_with("Not a valid .xls: "));
}

}  // namespace
}  // namespace sheet_guard_test
}  // namespace qv::convert

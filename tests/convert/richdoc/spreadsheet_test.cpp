/*
 * Checks spreadsheet reading and writing end to end by putting workbook bytes into a temporary
 * folder, running a converter or reader on them, and comparing the result with exact text.
 * Workbooks come from stored fixture files or are assembled in the test from XML or binary
 * records, so a single odd cell can be placed where it matters. Two helpers give two views of a
 * source: one exports it as CSV, the other reads it as a table and dumps it as JSON, which tells
 * null from empty text. The writers are checked by reading their output back through the same
 * readers, so a fault on either side shows up there. The last test calls the cell conversion
 * functions directly, without a file.
 */
#include <gtest/gtest.h>

#include "../test_folder.h"
#include "convert/converters.h"
#include "convert/richdoc/tables/sheet_cells.h"
#include "convert/richdoc/tables/sheet_grid.h"
#include "convert/richdoc/tables/table_readers.h"
#include "convert/richdoc/tables/table_writers.h"
#include "sheet_fixtures.h"

namespace qv::convert::richdoc {
namespace {

using convert::testing::read_file;
using convert::testing::TestFolder;
using convert::testing::write_file;

const std::filesystem::path kFixtures = std::filesystem::path(QV_FIXTURES) / "tables";

// Copying without options throws if the target name already exists, so a given fixture can be
// copied only once into the same folder.
std::string copy_fixture(const TestFolder& dir, const std::string& name) {
  std::filesystem::copy_file(kFixtures / name, dir / name);
  return (dir / name).string();
}

// The target is filled with "stale" before each run, so a conversion that reports success without
// writing cannot pass on leftovers from an earlier call in the same folder. The check is an EXPECT
// because ASSERT macros need a void function; after a failure the text is still returned, and the
// caller's comparison fails as well.
std::string export_csv(const std::filesystem::path& source, const TestFolder& dir) {
  write_file(dir / "out.csv", "stale");
  base::Result<void> done = spreadsheet_to_delimited(source, dir / "out.csv", "csv");
  EXPECT_TRUE(done) << done.error();
  return read_file(dir / "out.csv");
}

// Gives the table as compact JSON, one inner array per row, with blanks as null. The outer value
// starts as an array, so a table without rows gives "[]" and not "null". A failed read is recorded
// and returns an empty string, because the loop would otherwise dereference a result that holds no
// table.
std::string table_json(const std::filesystem::path& source) {
  base::Result<DataTable> table = read_spreadsheet_table(source);
  EXPECT_TRUE(table) << table.error();
  if (!table) return {};
  CellValue rows = CellValue::array();
  for (const TableRow& row : *table) {
    CellValue r = CellValue::array();
    for (const CellValue& c : row) r.push_back(c);
    rows.push_back(r);
  }
  return rows.dump();
}

// The first sheet of every fixture: values from B2, a date, a date with a time of day,
// booleans, a percentage, a blank inside the range; the second sheet never shows.
struct FormatCase {
  std::string file;
  // Exact expected bytes of the CSV export: a blank cell is an empty field, and a quote inside a
  // text is doubled within a quoted field.
  std::string csv;
  // The same cells as compact JSON, where the blank is null and numbers are unquoted.
  std::string rows;
};

TEST(SpreadsheetFixtures, FirstSheetOfEachFormat) {
  const std::string header_csv = "name,qty,price,when,ok,share\n";
  const std::string header_rows = R"([["name","qty","price","when","ok","share"],)";
  const FormatCase cases[] = {
      {"sheet.xlsx",
       header_csv + "apple,42,12.5,2024-01-01,true,0.25\n\"pear, \"\"green\"\"\",,-3,2024-01-01T18:00:00,false,\n",
       header_rows +
           R"(["apple",42,12.5,"2024-01-01",true,0.25],["pear, \"green\"",null,-3,"2024-01-01T18:00:00",false,null]])"},
      {"sheet.ods",
       header_csv + "apple,42,12.5,2024-01-01,true,0.25\n\"pear, \"\"green\"\"\",,-3,2024-01-01T18:00:00,false,\n",
       header_rows +
           R"(["apple",42,12.5,"2024-01-01",true,0.25],["pear, \"green\"",null,-3,"2024-01-01T18:00:00",false,null]])"},
      // The XLS reader has no boolean cells: they come back as the integers 1 and 0.
      {"sheet.xls", header_csv + "apple,42,12.5,2024-01-01,1,0.25\n\"pear, \"\"green\"\"\",,-3,2024-01-01T18:00:00,0,\n",
       header_rows +
           R"(["apple",42,12.5,"2024-01-01",1,0.25],["pear, \"green\"",null,-3,"2024-01-01T18:00:00",0,null]])"},
  };
  for (const FormatCase& c : cases) {
    // A new folder for each format keeps the copied fixture and out.csv of one case away from the
    // next.
    TestFolder dir;
    const std::string source = copy_fixture(dir, c.file);
    EXPECT_EQ(export_csv(source, dir), c.csv) << c.file;
    EXPECT_EQ(table_json(source), c.rows) << c.file;
  }
}

// Unlike the XLS case, booleans survive here as true and false. The last cell holds an error,
// which must come through as its text "#DIV/0!" in both views and not as a blank.
TEST(SpreadsheetFixtures, BinaryWorkbookSkipsChartSheetsAndReadsRecords) {
  TestFolder dir;
  write_file(dir / "book.xlsb", testing::xlsb_workbook());
  EXPECT_EQ(export_csv(dir / "book.xlsb", dir),
            "name,qty,price,when,ok,share\napple,42,12.5,2024-01-01,true,0.25\n"
            "\"pear, \"\"green\"\"\",,-3,2024-01-01T18:00:00,false,#DIV/0!\n");
  EXPECT_EQ(table_json(dir / "book.xlsb"),
            R"([["name","qty","price","when","ok","share"],["apple",42,12.5,"2024-01-01",true,0.25],)"
            R"(["pear, \"green\"",null,-3,"2024-01-01T18:00:00",false,"#DIV/0!"]])");
}

TEST(XlsxReader, SharedAndInlineStringsFormulasErrorsAndImplicitPositions) {
  TestFolder dir;
  // Text 0 is plain. Text 1 joins two runs into "rich ", keeping the trailing space and dropping
  // the phonetic guide. Text 2 is an empty element, which still takes up an index; the cell D6
  // below refers to it.
  const std::string strings =
      R"(<si><t>plain</t></si><si><r><t>ri</t></r><r><t xml:space="preserve">ch </t></r><rPh><t>PHONETIC</t></rPh></si><si/>)";
  // After C3, the two cells without a reference take the next columns, D3 and E3. In row 4 the
  // cached value "a<b" is used and not the formula, E4 has a style but no value, and F4 carries
  // its own text.
  const std::string data =
      R"(<row r="3"><c r="C3" t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="e"><v>#N/A</v></c></row>)"
      R"(<row><c t="str"><f>A1&amp;"x"</f><v>a&lt;b</v></c><c r="E4" s="0"/><c r="F4" t="inlineStr"><is><t>in</t></is></c></row>)"
      R"(<row r="6"><c r="D6" t="s"><v>2</v></c><c r="E6"><v>1e20</v></c></row>)";
  write_file(dir / "book.xlsx", testing::xlsx_workbook(data, strings));
  // The row without a number follows row 3; its first cell without a reference is A4.
  EXPECT_EQ(export_csv(dir / "book.xlsx", dir),
            ",,plain,rich ,#N/A,\n"
            "a<b,,,,,in\n"
            ",,,,,\n"
            ",,,,100000000000000000000,\n");
}

// The only cell has a style and no value, so the sheet counts as empty. Reading it or exporting it
// as CSV then succeeds with nothing in the result, but converting it to JSON is an error. A sheet
// whose stored values are unreadable behaves differently: there the CSV export fails too.
TEST(XlsxReader, EmptyFirstSheet) {
  TestFolder dir;
  write_file(dir / "empty.xlsx", testing::xlsx_workbook(R"(<row r="1"><c r="A1" s="1"/></row>)"));
  EXPECT_EQ(export_csv(dir / "empty.xlsx", dir), "");
  EXPECT_EQ(table_json(dir / "empty.xlsx"), "[]");
  write_file(dir / "out.json", "");
  base::Result<TableNote> converted = convert_table_data(dir / "empty.xlsx", dir / "out.json", "xlsx", "json");
  ASSERT_FALSE(converted);
  EXPECT_EQ(converted.error(), "No data found to convert.");
}

// Sheets that store values none of which can be read are not empty sheets: every target
// says there is no data rather than writing an empty file.
TEST(SpreadsheetReaders, SheetsWhoseValuesCannotBeReadHoldNoData) {
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  // The cell refers to shared string 0, but the package has no shared strings part, so the index
  // has nothing to resolve to.
  const std::string no_strings = testing::zip_of({
      {"_rels/.rels", testing::rels({{"rId1", "officeDocument", "/xl/workbook.xml"}})},
      {"xl/workbook.xml",
       "<workbook " + ns +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels", testing::rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml",
       "<worksheet " + ns + R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)"},
  });
  // Three kinds of cell, an inline string, a number and a formula text, each consist solely of a
  // reference to an entity declared in the DTD. The sheet may yield a value from none of them; if
  // even one were expanded, the conversion would succeed and the test would fail.
  const std::string dtd_sheet = testing::zip_of({
      {"_rels/.rels", testing::rels({{"rId1", "officeDocument", "/xl/workbook.xml"}})},
      {"xl/workbook.xml",
       "<workbook " + ns +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels", testing::rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml",
       R"(<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY e "secret">]><worksheet )" + ns +
           R"(><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&e;</t></is></c><c r="B1"><v>&e;</v></c>)"
           R"(<c r="C1" t="str"><v>&e;</v></c></row></sheetData></worksheet>)"},
  });
  // Binary counterpart of the index case: the strings stream holds a single text, while the cell
  // carries the number 5. Calls to record can be chained, and their order is the order of the
  // records in the stream.
  testing::RecordStream workbook;
  workbook.record(156, testing::u32le(0) + testing::u32le(1) + testing::wide("rId1") + testing::wide("Data"));
  testing::RecordStream strings;
  strings.record(19, std::string(1, '\0') + testing::wide("only"));
  testing::RecordStream sheet;
  sheet.record(145).record(0, testing::u32le(0) + std::string(13, '\0')).record(7, testing::cell(0, 0) + testing::u32le(5));
  sheet.record(146);
  const std::string xlsb = testing::zip_of({
      {"_rels/.rels", testing::rels({{"rId1", "officeDocument", "xl/workbook.bin"}})},
      {"xl/workbook.bin", workbook.bytes()},
      {"xl/_rels/workbook.bin.rels",
       testing::rels({{"rId1", "worksheet", "worksheets/sheet1.bin"}, {"rId2", "sharedStrings", "sharedStrings.bin"}})},
      {"xl/worksheets/sheet1.bin", sheet.bytes()},
      {"xl/sharedStrings.bin", strings.bytes()},
  });
  // In this format the entity reference appears once as paragraph text and once inside the value
  // attribute of a float cell, so both places a value can come from are covered.
  const std::string ods = testing::zip_of({{"content.xml",
      R"(<?xml version="1.0"?><!DOCTYPE office:document-content [<!ENTITY e "secret">]>)"
      R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
      R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>)"
      R"(<table:table><table:table-row><table:table-cell office:value-type="string"><text:p>&e;</text:p>)"
      R"(</table:table-cell><table:table-cell office:value-type="float" office:value="&e;"/></table:table-row>)"
      R"(</table:table></office:spreadsheet></office:body></office:document-content>)"}});
  // The DTD and the reference are in the shared strings part this time.
  const std::string dtd_strings = testing::zip_of({
      {"_rels/.rels", testing::rels({{"rId1", "officeDocument", "/xl/workbook.xml"}})},
      {"xl/workbook.xml",
       "<workbook " + ns +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels", testing::rels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                    {"rId2", "sharedStrings", "sharedStrings.xml"}})},
      {"xl/worksheets/sheet1.xml",
       "<worksheet " + ns + R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)"},
      {"xl/sharedStrings.xml",
       R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY e "secret">]><sst )" + ns + "><si><t>&e;</t></si></sst>"},
  });
  // The file extension matters here, because the loop below takes the source format from it. In
  // the first case the index is 3 while the list holds one text.
  const std::pair<std::string, std::string> cases[] = {
      {"index.xlsx", testing::xlsx_workbook(R"(<row r="1"><c r="A1" t="s"><v>3</v></c></row>)", "<si><t>a</t></si>")},
      {"nostrings.xlsx", no_strings},
      {"dtd.xlsx", dtd_sheet},
      {"dtd-strings.xlsx", dtd_strings},
      {"index.xlsb", xlsb},
      {"dtd.ods", ods},
  };
  for (const auto& [name, bytes] : cases) {
    // Adds the case name to each failure message below, since the same assertions run for all the
    // archives.
    SCOPED_TRACE(name);
    TestFolder dir;
    write_file(dir / name, bytes);
    // Delimited targets go through their own function. The message reports the size of the output,
    // so a wrongly written empty file shows up as 0 bytes.
    for (const char* target : {"csv", "txt"}) {
      write_file(dir / "out", "stale");
      base::Result<void> done = spreadsheet_to_delimited(dir / name, dir / "out", target);
      ASSERT_FALSE(done) << target << " wrote " << read_file(dir / "out").size() << " bytes";
      EXPECT_EQ(done.error(), "No data found to convert.");
    }
    for (const char* target : {"json", "html"}) {
      write_file(dir / "out", "stale");
      // This function is told the source format, which is the name after its last dot:
      // "dtd-strings.xlsx" gives "xlsx". The output path has no extension, so the target format
      // comes from the last argument.
      base::Result<TableNote> done = convert_table_data(dir / name, dir / "out", name.substr(name.rfind('.') + 1), target);
      ASSERT_FALSE(done) << target;
      EXPECT_EQ(done.error(), "No data found to convert.");
    }
  }
}

TEST(XlsxReader, MalformedInputIsAMessage) {
  TestFolder dir;
  // The row number 99999999 is far beyond the 1,048,576 rows a worksheet can have, so the
  // reference is refused as malformed and quoted in the message.
  write_file(dir / "bad.xlsx", testing::xlsx_workbook(R"(<row><c r="A99999999"><v>1</v></c></row>)"));
  base::Result<DataTable> table = read_spreadsheet_table(dir / "bad.xlsx");
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), "Malformed cell reference 'A99999999' in the worksheet.");
  // For input that is not a workbook at all, just the failure is checked, not its wording.
  write_file(dir / "junk.xlsx", "not a zip");
  EXPECT_FALSE(read_spreadsheet_table(dir / "junk.xlsx"));
  write_file(dir / "junk.xls", "not a workbook");
  EXPECT_FALSE(read_spreadsheet_table(dir / "junk.xls"));
  // A directory entry whose name length passes its 64 bytes never reaches libfreexl.
  std::string xls = read_file(kFixtures / "sheet.xls");
  // Directory entries are 128 bytes long, with a two-byte little-endian length after the 64-byte
  // name. The offset is therefore the length field of the second entry in the directory at byte
  // 5120, and the bytes 12 FF make it 0xFF12, or 65298.
  xls[10 * 512 + 128 + 64] = '\x12';
  xls[10 * 512 + 128 + 65] = '\xFF';
  write_file(dir / "long-name.xls", xls);
  base::Result<SheetGrid> grid = read_first_sheet(dir / "long-name.xls");
  ASSERT_FALSE(grid);
  EXPECT_EQ(grid.error(), "Not a valid XLS file: it is severely damaged.");
}

// Workbook texts longer than any Excel cell are refused, as the office reader refuses
// them; phonetic guides do not count.
TEST(XlsxReader, SharedStringsPastExcelsCellLimit) {
  TestFolder dir;
  // Exactly at the limit. With the four letters of the guide counted as well, the text would reach
  // 32,771 characters and be refused, so its acceptance shows that the guide is left out.
  const std::string fits(32'767, 'x');
  const std::string data = R"(<row r="1"><c r="A1" t="s"><v>1</v></c></row>)";
  write_file(dir / "fits.xlsx",
             testing::xlsx_workbook(data, "<si><t>a</t></si><si><t>" + fits + "</t><rPh><t>kana</t></rPh></si>"));
  EXPECT_EQ(export_csv(dir / "fits.xlsx", dir), fits + "\n");
  // One more character makes 32,768. The cell's index 1 is zero-based, while the message counts
  // from one and so names string 2. The table reader and the CSV export must both give this same
  // message.
  write_file(dir / "long.xlsx", testing::xlsx_workbook(data, "<si><t>a</t></si><si><t>" + fits + "y</t></si>"));
  const std::string message = "XLSX shared string 2 is longer than Excel's 32767-character cell limit";
  base::Result<DataTable> table = read_spreadsheet_table(dir / "long.xlsx");
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), message);
  write_file(dir / "long.csv", "stale");
  base::Result<void> csv = spreadsheet_to_delimited(dir / "long.xlsx", dir / "long.csv", "csv");
  ASSERT_FALSE(csv);
  EXPECT_EQ(csv.error(), message);
}

// Dates are told by the office number formatter's own date tokens: a colour whose name
// starts with a time letter marks no date. A stored value that is not finite is no value.
TEST(XlsxReader, DateStylesAndValuesThatAreNotFinite) {
  TestFolder dir;
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  // A cell's s attribute is a zero-based index into cellXfs: s="1" leads to format 164, a plain
  // number in magenta, and s="2" to format 165, elapsed hours, which counts as a date.
  const std::string styles =
      "<styleSheet " + ns +
      R"(><numFmts><numFmt numFmtId="164" formatCode="[Magenta]0.0"/><numFmt numFmtId="165" formatCode="[h]:mm"/></numFmts>)"
      R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>)";
  write_file(dir / "book.xlsx",
             testing::zip_of({
                 {"_rels/.rels", testing::rels({{"rId1", "officeDocument", "/xl/workbook.xml"}})},
                 {"xl/workbook.xml",
                  "<workbook " + ns +
                      R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
                 {"xl/_rels/workbook.xml.rels",
                  testing::rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "styles", "styles.xml"}})},
                 {"xl/worksheets/sheet1.xml",
                  "<worksheet " + ns +
                      R"(><sheetData><row r="1"><c r="A1" s="1"><v>0.5</v></c><c r="B1" s="2"><v>1.5</v></c>)"
                      R"(<c r="C1"><v>1e999</v></c><c r="D1" s="2"><v>-1e999</v></c></row></sheetData></worksheet>)"},
                 {"xl/styles.xml", styles},
             }));
  // Serial 1.5 is day 1, 1900-01-01, plus half a day, hence noon. 1e999 and -1e999 overflow a
  // double, so C1 and D1 hold no value. They do not widen the used range either, which is why the
  // row ends after two columns.
  EXPECT_EQ(table_json(dir / "book.xlsx"), R"([[0.5,"1900-01-01T12:00:00"]])");
  EXPECT_EQ(export_csv(dir / "book.xlsx", dir), "0.5,1900-01-01T12:00:00\n");
}

// Sheets large enough to be read in several runs, with what could trip a run's cut: a
// comment and a CDATA section holding row tags, prefixed elements and rows of cells.
TEST(XlsxStream, ManyRunsGiveTheSameRowsAsOneRead) {
  TestFolder dir;
  std::string data;
  std::string csv;
  // Odd rows fill A and C, even rows fill only B, so each line has three fields, such as "<row
  // a,,true" and ",2,". The expected CSV is built in step with the XML.
  for (int r = 1; r <= 12000; ++r) {
    const std::string n = std::to_string(r);
    // If the row inside this comment were taken for a real one, it would bring in a stray 9 and a
    // second row 1.
    if (r == 6000) data += "<!-- <row r=\"1\"><c r=\"A1\"><v>9</v></c></row> -->";
    if (r % 2 == 0) {
      // The elements carry a namespace prefix, yet their cells must be read like those without
      // one.
      data += "<x:row xmlns:x=\"urn:x\" r=\"" + n + "\"><x:c r=\"B" + n + "\"><x:v>" + n + "</x:v></x:c></x:row>";
      csv += "," + n + ",\n";
    } else {
      data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t><![CDATA[<row a]]></t></is></c><c r=\"C" +
              n + "\" t=\"b\"><v>1</v></c></row>";
      csv += "<row a,,true\n";
    }
  }
  write_file(dir / "big.xlsx", testing::xlsx_workbook(data));
  // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 12,000 lines each.
  EXPECT_TRUE(export_csv(dir / "big.xlsx", dir) == csv);
  base::Result<DataTable> table = read_spreadsheet_table(dir / "big.xlsx");
  ASSERT_TRUE(table) << table.error();
  ASSERT_EQ(table->size(), 12000u);
  // Index 1 is sheet row 2, where only B has a value; A and C must be present as nulls to keep the
  // row at full width.
  EXPECT_EQ((*table)[1], (TableRow{CellValue(), CellValue(2), CellValue()}));
}

// Sheets the rows cannot stream for still come out as the whole grid gives them.
TEST(XlsxStream, SheetsThatNeedTheWholeGrid) {
  // Each expected text follows from the range of cells with usable values. A3 and B1 span A1 to
  // B3, giving three lines in row order. For a repeated A1 the later 5 wins. Shared string 99 does
  // not exist, so column A drops out and only "4" is left. C2 and D5 span two columns and four
  // rows, with rows 3 and 4 blank.
  const struct {
    std::string name;
    std::string data;
    std::string csv;
  } cases[] = {
      {"rows out of order", R"(<row r="3"><c r="A3"><v>3</v></c></row><row r="1"><c r="B1"><v>1</v></c></row>)",
       ",1\n,\n3,\n"},
      {"a later cell at the same place",
       R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c r="A1"><v>5</v></c></row>)", "5,2\n"},
      // An empty formula text is a value to the grid but not to the guard.
      {"a column only the typed cells use", R"(<row r="2"><c r="B2"><v>7</v></c><c r="C2" t="str"><v></v></c></row>)",
       "7,\n"},
      {"a column only the guard counts", R"(<row r="1"><c r="A1" t="s"><v>99</v></c><c r="B1"><v>4</v></c></row>)",
       "4\n"},
      {"gap rows and leading columns", R"(<row r="2"><c r="C2"><v>1</v></c></row><row r="5"><c r="D5"><v>2</v></c></row>)",
       "1,\n,\n,\n,2\n"},
  };
  for (const auto& c : cases) {
    TestFolder dir;
    write_file(dir / "s.xlsx", testing::xlsx_workbook(c.data));
    EXPECT_EQ(export_csv(dir / "s.xlsx", dir), c.csv) << c.name;
  }
}

TEST(XlsxStream, MismatchedTagsAcrossRunsAreRefused) {
  TestFolder dir;
  std::string data;
  // The fault comes after 20,000 good rows, so plenty of the sheet has been read before the error
  // is found.
  for (int r = 1; r <= 20000; ++r) data += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c></row>";
  data += "<row r=\"20001\"><c><v>1</v></x></row>";
  write_file(dir / "bad.xlsx", testing::xlsx_workbook(data));
  write_file(dir / "out.csv", "");
  base::Result<void> done = spreadsheet_to_delimited(dir / "bad.xlsx", dir / "out.csv", "csv");
  ASSERT_FALSE(done);
  // Only the start of the message is compared, which leaves the byte position open.
  EXPECT_TRUE(done.error().starts_with("Cannot read sheet 'S': end tag </x> does not match start tag <c> at byte "))
      << done.error();
  // Rows read before the error must not be left behind in the target.
  EXPECT_EQ(read_file(dir / "out.csv"), "");
}

TEST(SpreadsheetTable, RangeLimits) {
  TestFolder dir;
  // The used range decides, not the number of cells: two cells 2,001 columns apart.
  write_file(dir / "wide.xlsx", testing::xlsx_workbook(R"(<row r="1"><c r="A1"><v>1</v></c><c r="BXY1"><v>2</v></c></row>)"));
  // BXY is column 2*676 + 24*26 + 25 = 2001, so the range A1 to BXY1 is one column over the limit
  // although just two cells are stored.
  base::Result<DataTable> table = read_spreadsheet_table(dir / "wide.xlsx");
  ASSERT_FALSE(table);
  EXPECT_NE(table.error().find("2001 columns, exceeding the safety limit of 2000 columns."), std::string::npos)
      << table.error();
}

TEST(XlsxWriter, TableRoundTripsThroughTheReader) {
  TestFolder dir;
  // Covers values without a direct cell type: the array is written as its JSON text and comes back
  // as the string "[1,2]", and a null leaves a blank cell that reads back as null.
  const DataTable table = {{"id", "flag", "list"},
                           {CellValue(std::uint64_t{42}), true, CellValue::parse("[1,2]")},
                           {CellValue(), CellValue(-1.5), "x"}};
  write_file(dir / "out.xlsx", "");
  ASSERT_TRUE(table_to_xlsx(table, dir / "out.xlsx"));
  EXPECT_EQ(table_json(dir / "out.xlsx"), R"([["id","flag","list"],[42,true,"[1,2]"],[null,-1.5,"x"]])");
}

TEST(XlsxWriter, DelimitedFileNumbersAndTexts) {
  TestFolder dir;
  // Unquoted forms such as 2e3, 007 and +5 become numbers and come back as 2000, 7 and 5, losing
  // their spelling. "1,5" and nan stay texts, and the first is quoted again on export because of
  // its comma.
  write_file(dir / "in.csv", "\"1,5\",1.5,2e3,007,+5,nan,,x\n");
  write_file(dir / "out.xlsx", "");
  ASSERT_TRUE(delimited_file_to_xlsx(dir / "in.csv", dir / "out.xlsx", "csv"));
  // The empty field leaves its cell blank; the first line lands in row 1.
  EXPECT_EQ(export_csv(dir / "out.xlsx", dir), "\"1,5\",1.5,2000,7,5,nan,,x\n");
  // In a txt source the tab separates fields, so the comma belongs to the first field, and the CSV
  // export has to quote it. The output file of the first half is reused and must be fully
  // replaced.
  write_file(dir / "in.txt", "a,b\t3\n");
  ASSERT_TRUE(delimited_file_to_xlsx(dir / "in.txt", dir / "out.xlsx", "txt"));
  EXPECT_EQ(export_csv(dir / "out.xlsx", dir), "\"a,b\",3\n");
}

TEST(XlsxWriter, CellsPastTheSheetEdgeAreTheWritersError) {
  TestFolder dir;
  write_file(dir / "wide.csv", std::string(16'384, ',') + "x\n");  // x in the 16,385th column
  write_file(dir / "out.xlsx", "");
  // A worksheet has 16,384 columns, so x falls one past the last. The export must report this and
  // not drop the cell silently.
  base::Result<void> written = delimited_file_to_xlsx(dir / "wide.csv", dir / "out.xlsx", "csv");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Worksheet row or column index out of range.");
}

TEST(OdsReader, RepeatedValuesExpandOnlyWithinABound) {
  TestFolder dir;
  const std::string content =
      R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"><office:body><office:spreadsheet>)"
      R"(<table:table><table:table-row table:number-rows-repeated="1000"><table:table-cell )"
      R"(table:number-columns-repeated="16384" office:value-type="float" office:value="1"/></table:table-row>)"
      R"(</table:table></office:spreadsheet></office:body></office:document-content>)";
  // The file stores a single cell, but its repeat counts stand for 1000 * 16384 = 16,384,000
  // filled cells, well over the limit of 5,000,000.
  write_file(dir / "big.ods", testing::zip_of({{"content.xml", content}}));
  base::Result<SheetGrid> grid = read_first_sheet(dir / "big.ods");
  ASSERT_FALSE(grid);
  EXPECT_EQ(grid.error(), "Spreadsheet contains more than 5000000 cells, exceeding the safety limit of 5000000 cells.");
}

TEST(SheetCells, ValuesAndDisplayTexts) {
  // A date is held as a day serial, and 45292 with no fraction gives a date without a time of day.
  EXPECT_EQ(sheet_cell_value(SheetCell(SheetDate{45292})), "2024-01-01");
  // A double with no fractional part compares equal to the integer.
  EXPECT_EQ(sheet_cell_value(SheetCell(3.0)), CellValue(std::uint64_t{3}));
  EXPECT_EQ(sheet_cell_value(SheetCell(std::int64_t{-4})), CellValue(std::int64_t{-4}));
  EXPECT_EQ(sheet_cell_value(SheetCell(SheetError{"#REF!"})), "#REF!");
  // The display text is the short decimal form, not the longer digits of the nearest double.
  EXPECT_EQ(sheet_display_text(SheetCell(0.1)), "0.1");
  // ISO text is passed through as stored, without being turned into a time of day.
  EXPECT_EQ(sheet_display_text(SheetCell(SheetIsoText{"PT18H00M00S"})), "PT18H00M00S");
  EXPECT_EQ(sheet_display_text(SheetCell(false)), "false");
}

}  // namespace
}  // namespace qv::convert::richdoc

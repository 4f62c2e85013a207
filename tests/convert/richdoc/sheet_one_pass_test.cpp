// XLSX to delimited text in one pass against the general readers: the same bytes for
// every sheet the one pass takes, the general path for the rest, and the guard's refusals
// leaving nothing behind.
#include <gtest/gtest.h>

#include "../test_folder.h"
#include "convert/converters.h"
#include "convert/job.h"
#include "convert/richdoc/tables/csv_writer.h"
#include "convert/richdoc/tables/sheet_cells.h"
#include "convert/richdoc/tables/sheet_grid.h"
#include "convert/richdoc/tables/xlsx_delimited.h"
#include "sheet_fixtures.h"

namespace qv::convert::richdoc {
namespace {

using convert::testing::read_file;
using convert::testing::TestFolder;
using convert::testing::write_file;

// The sheet as the general reader's whole grid gives it.
std::string general_csv(const std::filesystem::path& source, char delimiter) {
  // The function returns a value, so it can use EXPECT but not ASSERT, which needs a void
  // function. A failed read is therefore recorded first, and the empty string returned next shows
  // up in the caller's comparison as well.
  base::Result<SheetGrid> grid = read_first_sheet(source);
  EXPECT_TRUE(grid) << grid.error();
  if (!grid) return {};
  std::string out;
  std::vector<std::string> texts;
  std::vector<std::string_view> fields;
  // Each row arrives as pointers to cells, with null for a place that has no cell. Both vectors
  // live outside the callback, so their storage is reused from row to row.
  auto visited = grid->for_each_row([&](const std::vector<const SheetCell*>& cells) -> base::Result<void> {
    // Resetting the texts for each row matters because null cells are skipped below: without it, a
    // blank cell would repeat what the row before had in that column.
    texts.assign(cells.size(), std::string());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i] != nullptr) texts[i] = sheet_display_text(*cells[i]);
    }
    // The fields are views into the texts, so they are taken once the row's texts are final and
    // used before the next row replaces them. Filling them any earlier would leave views of
    // changed or freed strings.
    fields.assign(texts.begin(), texts.end());
    CsvWriter::append_record(out, fields, delimiter);
    return base::ok();
  });
  EXPECT_TRUE(visited);
  return out;
}

// The one pass as the route runs it, and cut into runs of a row or a few, taken in
// order on one thread and out of several.
const std::vector<OnePassOptions> kPasses = {
    {}, {.run_bytes = 1, .threads = 1}, {.run_bytes = 200, .threads = 3}, {.run_bytes = 1000, .threads = 8}};
// The same for sheets of many rows, in fewer runs.
const std::vector<OnePassOptions> kLongPasses = {
    {}, {.run_bytes = 1, .threads = 1}, {.run_bytes = 4096, .threads = 4}};

// The sheet through the one pass alone, the same in every way it is run: none when it
// handed the sheet back.
std::optional<std::string> one_pass_csv(const std::filesystem::path& source, const TestFolder& dir, char delimiter,
                                        const std::vector<OnePassOptions>& passes = kPasses) {
  // The outer optional says whether a first run has been recorded, the inner one whether that run
  // took the sheet. Two levels are needed because "handed back" is itself a result that later runs
  // must repeat.
  std::optional<std::optional<std::string>> first;
  for (const OnePassOptions& options : passes) {
    SCOPED_TRACE("runs of " + std::to_string(options.run_bytes) + " bytes on " + std::to_string(options.threads) +
                 " threads");
    // Old content goes in before each run, so both outcomes are really checked: a sheet that was
    // taken must replace it in full, and one handed back must have cleared it.
    write_file(dir / "one.csv", "stale");
    base::Result<bool> done = xlsx_to_delimited_in_one_pass(source, dir / "one.csv", delimiter, options);
    EXPECT_TRUE(done) << done.error();
    // An error returns the same empty optional as a sheet handed back, but the expectation above
    // has already failed the test, so the two cannot be confused in a passing run.
    if (!done) return std::nullopt;
    std::optional<std::string> out;
    if (*done) {
      out = read_file(dir / "one.csv");
    } else {
      EXPECT_EQ(read_file(dir / "one.csv"), "") << "a sheet handed back leaves the staging file empty";
    }
    if (first) {
      // This compares the decision as well as the bytes: a sheet taken with one run size and
      // handed back with another fails here, even though either result alone might look right.
      EXPECT_EQ(out, *first);
    } else {
      first = out;
    }
  }
  // The first result is set by the end of the first turn of the loop, unless that turn returned
  // early, so this needs a list of passes that is not empty.
  return *first;
}

std::string route_csv(const std::filesystem::path& source, const TestFolder& dir, std::string_view target) {
  // As with the one pass, stale content shows whether the route replaces the file rather than
  // adding to it or leaving its tail.
  write_file(dir / "route.out", "stale");
  // This entry point chooses between the one pass and the general path itself, so its output has
  // to match the general reader's whichever way a sheet goes.
  base::Result<void> done = spreadsheet_to_delimited(source, dir / "route.out", target);
  EXPECT_TRUE(done) << done.error();
  return read_file(dir / "route.out");
}

// An XLSX whose second cell style shows dates, for the cases that need styles.
std::string workbook_with_styles(const std::string& sheet_data, const std::string& shared_strings) {
  // The sheet's markup stays the same around the rows passed in. It declares the dimension A1:D9
  // whatever the rows hold, so the declared range often disagrees with the cells, as in the case
  // that reaches J1. The elements before and after the sheet data have to be passed over too.
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  // Of the two cell styles, index 0 is the plain one and index 1 uses the custom format
  // yyyy-mm-dd, so a cell with s="1" is a number shown as a date.
  return testing::zip_of({
      {"_rels/.rels", testing::rels({{"rId1", "officeDocument", "xl/workbook.xml"}})},
      {"xl/workbook.xml",
       "<workbook " + ns +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       testing::rels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                      {"rId2", "sharedStrings", "sharedStrings.xml"},
                      {"rId3", "styles", "styles.xml"}})},
      {"xl/worksheets/sheet1.xml",
       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
       "\n<worksheet " +
           ns + R"(><dimension ref="A1:D9"/><sheetViews><sheetView workbookViewId="0"/></sheetViews><cols><col min="1" max="2" width="9"/></cols>)"
                "\n<sheetData>" +
           sheet_data + "</sheetData>\n<pageMargins left=\"0.7\"/><extLst><ext uri=\"{x}\"><x14:a xmlns:x14=\"urn:x\"/></ext></extLst></worksheet>"},
      {"xl/sharedStrings.xml", "<sst " + ns + ">" + shared_strings + "</sst>"},
      {"xl/styles.xml", "<styleSheet " + ns +
                            R"(><numFmts><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>)"},
  });
}

struct SheetCase {
  std::string name;
  std::string data;
  bool one_pass;  // false: handed to the general path
  // The si elements of the shared string table, numbered from 0 in the order written. Left empty,
  // the table has no items, so a cell of type s then points outside it.
  std::string strings = {};
  // The delimiter also picks the target for the route: a comma asks it for csv, anything else for
  // txt.
  char delimiter = ',';
};

TEST(XlsxOnePass, SameBytesAsTheGeneralReaders) {
  // Four items, used by index: 0 is plain text, 1 is split over two rich runs with a phonetic
  // guide beside them, 2 is empty, and 3 holds a comma and quotes, so its field must be quoted.
  // Index 99 in the first case lies outside the table.
  const std::string strings =
      R"(<si><t>plain</t></si><si><r><rPr><b/><sz val="11"/></rPr><t>ri</t></r><r><t xml:space="preserve">ch </t></r>)"
      R"(<rPh sb="0" eb="1"><t>PHONETIC</t></rPh></si><si/><si><t>a,"q"</t></si>)";
  // Cases marked true must be taken by the one pass, those marked false must be handed back. The
  // difference can be small: a row 2 element holding B1 is taken, since B1 still follows A1 in
  // reading order, while A2 coming after B2 steps backwards and is handed back.
  const SheetCase cases[] = {
      {"shared and inline strings, rich runs and phonetic guides",
       R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>3</v></c>)"
       R"(<c r="D1" t="inlineStr"><is><r><rPr><i/></rPr><t>in</t></r><r><t>line</t></r><rPh><t>x</t></rPh></is></c></row>)"
       R"(<row r="2"><c r="A2" t="s"><v> 2 </v></c><c r="B2" t="s"><v>99</v></c><c r="C2" t="inlineStr"><is/></c></row>)",
       true, strings},
      {"entities and character references",
       R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a&amp;b &lt;&#x263A;&#65;</t></is></c><c r="B1" t="str"><v>&quot;x&quot;</v></c>)"
       R"(<c r="C1" t="inlineStr"><is><t>bad &bogus; ref</t></is></c><c r="D1" t="str"><v>caf&#233;</v></c></row>)",
       true},
      {"a text that does not decode at the edge of the range",
       R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&e;</t></is></c><c r="B1" t="str"><v>&e;</v></c><c r="C1"><v>5</v></c>)"
       R"(<c r="D1" t="s"><v>7</v></c></row>)",
       true},
      {"a shared string that does not decode at the edge of the range",
       R"(<row r="1"><c r="A1"><v>5</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>0</v></c></row>)", true,
       "<si><t>&e;</t></si><si><t>a&bogus;</t></si>"},
      {"empty and missing cells, implicit places, gap rows",
       R"(<row r="2"><c r="B2"/><c r="C2"><v></v></c><c r="D2" t="str"><v></v></c><c><v>5</v></c><c r="G2"><v/></c></row>)"
       R"(<row><c><v>1</v></c></row><row r="6"/><row r="7"><c r="C7" s="0"/><c r="D7"><v>7</v></c></row>)",
       true},
      {"numbers, booleans, errors and ISO dates",
       R"(<row r="1"><c r="A1"><v>1e3</v></c><c r="B1"><v>007</v></c><c r="C1"><v>1.50</v></c><c r="D1"><v>-0</v></c>)"
       R"(<c r="E1"><v>0.1</v></c><c r="F1"><v>1e400</v></c><c r="G1"><v> 42 </v></c><c r="H1"><v>x1</v></c>)"
       R"(<c r="I1"><v>-12.25</v></c><c r="J1"><v>123456789012345678</v></c></row>)"
       R"(<row r="2"><c r="A2" t="b"><v>1</v></c><c r="B2" t="b"><v>0</v></c><c r="C2" t="e"><v>#GETTING_DATA</v></c>)"
       R"(<c r="D2" t="e"><v>#N/A</v></c><c r="E2" t="d"><v>2024-01-01T18:00:00</v></c><c r="F2" t="zz"><v>3</v></c></row>)",
       true},
      {"dates by their style show their serial", R"(<row r="1"><c r="A1" s="1"><v>45292.75</v></c><c r="B1" s="0"><v>45292</v></c></row>)",
       true},
      {"formulas with cached values",
       R"(<row r="1"><c r="A1"><f>SUM(B1:C1)&amp;"x"</f><v>3</v></c><c r="B1"><f t="shared" ref="B1:B2" si="0"/><v>2</v></c>)"
       R"(<c r="C1" t="str"><f>"a"</f><v>a</v></c><c r="D1"><f>1/0</f></c></row>)",
       true},
      {"white space kept and pretty-printed markup",
       "\n  <row r=\"1\" spans=\"1:2\" x14ac:dyDescent=\"0.25\">\n    <c r=\"A1\" t=\"inlineStr\">\n      <is>\n        "
       "<t xml:space=\"preserve\">  two  </t>\n      </is>\n    </c>\n    <c r=\"B1\" t='str'><v>line\nbreak</v></c>\n  </row >\n",
       true},
      {"unknown elements skipped with their content",
       R"(<row r="1"><c r="A1"><extLst><ext uri="u"><x14:q xmlns:x14="urn:x"><x14:w/></x14:q></ext></extLst><v>1</v></c></row>)"
       R"(<row r="2"><foo a="1"><bar/></foo><c r="A2"><v>2</v></c></row>)",
       true},
      {"tabs for TSV", R"(<row r="1"><c r="A1" t="str"><v>a	b</v></c><c r="B1" t="str"><v>c,d</v></c></row>)", true, {},
       '\t'},
      {"shared strings in every run",
       R"(<row r="1"><c r="A1" t="s"><v>3</v></c><c r="B1" t="s"><v>0</v></c></row><row r="2"><c r="A2" t="s"><v>1</v></c></row>)"
       R"(<row r="3"><c r="B3" t="s"><v>3</v></c></row><row r="4"><c r="A4" t="s"><v>0</v></c><c r="B4" t="s"><v>1</v></c></row>)",
       true, strings},
      {"a later run wider on both sides, and one narrower",
       R"(<row r="1"><c r="C1"><v>1</v></c><c r="D1"><v>2</v></c></row><row r="2"><c r="C2"><v>3</v></c></row>)"
       R"(<row r="3"><c r="D3" t="str"><v>x,y</v></c></row><row r="4"><c r="A4"><v>4</v></c><c r="G4"><v>5</v></c></row>)"
       R"(<row r="5"><c r="D5"><v>6</v></c></row><row r="6"><c r="E6"><v>7</v></c></row>)",
       true},
      {"gaps between runs",
       R"(<row r="2"><c r="B2"><v>1</v></c></row><row r="5"><c r="A5"><v>2</v></c></row><row r="6"/><row r="7"/>)"
       R"(<row r="9"><c r="C9"><v>3</v></c></row><row r="10"/>)",
       true},
      {"rows without numbers in later runs",
       R"(<row r="3"><c><v>1</v></c></row><row><c><v>2</v></c></row><row><c r="B5"><v>3</v></c></row><row/>)"
       R"(<row><c><v>4</v></c></row>)",
       true},
      {"a row going on in the next row element",
       R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="B1"><v>2</v></c></row><row r="3"><c r="A3"><v>3</v></c></row>)",
       true},
      {"cells out of order", R"(<row r="3"><c r="A3"><v>3</v></c></row><row r="1"><c r="B1"><v>1</v></c></row>)",
       false},
      {"cells out of order across runs",
       R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="B2"><v>2</v></c></row><row r="3"><c r="A2"><v>3</v></c></row>)",
       false},
      {"a comment after a split",
       R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row><row r="3"><c r="A3"><v>3</v></c></row>)"
       R"(<!-- note --><row r="4"><c r="A4"><v>4</v></c></row>)",
       false},
      {"a comment holding a row end", R"(<row r="1"><c r="A1"><v>1</v></c></row><!-- </row> --><row r="2"><c r="A2"><v>2</v></c></row>)",
       false},
      {"CDATA holding a row end",
       R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2" t="inlineStr"><is><t><![CDATA[</row>]]></t></is></c></row>)",
       false},
      {"a later cell at the same place", R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c r="A1"><v>5</v></c></row>)",
       false},
      {"a comment", R"(<row r="1"><c r="A1"><v>1</v></c><!-- note --></row>)", false},
      {"CDATA", R"(<row r="1"><c r="A1" t="inlineStr"><is><t><![CDATA[<b>]]></t></is></c></row>)", false},
      {"a processing instruction", R"(<row r="1"><?pi x?><c r="A1"><v>1</v></c></row>)", false},
      {"prefixed rows", R"(<x:row xmlns:x="urn:x" r="1"><x:c r="A1"><x:v>1</x:v></x:c></x:row>)", false},
      {"a value inside an unknown element", R"(<row r="1"><c r="A1"><foo><v>1</v></foo></c></row>)", false},
      {"a reference with a plus", R"(<row r="+2"><c><v>1</v></c></row>)", false},
      {"an escaped reference", R"(<row r="1"><c r="&#65;1"><v>1</v></c></row>)", false},
  };
  // Each case compares three ways of reading the same workbook: the general grid, the one pass in
  // its several cuts, and the route. The folder is new for each case, so no output carries over.
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    write_file(dir / "s.xlsx", workbook_with_styles(c.data, c.strings));
    // The expected text is computed by the general reader and not written out, so these cases
    // prove that the paths agree, not that a given cell has a given text.
    const std::string expected = general_csv(dir / "s.xlsx", c.delimiter);
    const std::optional<std::string> one = one_pass_csv(dir / "s.xlsx", dir, c.delimiter);
    // The decision is checked in both directions. A case marked false that the one pass starts to
    // take fails here even if its bytes are right, so widening what the one pass accepts means
    // changing the table above too.
    EXPECT_EQ(one.has_value(), c.one_pass);
    if (one) {
      EXPECT_EQ(*one, expected);
    }
    // This runs for sheets handed back as well, where it shows that the route then falls through
    // to a complete result and not to the emptied file.
    EXPECT_EQ(route_csv(dir / "s.xlsx", dir, c.delimiter == ',' ? "csv" : "txt"), expected);
  }
}

// Rows already written when later cells widen the range on both sides are padded in
// place, across many pieces of the file, quoted line breaks included.
TEST(XlsxOnePass, RowsWrittenBeforeTheRangeWidensArePadded) {
  TestFolder dir;
  std::string data;
  // The rows start with text in column C alone, so the range is one column wide while the first
  // 20000 rows go by.
  for (int r = 1; r <= 30000; ++r) {
    const std::string n = std::to_string(r);
    // Every seventh row has a line break, a comma and quotes in its text, so its record covers two
    // lines of the file. Padding that took each line break for the end of a record would put
    // commas inside the quoted field.
    const std::string text = r % 7 == 0 ? "line\nbreak, \"" + n + "\"" : "text of row " + n + " padded out a little";
    // Row 20001 has a cell in D and none in C: the range grows to the right with a third of the
    // sheet still to come, and this row's own C field must come out blank.
    if (r == 20001) {
      data += "<row r=\"20001\"><c r=\"D20001\"><v>1</v></c></row>";
      continue;
    }
    data += "<row r=\"" + n + "\"><c r=\"C" + n + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
  }
  // The last rows widen the range again: B30002 to the left, then A30004 and F30004 on both sides
  // at once. Rows 30001 and 30003 are missing and must still come out as blank records.
  data += R"(<row r="30002"><c r="B30002"><v>2</v></c></row><row r="30004"><c r="A30004"><v>3</v></c><c r="F30004"><v>4</v></c></row>)";
  write_file(dir / "wide.xlsx", testing::xlsx_workbook(data));
  const std::optional<std::string> one = one_pass_csv(dir / "wide.xlsx", dir, ',', kLongPasses);
  ASSERT_TRUE(one.has_value());
  // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both texts on failure,
  // and each is about a megabyte long.
  EXPECT_TRUE(*one == general_csv(dir / "wide.xlsx", ','));
  // The final range is A to F, six fields and so five commas a record. Row 1 has its text in C,
  // which gives two commas before it and three after. At the end, the missing row 30003 is five
  // bare commas, and row 30004 is 3 and 4 with five commas between them.
  EXPECT_TRUE(one->starts_with(",,text of row 1 padded out a little,,,\n")) << one->substr(0, 80);
  EXPECT_TRUE(one->ends_with(",,,,,\n3,,,,,4\n"));
}

struct Refusal {
  std::string name;
  std::string data;
  // The reader's own message. The test that goes through convert_file puts the name of the
  // conversion and of the file ahead of it; the other tests compare it as it stands.
  std::string error;
};

// Refusals found after rows went out: the guard's or the reader's message, and nothing
// at the destination.
TEST(XlsxOnePass, RefusalsMidSheetLeaveNothing) {
  std::string rows;
  // These cells carry no references, so they take their places in order, A and B of each row. The
  // 3000 good rows ensure there is something to write before the refusal comes.
  for (int r = 1; r <= 3000; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c><c><v>2</v></c></row>";
  // The references sit just past the limits. BXY is column 2 x 676 + 24 x 26 + 25 = 2001. At row
  // 3001 that box would also exceed the cell limit, yet the column message is the one expected. ZZ
  // is column 702, harmless at row 3001 (2106702 cells) and too much once row 9000 is reached. The
  // XML comment ahead of BXY3001 would alone get a sheet handed back, but the limit must still be
  // reported.
  const Refusal cases[] = {
      {"too many columns", rows + R"(<row r="3001"><c r="BXY3001"><v>1</v></c></row>)",
       "Spreadsheet spans 2001 columns, exceeding the safety limit of 2000 columns."},
      {"too many rows", rows + R"(<row r="200001"><c r="A200001"><v>1</v></c></row>)",
       "Spreadsheet spans 200001 rows, exceeding the safety limit of 200000 rows."},
      {"too many cells", rows + R"(<row r="3001"><c r="ZZ3001"><v>1</v></c></row><row r="9000"><c r="A9000"><v>1</v></c></row>)",
       "Spreadsheet's used area is 9000 x 702 = 6318000 cells, exceeding the safety limit of 5000000 cells."},
      {"a limit after an unsupported cell", rows + R"(<!-- x --><row r="3001"><c r="BXY3001"><v>1</v></c></row>)",
       "Spreadsheet spans 2001 columns, exceeding the safety limit of 2000 columns."},
      {"a malformed reference", rows + R"(<row r="3001"><c r="A0"><v>1</v></c></row>)",
       "Malformed cell reference 'A0' in the worksheet."},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    write_file(dir / "s.xlsx", testing::xlsx_workbook(c.data));
    // The whole conversion is run, with no destination given, so this covers the naming of the
    // output and its removal as well as the reading.
    base::Result<ConvertOutput> out = convert_file(dir / "s.xlsx", std::nullopt, "csv", std::nullopt);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "Excel to CSV failed for s.xlsx: " + c.error);
    // The source must be the one file left: neither an output nor a staging file may survive the
    // refusal.
    EXPECT_EQ(dir.names(), std::set<std::string>{"s.xlsx"});
  }
}

// Runs scanned ahead of the ones being written: the first limit crossed in the sheet is
// the one reported, also when only the box joined across runs crosses it.
TEST(XlsxOnePass, TheFirstLimitCrossedAcrossRunsIsReported) {
  std::string rows;
  for (int r = 1; r <= 3000; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c><c><v>2</v></c></row>";
  const std::string columns = "Spreadsheet spans 2001 columns, exceeding the safety limit of 2000 columns.";
  // Several cases cross two limits, and the one met first in sheet order must win. BLC is column
  // 1667, the first at which 3001 rows exceed five million cells: 3001 x 1666 is 4999666, 3001 x
  // 1667 is 5002667. It stands before BXY in the same row, so the cell limit is reported, not the
  // column limit.
  const Refusal cases[] = {
      {"rows before columns",
       rows + R"(<row r="200001"><c r="A200001"><v>1</v></c></row><row r="200002"><c r="BXY200002"><v>1</v></c></row>)",
       "Spreadsheet spans 200001 rows, exceeding the safety limit of 200000 rows."},
      {"columns before rows",
       rows + R"(<row r="3001"><c r="BXY3001"><v>1</v></c></row><row r="200001"><c r="A200001"><v>1</v></c></row>)", columns},
      {"cells before columns in one row",
       rows + R"(<row r="3001"><c r="BLC3001"><v>1</v></c><c r="BXY3001"><v>1</v></c></row>)",
       "Spreadsheet's used area is 3001 x 1667 = 5002667 cells, exceeding the safety limit of 5000000 cells."},
      {"a limit after a row without its number", rows + R"(<row><c r="BXY3001"><v>1</v></c></row>)", columns},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    write_file(dir / "s.xlsx", testing::xlsx_workbook(c.data));
    // The same message must come from each way of cutting the sheet. With small runs and several
    // threads, a later run may find its own limit before an earlier run has been written.
    for (const OnePassOptions& options : kPasses) {
      SCOPED_TRACE("runs of " + std::to_string(options.run_bytes) + " bytes on " + std::to_string(options.threads) +
                   " threads");
      write_file(dir / "one.csv", "stale");
      base::Result<bool> done = xlsx_to_delimited_in_one_pass(dir / "s.xlsx", dir / "one.csv", ',', options);
      // A crossed limit is an error here, not a sheet handed back: handing back would give a
      // result holding false, and this line would fail on it.
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error(), c.error);
      EXPECT_EQ(read_file(dir / "one.csv"), "");
    }
  }
}

// The sheet part with its CRC, in the local and the central header, spoiled.
std::string with_bad_sheet_crc(std::string zip) {
  const std::string part = "xl/worksheets/sheet1.xml";
  // The part's name stands in the bytes uncompressed, once in its local header and once in the
  // central directory, so searching for the name finds both. The bytes are changed in place and
  // the length stays the same, so the search can go on from the last match.
  for (std::size_t at = zip.find(part); at != std::string::npos; at = zip.find(part, at + 1)) {
    // The name follows the fixed fields of its header, so the nearest PK signature before it marks
    // where that header starts.
    const std::size_t header = zip.rfind("PK", at);
    // The byte after PK tells the headers apart: 1 for a central header, which keeps the CRC at
    // offset 16, and 3 for a local one, which keeps it at offset 14.
    const std::size_t crc = header + (zip[header + 2] == '\x01' ? 16 : 14);
    // XOR with a value other than zero is sure to change the byte, whatever the checksum was, and
    // both headers get the same change.
    zip[crc] = static_cast<char>(zip[crc] ^ 0x55);
  }
  return zip;
}

// A limit crossed in a part that turns out damaged: which failure shows is the general
// path's call, as before. It reads the part a piece at a time, so damage in the same piece
// shows first, and damage far past the limit does not.
TEST(XlsxOnePass, DamagedPartAfterALimitGoesTheGeneralWay) {
  // At row 3 the box is only 3 x 2001 = 6003 cells, so the column limit is the single limit
  // crossed.
  const std::string over = R"(<row r="3"><c r="BXY3"><v>1</v></c></row>)";
  std::string long_tail;
  // A CRC can be checked only once the whole part has been unpacked. These rows put about two
  // megabytes between the crossed limit and that point, so the limit is met long before the damage
  // can be noticed.
  for (int r = 4; r <= 60000; ++r) long_tail += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c></row>";
  const Refusal cases[] = {
      {"damage in the same piece", over, "CRC mismatch in ZIP entry xl/worksheets/sheet1.xml"},
      {"damage far past the limit", over + long_tail,
       "Spreadsheet spans 2001 columns, exceeding the safety limit of 2000 columns."},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    write_file(dir / "s.xlsx", with_bad_sheet_crc(testing::xlsx_workbook(R"(<row r="1"><c><v>1</v></c></row>)" + c.data)));
    write_file(dir / "out.csv", "");
    base::Result<void> done = spreadsheet_to_delimited(dir / "s.xlsx", dir / "out.csv", "csv");
    ASSERT_FALSE(done);
    // The message has no conversion prefix here, because the test calls the spreadsheet step
    // directly and not through convert_file.
    EXPECT_EQ(done.error(), c.error);
  }
}

}  // namespace
}  // namespace qv::convert::richdoc

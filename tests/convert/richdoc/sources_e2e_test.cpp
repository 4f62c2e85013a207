// Sources as Office and LibreOffice write them, through the built qv: a package is judged
// by its own parts (what other packages it carries inside, stored as Office stores them,
// never counts), and an Excel 97-2003 workbook LibreOffice saved reads whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include "docs_fixtures.h"
#include "sheet_fixtures.h"
#include "xls_fixture.h"
#include "zip/writer.h"

namespace qv::convert::richdoc {
namespace {

using testing::read_file;
using testing::rels;
using testing::TestFolder;
using testing::write_file;

// One entry of a package under construction. The order of a list of parts is the order in the
// finished ZIP, which several fixtures below depend on.
struct Part {
  std::string name;
  std::string data;
  bool stored = false;  // as Office keeps an embedded package
};

std::string package(const std::vector<Part>& parts) {
  zip::Writer writer;
  for (const Part& p : parts) {
    // Stored entries take level 0 and the rest are deflated at level 9. The choice matters to the
    // tests: a stored package keeps its inner headers and part names readable in the outer file's
    // bytes, while deflating would hide them.
    const zip::WriteOptions options{p.stored ? zip::Method::Stored : zip::Method::Deflate, p.stored ? 0 : 9, {}};
    // A failure to write gives an empty string and no assertion, so it would surface later, as a
    // conversion that does not give what its case expects.
    if (!writer.add(p.name, std::string_view(p.data), options)) return {};
  }
  base::Result<zip::Bytes> bytes = writer.finish();
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The main type is just the middle of the content type: "spreadsheetml.sheet" becomes the full
// type ending in "spreadsheetml.sheet.main+xml". The defaults for xlsx and docx are there for
// packages embedded in another one, so an outer package may well name a kind that is not its own.
std::string types(const std::string& main_part, const std::string& main_type) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Default Extension="xlsx" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"/>)"
         R"(<Default Extension="docx" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document"/>)"
         R"(<Override PartName="/)" + main_part + R"(" ContentType="application/vnd.openxmlformats-officedocument.)" +
         main_type + R"(.main+xml"/></Types>)";
}

const std::string kSheetNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
const std::string kRelNs = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// The list opens with the content types and the root relationships, and the workbook part is at
// index 2. Tests that insert at begin() + 2 count on this to get a part ahead of the workbook, so
// a new part at the front would break them.
std::vector<Part> workbook_parts(const std::string& cells) {
  return {
      {"[Content_Types].xml", types("xl/workbook.xml", "spreadsheetml.sheet")},
      {"_rels/.rels", rels({{"rId1", "officeDocument", "xl/workbook.xml"}})},
      {"xl/workbook.xml", "<workbook " + kSheetNs + " " + kRelNs +
                              R"(><sheets><sheet name="Sales" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels", rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml", "<worksheet " + kSheetNs + "><sheetData>" + cells + "</sheetData></worksheet>"},
  };
}

// Two numbers in columns A and B of the given row: number_row(1, 4, 5) becomes the CSV record 4,5.
std::string number_row(int row, int a, int b) {
  const std::string r = std::to_string(row);
  return "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(a) + "</v></c><c r=\"B" + r + "\"><v>" +
         std::to_string(b) + "</v></c></row>";
}

// Extra parts go after the document, so here an embedded package follows the main part, the
// opposite of the order used for the deck and for book.xlsx.
std::string docx_parts_package(const std::string& text, std::vector<Part> extra = {}) {
  std::vector<Part> parts = {
      {"[Content_Types].xml", types("word/document.xml", "wordprocessingml.document")},
      {"_rels/.rels", rels({{"rId1", "officeDocument", "word/document.xml"}})},
      {"word/document.xml", testing::document_xml(testing::para(text))},
  };
  parts.insert(parts.end(), extra.begin(), extra.end());
  return package(parts);
}

// A deck whose one slide holds a chart, the chart's workbook beside it as PowerPoint
// writes it: stored, so its own part names lie in the deck's bytes.
std::string deck_with_chart() {
  const std::string p =
      R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )" + kRelNs +
      R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
  // The slide has a text box and a frame for the chart. The frame holds no chart data, only the id
  // rId2, which the slide's relationships resolve to the chart part.
  const std::string slide =
      "<p:sld " + p + "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
      "</p:nvGrpSpPr><p:grpSpPr/><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"T\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/>"
      "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"914400\" y=\"457200\"/><a:ext cx=\"6096000\" cy=\"762000\"/></a:xfrm>"
      "</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"2400\"/><a:t>Results by quarter</a:t></a:r>"
      "</a:p></p:txBody></p:sp><p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"Chart\"/>"
      "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"914400\" y=\"1524000\"/>"
      "<a:ext cx=\"6096000\" cy=\"3810000\"/></p:xfrm><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId2\"/></a:graphicData></a:graphic>"
      "</p:graphicFrame></p:spTree></p:cSld></p:sld>";
  // The chart keeps its own copy of its labels and values beside the references into the Sales
  // sheet, and points to the embedded workbook through rId1. Its title, "Units sold", is what the
  // test looks for in the PDF. It appears in no other part, so finding it shows that the chart
  // itself was drawn.
  const std::string chart =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" " + kRelNs +
      "><c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>Units sold</a:t></a:r></a:p></c:rich></c:tx></c:title>"
      "<c:plotArea><c:barChart><c:barDir val=\"col\"/><c:ser><c:idx val=\"0\"/><c:cat><c:strRef><c:f>Sales!$A$1:$A$2"
      "</c:f><c:strCache><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>Q1</c:v></c:pt><c:pt idx=\"1\"><c:v>Q2</c:v></c:pt>"
      "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>Sales!$B$1:$B$2</c:f><c:numCache><c:ptCount val=\"2\"/>"
      "<c:pt idx=\"0\"><c:v>3</c:v></c:pt><c:pt idx=\"1\"><c:v>5</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>"
      "</c:barChart></c:plotArea></c:chart><c:externalData r:id=\"rId1\"/></c:chartSpace>";
  // Column B holds 3 and 5, the same values the chart keeps in its cache for the two quarters.
  const std::string workbook = package(workbook_parts(number_row(1, 1, 3) + number_row(2, 2, 5)));
  return package({
      {"[Content_Types].xml", types("ppt/presentation.xml", "presentationml.presentation")},
      {"_rels/.rels", rels({{"rId1", "officeDocument", "ppt/presentation.xml"}})},
      // PowerPoint keeps the embedding ahead of its main part.
      {"ppt/embeddings/Microsoft_Excel_Worksheet.xlsx", workbook, true},
      {"ppt/charts/chart1.xml", chart},
      {"ppt/charts/_rels/chart1.xml.rels", rels({{"rId1", "package", "../embeddings/Microsoft_Excel_Worksheet.xlsx"}})},
      {"ppt/slides/slide1.xml", slide},
      {"ppt/slides/_rels/slide1.xml.rels", rels({{"rId2", "chart", "../charts/chart1.xml"}})},
      {"ppt/presentation.xml", "<p:presentation " + p + "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst>"
                               "<p:sldSz cx=\"9144000\" cy=\"6858000\"/></p:presentation>"},
      {"ppt/_rels/presentation.xml.rels", rels({{"rId2", "slide", "slides/slide1.xml"}})},
  });
}

struct CommandOutput {
  // Stays at -1 when the command could not be started or did not exit by itself, so such a run is
  // not mistaken for a success.
  int status = -1;
  std::string out;
};

CommandOutput run_command(const std::string& command) {
  CommandOutput run;
  // Standard error is joined to standard output, so the messages of a failed run and the notes of
  // a good one end up in the same text.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // The pipe is read to its end before it is closed. Closing it early could cut the command off
  // while it is still writing, and its status would then say nothing about the conversion.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  // The raw status from pclose packs several things together. Only a normal exit carries an exit
  // code; an end by signal is mapped back to -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The data folder and the temporary folder under `dir`'s "home", so the run leaves
// nothing outside it.
CommandOutput qv_convert(const TestFolder& dir, const std::string& name, const std::string& target) {
  // No output path is passed, so the result lands beside the source under the target's extension,
  // which is where the tests read it.
  const std::string home = (dir / "home").string();
  // The temporary folder has to exist before the run is pointed at it. Creating it again is
  // harmless, so a test may convert several times in one folder.
  std::filesystem::create_directories(home + "/tmp");
  // Paths are put in single quotes for the shell, which holds as long as they contain no single
  // quote themselves. The target is passed bare and must be one plain word.
  return run_command("XDG_DATA_HOME='" + home + "' TMPDIR='" + home + "/tmp' '" QV_BIN "/qv' convert '" +
                     (dir / name).string() + "' " + target);
}

TEST(PackageKind, APackageIsJudgedByItsOwnParts) {
  const std::string cut_short = [] {
    // A copy that stopped before the workbook part, and so before the list of parts.
    std::vector<Part> parts = workbook_parts(number_row(1, 1, 2));
    std::string rows;
    // The 400 rows are there for their size: stored and not deflated, they outweigh the other
    // parts together, so half of the file is sure to end inside them.
    for (int r = 1; r <= 400; ++r) rows += number_row(r, r, r * 7);
    // Index 2 is just ahead of the workbook part, so the cut loses that part. What remains starts
    // as a proper package but never names its main part.
    parts.insert(parts.begin() + 2, Part{"xl/worksheets/sheet2.xml", "<worksheet " + kSheetNs + "><sheetData>" + rows +
                                                                         "</sheetData></worksheet>", true});
    const std::string whole = package(parts);
    // A ZIP keeps its central directory at the end, so half a file has local headers but no
    // directory to read them by.
    return whole.substr(0, whole.size() / 2);
  }();
  // A successful case gives a piece to be found in the converted file. A failing one gives the
  // complete output of the command, final line break included, so an extra message or a quoted
  // scrap of the content would fail it.
  const struct {
    const char* name;
    std::string bytes;
    const char* target;
    const char* expected;  // a piece of the output, or the whole failure
    bool converts;
  } cases[] = {
      {"deck.pptx", deck_with_chart(), "pdf", "Units sold", true},
      {"letter.docx",
       docx_parts_package("Dear reader", {{"word/embeddings/Microsoft_Excel_Worksheet.xlsx",
                                           package(workbook_parts(number_row(1, 4, 5))), true}}),
       "txt", "Dear reader", true},
      {"book.xlsx",
       [] {
         std::vector<Part> parts = workbook_parts(number_row(1, 4, 5));
         // The document is stored ahead of the workbook part, so the first main part name in the
         // file's bytes is the inner word/document.xml. Judging the file by the first name found
         // would take it for a Word document.
         parts.insert(parts.begin() + 2,
                      Part{"xl/embeddings/Microsoft_Word_Document.docx", docx_parts_package("Inside"), true});
         return package(parts);
       }(),
       "csv", "4,5", true},
      {"cut.xlsx", cut_short, "csv",
       "Excel to CSV failed for cut.xlsx: The file is damaged or cut short: its ZIP container could not be read.\n",
       false},
      // A password encrypts an ODS's parts and says so in its manifest; noise in the content
      // is never quoted back.
      {"locked.ods",
       package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
                {"META-INF/manifest.xml",
                 R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
                 R"(<manifest:file-entry manifest:full-path="content.xml"><manifest:encryption-data/>)"
                 R"(</manifest:file-entry></manifest:manifest>)"},
                {"content.xml", std::string("\x8f\x01<\xfe\xff\x02", 6), true}}),
       "csv",
       "Spreadsheet to CSV failed for locked.ods: The file is encrypted or password-protected: remove the password "
       "to convert it.\n",
       false},
      {"locked.docx", testing::encrypted_package(), "docx",
       "Compress Word failed for locked.docx: The file is encrypted or password-protected: remove the password to "
       "convert it.\n",
       false},
      {"noise.ods",
       package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
                {"content.xml", std::string("\x8f\x01<\xfe\xff\x02", 6), true}}),
       "csv",
       "Spreadsheet to CSV failed for noise.ods: The spreadsheet could not be read: it is damaged, or it may be "
       "password-protected.\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    write_file(dir / c.name, c.bytes);
    const CommandOutput run = qv_convert(dir, c.name, c.target);
    // For failures any status but 0 will do, even the -1 of a run that never started; it is the
    // exact text that shows the command failed for the expected reason.
    if (!c.converts) {
      EXPECT_NE(run.status, 0);
      EXPECT_EQ(run.out, c.expected);
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.out;
    // The expectation above does not stop the test, so this skips reading an output that was not
    // written and lets the remaining cases run.
    if (run.status != 0) continue;
    const std::filesystem::path out = (dir / c.name).replace_extension(c.target);
    // A PDF keeps its text encoded, so it goes through pdftotext, which must be installed where
    // the test runs. Other outputs are searched as they are.
    const std::string text = std::string(c.target) == "pdf" ? run_command("pdftotext '" + out.string() + "' -").out : read_file(out);
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

// Two sheets and a cell holding empty text, which the XLS library alone drops the whole
// workbook for.
TEST(XlsSources, AWorkbookLibreOfficeSavedConvertsWhole) {
  TestFolder dir;
  // The fixture is copied so that the output and the home folder are made in the test's own folder
  // and not beside the checked-in file.
  std::filesystem::copy_file(std::filesystem::path(QV_FIXTURES) / "tables" / "libreoffice.xls", dir / "budget.xls");
  const CommandOutput run = qv_convert(dir, "budget.xls", "csv");
  ASSERT_EQ(run.status, 0) << run.out;
  // The conversion succeeds although the second sheet is left out, so the note is the user's one
  // sign of it and is checked as part of the result.
  EXPECT_NE(run.out.find(R"("note":"Only the first sheet was exported; this workbook has 2 sheets")"), std::string::npos)
      << run.out;
  // Dates come out as ISO text and not as serial numbers. The first record ends in a bare comma:
  // its note is the cell with empty text, which CSV cannot tell from a blank one.
  EXPECT_EQ(read_file(dir / "budget.csv"), "Item,Cost,Due,Note\nRent,1200,2024-03-01,\nFood,350.5,2024-03-15,weekly\n");
  // The empty text stays text where a table format tells it from a blank cell.
  ASSERT_EQ(qv_convert(dir, "budget.xls", "json").status, 0);
  const std::string json = read_file(dir / "budget.json");
  // The line break right after the empty quotes shows that Note is the last key of its record,
  // with no comma behind it. A cell read as blank would not give this empty string.
  EXPECT_NE(json.find("\"Note\": \"\"\n"), std::string::npos) << json;
  // The mended copy the library read goes with the conversion.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "home" / "tmp"));
}

// An embedded chart, a cell comment, a table and its style as a spreadsheet program saves
// them beside the cells: records the reader has no use for, and the chart's own substream
// inside the sheet's.
std::string xls_sheet_with_charts() {
  using namespace testing;
  // The payloads here are filler of a plausible length. What counts is that each record's size is
  // right, since a reader skips an unknown record by its size alone.
  const std::string drawing = biff(0x00EC, std::string(24, '\0')) + biff(0x005D, std::string(26, '\0'));
  // The chart opens with a BOF and ends with an end record (0x000A) of its own, inside the sheet's
  // stream. A reader that took either for the sheet's would lose its place.
  const std::string chart = biff_bof(0x0020) + biff(0x1033) + biff(0x1002, std::string(16, '\0')) +
                            biff(0x1003, std::string(12, '\0')) + biff(0x1034) + biff(0x000A);
  // The lengths 4 and 16 announce what the next two 0x003C records carry: the text "Paid" after a
  // flag byte, and 16 bytes of formatting. The string is built with an explicit length of 5
  // because it starts with a zero byte, and would otherwise come out empty.
  const std::string comment = biff(0x01B6, u16le(0x0212) + std::string(8, '\0') + u16le(4) + u16le(16) + u32le(0)) +
                              biff(0x003C, std::string("\0Paid", 5)) + biff(0x003C, std::string(16, '\0')) +
                              biff(0x001C, u16le(0) + u16le(1) + u16le(0) + u16le(2) + biff_text("me") + '\0');
  const std::string table = biff(0x0871, std::string(38, '\0')) + biff(0x0872, std::string(64, '\x01')) +
                            biff(0x0877, std::string(30, '\0')) + biff(0x0892, std::string(20, '\0'));
  // The cells are the same four that the test below uses as its plain data, so both layouts must
  // convert to the same two CSV records.
  return biff_dimensions(0, 2, 0, 2) + biff_label(0, 0, 0) + biff_number(0, 1, 42) + biff_number(1, 0, 1.5) +
         biff_formula(1, 1, 3) + drawing + chart + drawing + comment + table;
}

// The workbook with its first sheet a chart sheet, as its sheet record and BOF say.
std::string with_chart_sheet_first(std::string stream) {
  // Walks the stream record by record: two bytes of type, two of size, then the payload. The
  // condition leaves room for a whole header, so the last step cannot read past the end.
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    const auto field = [&](std::size_t k) {
      // Both bytes go through an unsigned type first. Where char is signed, a byte such as 0x85
      // would otherwise widen to a negative number and spoil the upper half.
      return static_cast<std::uint16_t>(static_cast<std::uint8_t>(stream[k]) | static_cast<std::uint8_t>(stream[k + 1]) << 8);
    };
    const std::uint16_t type = field(at);
    const std::size_t size = field(at + 2);
    // The first sheet record found is the first sheet of the workbook. The function returns from
    // here, so later sheets keep their kind.
    if (type == 0x0085) {
      // The payload starts after the 4-byte header, and its byte 5 holds the kind of sheet, where
      // 2 means a chart.
      stream[at + 4 + 5] = '\x02';
      // The payload's first four bytes give the position of the sheet's BOF in the stream, low
      // half first, so it is put together from two 16-bit fields.
      const std::size_t bof = field(at + 4) | static_cast<std::size_t>(field(at + 6)) << 16;
      // Six bytes in, past the BOF's header and version, comes the kind of substream. It has to
      // agree with the sheet record. Two bytes replace two, so every stored position stays valid.
      stream.replace(bof + 6, 2, testing::u16le(0x0020));
      return stream;
    }
    at += 4 + size;
  }
  // A stream without a sheet record comes back unchanged.
  return stream;
}

TEST(XlsSources, RecordsOfChartsCommentsAndTablesAreSkipped) {
  using namespace testing;
  const std::string data = biff_dimensions(0, 2, 0, 2) + biff_label(0, 0, 0) + biff_number(0, 1, 42) +
                           biff_number(1, 0, 1.5) + biff_formula(1, 1, 3);
  const std::string chart_sheet = biff(0x1033) + biff(0x1002, std::string(16, '\0')) + biff(0x1034);
  // Widens each character to two bytes, low byte first, which is right for the plain ASCII names
  // used here.
  const auto utf16 = [](std::string_view text) {
    std::string out;
    for (const char c : text) out += u16le(static_cast<std::uint8_t>(c));
    return out;
  };
  std::string capitals = compound_file(biff_workbook(data, {"Item"}));
  const std::string name = utf16("Workbook");
  // Stream names are kept as UTF-16 in the compound file's directory. Both spellings have the same
  // length, so nothing after the name moves. Were the name not found, replace would throw and not
  // quietly leave the file as it was.
  capitals.replace(capitals.find(name), name.size(), utf16("WORKBOOK"));
  // Each case hides the same cells differently: among charts and comments, behind a leading chart
  // sheet, or under a stream name in capitals. In the second, the data is in the sheet after the
  // chart sheet, so "first sheet" must mean the first one with cells.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"charts.xls", compound_file(biff_workbook(xls_sheet_with_charts(), {"Item"}))},
      {"chart-sheet.xls", compound_file(with_chart_sheet_first(biff_workbook(chart_sheet, {"Item"}, 2, {}, data)))},
      {"capitals.xls", capitals},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    write_file(dir / c.name, c.bytes);
    const CommandOutput run = qv_convert(dir, c.name, "csv");
    ASSERT_EQ(run.status, 0) << run.out;
    // One expected text serves all three cases. The 3 in the last field is the formula's saved
    // result.
    EXPECT_EQ(read_file((dir / c.name).replace_extension("csv")), "Item,42\n1.5,3\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "home" / "tmp"));
  }
}

// A sheet of one row holds data, not a header over nothing.
TEST(TableSources, ASingleRowIsKeptAsTheRecord) {
  const std::string ods = testing::zip_of({
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
      {"content.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )"
       R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
       R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
       R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body>)"
       R"(<office:spreadsheet><table:table table:name="Sheet1"><table:table-row>)"
       R"(<table:table-cell office:value-type="string"><text:p>Rent</text:p></table:table-cell>)"
       R"(<table:table-cell office:value-type="float" office:value="1200"><text:p>1200</text:p></table:table-cell>)"
       R"(</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>)"},
  });
  // Formulas saved without their results, as a generating library writes them.
  const std::string formulas =
      package(workbook_parts(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Rent</t></is></c><c r="B1"><v>1200</v></c></row>)"
                             R"(<row r="2"><c r="A2"><f>B1*2</f></c><c r="B2"><f>A2+1</f></c></row>)"));
  // Three ways to arrive at one row. The ODS and the CSV simply have one. The workbook has a
  // second row, but its formulas have no saved results, so that row counts as blank and must not
  // turn the first into a header.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"one-row.ods", ods},
      {"one-row.csv", "Rent,1200"},
      {"formulas.xlsx", formulas},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    write_file(dir / c.name, c.bytes);
    const CommandOutput run = qv_convert(dir, c.name, "json");
    ASSERT_EQ(run.status, 0) << run.out;
    // The text searched for stops in the middle of the note, so the note's closing words can
    // change without breaking this test.
    EXPECT_NE(run.out.find(R"("note":"The table has a single row: it was kept as a record)"), std::string::npos)
        << run.out;
    // Without a header the keys are made up from the column's number, starting at 1. The amount is
    // a JSON number in all three cases, even from the CSV, where it was only text.
    EXPECT_EQ(read_file((dir / c.name).replace_extension("json")),
              "[\n  {\n    \"column_1\": \"Rent\",\n    \"column_2\": 1200\n  }\n]");
  }
}

// A table inside a table's cell has no sheet of its own: its text goes into the cell.
TEST(DocxTables, TablesNestedDeepKeepTheirText) {
  // Built from the inside out: each turn wraps what exists so far into the first cell of a new
  // table and puts the turn's number in the second. The outermost table therefore carries 199, and
  // "deep" lies 200 tables down.
  std::string nested = testing::para("deep");
  for (int depth = 0; depth < 200; ++depth) {
    // The empty paragraph after each table is needed because a table cell must end with a
    // paragraph, and this table becomes the content of the next one's cell.
    nested = "<w:tbl><w:tblPr/><w:tr><w:tc>" + nested + "</w:tc><w:tc>" + testing::para(std::to_string(depth)) +
             "</w:tc></w:tr></w:tbl><w:p/>";
  }
  const std::string docx = package({
      {"[Content_Types].xml", types("word/document.xml", "wordprocessingml.document")},
      {"_rels/.rels", rels({{"rId1", "officeDocument", "word/document.xml"}})},
      {"word/document.xml", testing::document_xml(nested)},
  });
  TestFolder dir;
  write_file(dir / "nested.docx", docx);
  // The document is converted to a workbook and that to CSV, so the cell's text can be compared as
  // plain bytes without unpacking the XLSX.
  const CommandOutput run = qv_convert(dir, "nested.docx", "xlsx");
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_EQ(qv_convert(dir, "nested.xlsx", "csv").status, 0);
  const std::string csv = read_file(dir / "nested.csv");
  // The outermost table's two cells; the first holds every table inside it, a line each.
  EXPECT_EQ(csv.substr(0, 11), "\"deep\t0\n1\n2") << csv.substr(0, 200);
  // The quote after 198 closes the first cell, so all 199 inner tables ended up in it; 199 follows
  // as a field of its own.
  EXPECT_EQ(csv.substr(csv.size() - 10), "\n198\",199\n") << csv.substr(csv.size() - 200);
}

}  // namespace
}  // namespace qv::convert::richdoc

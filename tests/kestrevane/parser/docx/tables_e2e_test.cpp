// A Word document with a merged table, a linked header and a page-numbered footer, through the built qv.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../render/test_support.h"
#include "converted_docx.h"
#include "docx_fixture.h"

namespace kestrevane::parser::docx {
namespace tables_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

// The helpers build WordprocessingML by plain string joining and escape nothing, so the text
// passed in has to be valid XML content already: a bare & or < would make the whole part
// unparsable.
std::string run(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string text_run(const std::string& text) { return run("<w:t xml:space=\"preserve\">" + text + "</w:t>"); }
// A complex field is spread over five runs: begin, instruction, separate, cached result, end. The
// cached text is what the document last displayed, so passing a wrong value there lets a test tell
// a freshly computed number from one merely copied through.
std::string field(const std::string& instruction, const std::string& cached) {
  return run("<w:fldChar w:fldCharType=\"begin\"/>") +
         run("<w:instrText xml:space=\"preserve\"> " + instruction + " </w:instrText>") +
         run("<w:fldChar w:fldCharType=\"separate\"/>") + text_run(cached) + run("<w:fldChar w:fldCharType=\"end\"/>");
}
// The properties go in as raw XML and default to an empty w:tcPr. The text always gets a
// paragraph, even when it is empty, because a table cell has to end with one.
std::string tc(const std::string& text, const std::string& tcpr = "") {
  return "<w:tc><w:tcPr>" + tcpr + "</w:tcPr>" + testing::para(text) + "</w:tc>";
}

// Passing the same number to -f and -l limits the output to one page, counted from 1. With
// -layout, cells that stand side by side come out on one text line, which the column check relies
// on. Error output is merged in, so a failed extraction shows up in the assertion messages.
std::string page_text(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  return rt::run_command("pdftotext -layout -f " + p + " -l " + p + " '" + pdf.string() + "' - 2>&1").out;
}

// Header and footer parts are XML documents of their own, so their root elements must declare the
// w and r prefixes again; nothing carries over from the main document.
constexpr const char* kNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The test works from the outside: it assembles the package parts in memory, zips them to disk,
// runs the converter as a separate process and judges the PDF by its extracted text.
TEST(DocxConvert, TablesHeadersAndPageNumbersReachThePdf) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  std::string borders = "<w:tblBorders>";
  // The table states its six border sides directly, without a style. Sizes are in eighths of a
  // point, so 4 gives rules of 0.5 pt.
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    borders += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\"/>";
  }
  borders += "</w:tblBorders>";
  // Three columns of 2880 twips (2 in) each. Row 1 spans two columns and starts a vertical merge
  // in the third, which row 2 continues. Row 3 opens with a continue cell although the cell above
  // it, Alpha, starts no merge. Row 4 asks for a span of 4000000000, beyond a signed 32-bit
  // integer and far beyond the grid, and its text must still print.
  const std::string table =
      "<w:tbl><w:tblPr>" + borders + "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2880\"/><w:gridCol w:w=\"2880\"/>"
      "<w:gridCol w:w=\"2880\"/></w:tblGrid>"
      "<w:tr>" + tc("Wide heading", "<w:gridSpan w:val=\"2\"/>") + tc("Merged", "<w:vMerge w:val=\"restart\"/>") +
      "</w:tr><w:tr>" + tc("Alpha") + tc("Beta") + tc("", "<w:vMerge/>") +
      "</w:tr><w:tr>" + tc("Orphan", "<w:vMerge/>") + tc("Gamma") + tc("Delta") +
      "</w:tr><w:tr>" + tc("Huge span", "<w:gridSpan w:val=\"4000000000\"/>") + "</w:tr></w:tbl>";
  // The explicit page break gives the document two pages, so the header and footer can be checked
  // for repetition and the page number for counting up. The ids rIdH and rIdF resolve through the
  // relationships added below.
  const std::string body =
      testing::para("Before the table") + table + "<w:p>" + run("<w:br w:type=\"page\"/>") +
      text_run("Second page") + "</w:p>" +
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"
      "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
      "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" "
      "w:footer=\"720\"/></w:sectPr>";
  testing::Parts parts = testing::word_package(body);
  const std::string rels = parts["word/_rels/document.xml.rels"];
  // The closing tag is cut off, the new relationships are appended and the tag is written again,
  // which keeps the entries the fixture already had. The link needs TargetMode External, since its
  // target is not a part of the package.
  parts["word/_rels/document.xml.rels"] =
      rels.substr(0, rels.rfind("</Relationships>")) +
      "<Relationship Id=\"rIdH\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
      "Target=\"header1.xml\"/>"
      "<Relationship Id=\"rIdF\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
      "Target=\"footer1.xml\"/>"
      "<Relationship Id=\"rIdL\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
      "Target=\"http://www.example.com\" TargetMode=\"External\"/></Relationships>";
  parts["word/header1.xml"] = std::string("<w:hdr ") + kNs + "><w:p><w:hyperlink r:id=\"rIdL\">" +
                              text_run("www.example.com") + "</w:hyperlink></w:p></w:hdr>";
  // Both fields cache 9, a number that is wrong for a document of two pages. A converter that
  // prints cached results would give "Page 9 of 9" instead of the computed numbers.
  parts["word/footer1.xml"] = std::string("<w:ftr ") + kNs + "><w:p>" + text_run("Page ") + field("PAGE", "9") +
                              text_run(" of ") + field("NUMPAGES", "9") + "</w:p></w:ftr>";

  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(parts));
  // The output is read back as x.pdf next to the input. Merging error output into the captured
  // text lets the exit code assertion print the converter's own message.
  const auto result = rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() +
                                      "' pdf 2>&1");
  // A fatal assertion, because without a successful conversion there is no PDF for the remaining
  // checks to read.
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "x.pdf";
  const std::string first = page_text(pdf, 1);
  const std::string second = page_text(pdf, 2);
  // The list covers the odd cells too: Orphan and Huge span must not vanish with their irregular
  // merges. "Page 1 of 2" also needs the total, which is known once the whole document has been
  // laid out.
  for (const char* expected : {"Wide heading", "Merged", "Alpha", "Beta", "Orphan", "Gamma", "Delta", "Huge span",
                               "www.example.com", "Page 1 of 2"}) {
    EXPECT_NE(first.find(expected), std::string::npos) << expected << "\n" << first;
  }
  // The orphan continue cell keeps its own column, left of Gamma and Delta.
  const std::size_t orphan_line = first.find("Orphan");
  // A missing word gives npos, the largest size_t, so the search result is checked before it is
  // used as a position.
  ASSERT_NE(orphan_line, std::string::npos);
  // Character offsets can stand for columns here because -layout puts the cells of a row on one
  // line from left to right.
  EXPECT_LT(orphan_line, first.find("Gamma"));
  // This looks for the cached 9 anywhere on the page, so no other text placed on page 1 may
  // contain that digit, or the check fails for the wrong reason.
  EXPECT_EQ(first.find('9'), std::string::npos) << first;
  EXPECT_NE(second.find("Page 2 of 2"), std::string::npos) << second;
  EXPECT_NE(second.find("www.example.com"), std::string::npos) << second;
}

std::string small_png() {
  // 1 x 1 grey pixel.
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x7E, 0x9B, 0x55, 0x00, 0x00, 0x00,
      0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81, 0x77, 0xCD, 0x72,
      0xB6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // The length is passed explicitly because the data contains zero bytes; building the string from
  // the pointer alone would stop at the first of them.
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

// Word's own table style, a header with a logo line above a table, and a footer whose page
// numbers are simple fields.
TEST(DocxConvert, StyledTablesHeaderTablesAndSimpleFieldFooters) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // TableGrid states borders and paragraph spacing but no cell margins. Those come from
  // TableNormal through basedOn: 108 twips, or 5.4 pt, on the left and right. Converting the
  // tables therefore takes both the named style and its parent.
  const std::string grid_style =
      "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
      "<w:tblPr><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
      "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:basedOn "
      "w:val=\"TableNormal\"/><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:tblPr>"
      "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:left w:val=\"single\" "
      "w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" "
      "w:color=\"auto\"/><w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:insideH "
      "w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:insideV w:val=\"single\" w:sz=\"4\" "
      "w:space=\"0\" w:color=\"auto\"/></w:tblBorders></w:tblPr></w:style>";
  // The same builder serves the body and the header. The two arguments fill the first column of
  // rows 1 and 2, so the second argument stands one row below the first, which the position checks
  // at the end use. The table has no borders of its own and names just the style.
  const auto table = [](const std::string& a, const std::string& b) {
    return "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLook "
           "w:val=\"04A0\" w:firstRow=\"1\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4508\"/>"
           "<w:gridCol w:w=\"4508\"/></w:tblGrid><w:tr>" + tc(a) + tc("Internal") + "</w:tr><w:tr>" + tc(b) +
           tc("Rev") + "</w:tr></w:tbl>";
  };
  const std::string body = testing::para("Quarterly report") + table("Apples", "Pears") + "<w:p>" +
                           run("<w:br w:type=\"page\"/>") + text_run("Second page") + "</w:p>" +
                           "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"
                           "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/><w:pgSz w:w=\"11906\" "
                           "w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
                           "w:left=\"1440\" w:header=\"708\" w:footer=\"708\"/></w:sectPr>";
  testing::Parts parts = testing::word_package(body);
  std::string& styles = parts["word/styles.xml"];
  // The reference edits the part in place. The styles go in before the closing tag, so they stay
  // inside the root element beside the fixture's own.
  styles.insert(styles.rfind("</w:styles>"), grid_style);
  const std::string rels = parts["word/_rels/document.xml.rels"];
  parts["word/_rels/document.xml.rels"] =
      rels.substr(0, rels.rfind("</Relationships>")) +
      "<Relationship Id=\"rIdH\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
      "Target=\"header1.xml\"/>"
      "<Relationship Id=\"rIdF\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
      "Target=\"footer1.xml\"/></Relationships>";
  // Relationship ids are local to the part that uses them. The picture is referenced from
  // header1.xml, so rIdP belongs in that part's own relationships file rather than the document's,
  // and its target is relative to the word folder.
  parts["word/_rels/header1.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdP\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/logo.png\"/></Relationships>";
  parts["word/media/logo.png"] = small_png();
  // Extents are in EMU, 12700 to the point, so the single pixel is stretched to 72 by 48 pt. The
  // header starts 708 twips (35.4 pt) down; with the logo it reaches at least 83.4 pt, past the 72
  // pt top margin, so the body has to move down to make room.
  const std::string logo =
      "<w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"609600\"/><wp:docPr id=\"1\" name=\"Logo\"/>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
      "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"logo.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
      "r:embed=\"rIdP\"/></pic:blipFill><pic:spPr/></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
  parts["word/header1.xml"] =
      std::string("<w:hdr ") + kNs +
      " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:p>" + logo + text_run(" Logo line") +
      "</w:p>" + table("Company", "Document") + "<w:p/></w:hdr>";
  // A simple field keeps its instruction in an attribute and its cached result as child runs,
  // unlike the five-run form. The stale 9 serves the same purpose as in the test above.
  parts["word/footer1.xml"] = std::string("<w:ftr ") + kNs + "><w:p>" + text_run("Page ") +
                              "<w:fldSimple w:instr=\" PAGE \">" + text_run("9") + "</w:fldSimple>" +
                              text_run(" of ") + "<w:fldSimple w:instr=\" NUMPAGES \">" + text_run("9") +
                              "</w:fldSimple></w:p></w:ftr>";

  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(parts));
  const auto result = rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() +
                                      "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "x.pdf";
  const std::string first = page_text(pdf, 1);
  const std::string second = page_text(pdf, 2);
  for (const char* expected : {"Logo line", "Company", "Document", "Apples", "Pears", "Page 1 of 2"}) {
    EXPECT_NE(first.find(expected), std::string::npos) << expected << "\n" << first;
  }
  EXPECT_EQ(first.find('9'), std::string::npos) << first;
  EXPECT_NE(second.find("Page 2 of 2"), std::string::npos) << second;
  EXPECT_NE(second.find("Company"), std::string::npos) << second;

  // The logo line, the header table and the body stand one below the other.
  const auto words = rt::pdf_words(rt::read_bytes(pdf));
  ASSERT_TRUE(words);
  // The lookup takes the first word whose text matches exactly, so multi-word phrases are searched
  // by one of their words. It returns a pointer into the word list, or null when nothing matches,
  // and the pointers are valid as long as that list lives.
  const auto find = [&](std::string_view text) -> const rt::Word* {
    for (const rt::Word& word : *words) {
      if (word.text == text) return &word;
    }
    return nullptr;
  };
  const rt::Word* logo_line = find("Logo");
  const rt::Word* company = find("Company");
  const rt::Word* document = find("Document");
  const rt::Word* report = find("Quarterly");
  ASSERT_TRUE(logo_line && company && document && report);
  // Comparing the bottom of one word with the top of the next demands a real gap between them;
  // comparing tops alone would let overlapping lines pass.
  EXPECT_LT(logo_line->y_max, company->y_min);
  EXPECT_LT(company->y_max, document->y_min);
  EXPECT_LT(document->y_max, report->y_min);
}


// A row of at least some height takes that height plus the rules it shares with its
// neighbours, whichever cell states them: a nil top under a drawn bottom still counts.
TEST(DocxConvert, RowsOfAtLeastAHeightTakeTheRoomOfTheirSharedRules) {
  if (!testing::tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // The top argument has three settings: null leaves out all cell borders, "nil" drops the top
  // rule but draws the other three, and any other value draws all four. A size of 24 eighths makes
  // each drawn rule 3 pt thick.
  const auto cell = [](const std::string& text, const char* top) {
    const std::string line = "w:val=\"single\" w:sz=\"24\" w:space=\"0\" w:color=\"auto\"/>";
    const std::string borders = top == nullptr ? std::string()
                                                : std::string("<w:tcBorders><w:top ") +
                                                      (std::string(top) == "nil" ? "w:val=\"nil\"/>" : line) +
                                                      "<w:left " + line + "<w:bottom " + line + "<w:right " + line +
                                                      "</w:tcBorders>";
    return "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/>" + borders + "</w:tcPr>" +
           testing::para(text, "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>") + "</w:tc>";
  };
  // The height carries no rule attribute, which in WordprocessingML means at least this height, so
  // content and borders may enlarge the row.
  const auto row = [](int twips, const std::string& cells) {
    return "<w:tr><w:trPr><w:trHeight w:val=\"" + std::to_string(twips) + "\"/></w:trPr>" + cells + "</w:tr>";
  };
  struct Case {
    const char* name;
    const char* outer;   // the top side of rows 1 and 3
    const char* first;   // row 2, first cell
    const char* second;  // row 2, second cell
    double pitch;        // from row 1's text to row 3's, pt
  };
  // The sums follow the rows downwards: 300 twips is 15 pt for row 1, 3 pt for the rule below it,
  // 575 twips is 28.75 pt for row 2, then 3 pt again, 49.75 pt in all. With nil tops the upper
  // rule is still there, because row 1 draws its bottom. Without borders 43.75 pt remain.
  const Case cases[] = {
      {"first cell nil", "single", "nil", "single", 15 + 3 + 28.75 + 3},
      {"every cell nil", "single", "nil", "nil", 15 + 3 + 28.75 + 3},
      {"no borders", nullptr, nullptr, nullptr, 15 + 28.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body =
        "<w:tbl><w:tblPr><w:tblW w:w=\"6000\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/></w:tblPr>"
        "<w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>" +
        row(300, cell("Alpha", c.outer) + cell("", c.outer)) + row(575, cell("Beta", c.first) + cell("", c.second)) +
        row(300, cell("Gamma", c.outer) + cell("", c.outer)) + "</w:tbl>" + testing::para("") +
        testing::kLetterSection;
    const testing::Converted converted(testing::word_package(body));
    const auto alpha = converted.find("Alpha");
    const auto gamma = converted.find("Gamma");
    ASSERT_TRUE(alpha && gamma);
    // Taking the distance between two texts of the same font cancels their offset inside the row.
    // The tolerance is a tenth of a rule's thickness, so one rule left out or counted twice fails.
    EXPECT_NEAR(gamma->y - alpha->y, c.pitch, 0.3);
  }
}

// Word sets a table's outer rules inside its room: the top rule below the paragraph above
// (or the margin), the bottom one above the paragraph after, and from compatibility mode 15
// on the left one right of the indent.
TEST(DocxConvert, TableOuterRulesStandInsideTheTablesRoom) {
  if (!testing::tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Placed {
    double x = 0, alpha = 0, after = 0;
  };
  // Each call converts a one-cell table followed by a paragraph and reports where the texts
  // landed. Paragraph spacing is zero, so any shift between two calls comes from the borders or
  // the mode.
  const auto place = [](const std::string& borders, const char* mode) {
    const std::string tight = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
    const std::string body =
        "<w:tbl><w:tblPr><w:tblW w:w=\"3000\" w:type=\"dxa\"/>" + borders +
        "</w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"3000\" "
        "w:type=\"dxa\"/></w:tcPr>" +
        testing::para("Alpha", tight) + "</w:tc></w:tr></w:tbl>" + testing::para("After", tight) +
        testing::kLetterSection;
    testing::Parts parts = testing::word_package(body);
    std::string& settings = parts["word/settings.xml"];
    const std::string stated = "w:val=\"15\"";
    // The compatibility mode is swapped by replacing text in the fixture's settings. Should the
    // expected value no longer be there, find gives npos and replace throws std::out_of_range, so
    // the test cannot quietly run with the wrong mode.
    settings.replace(settings.find(stated), stated.size(), std::string("w:val=\"") + mode + "\"");
    const testing::Converted converted(parts);
    const auto alpha = converted.find("Alpha");
    const auto after = converted.find("After");
    // A fatal assertion needs a function returning void, so the lambda records the failure and
    // falls back to zeros instead of reading an empty result.
    EXPECT_TRUE(alpha && after);
    return alpha && after ? Placed{alpha->x, alpha->y, after->y} : Placed{};
  };
  std::string ruled = "<w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right"}) {
    ruled += std::string("<w:") + side + " w:val=\"single\" w:sz=\"24\" w:space=\"0\" w:color=\"auto\"/>";
  }
  ruled += "</w:tblBorders>";
  struct Case {
    const char* mode;
    double shift;  // of the text to the right, by the 3 pt left rule
  };
  // In mode 15 the text moves right by half of the 3 pt left rule, 1.5 pt; in mode 14 it stays
  // where it was.
  for (const Case c : {Case{"15", 1.5}, Case{"14", 0.0}}) {
    SCOPED_TRACE(c.mode);
    // Both conversions use the same mode, so margins and font metrics cancel out and the
    // differences below measure the borders alone.
    const Placed plain = place("", c.mode);
    const Placed lined = place(ruled, c.mode);
    // 3 pt rules: the text stands below the whole top one, the next paragraph below both.
    EXPECT_NEAR(lined.alpha - plain.alpha, 3.0, 0.3);
    EXPECT_NEAR(lined.after - plain.after, 6.0, 0.3);
    EXPECT_NEAR(lined.x - plain.x, c.shift, 0.3);
  }
}

// Tables nested deeper than the engine can nest print their text rather than failing the
// conversion, and so does a word of accented letters too long for the PDF writer.
TEST(DocxConvert, DeeplyNestedTablesAndOverlongWordsPrintTheirText) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  std::string nested = testing::para("Innermost");
  // The nesting is built from the inside out: level 50 wraps the innermost text and level 1 ends
  // up outermost. The empty paragraph after each table is needed because a cell may not end with a
  // table.
  for (int level = 50; level >= 1; --level) {
    nested = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/>"
             "</w:tblGrid><w:tr><w:tc>" + testing::para("Level" + std::to_string(level)) + nested +
             "</w:tc></w:tr></w:tbl>" + testing::para("");
  }
  std::string accented;
  // Each letter takes two bytes in UTF-8, so this is one word of 80,000 bytes with no space at
  // which a line could break.
  for (int i = 0; i < 40'000; ++i) accented += "\xC3\xA9";
  const std::string body = testing::para("Before") + nested + testing::para(accented) + testing::para("After") +
                           testing::kLetterSection;
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(testing::word_package(body)));
  const auto result = rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() +
                                      "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const std::string text = rt::run_command("pdftotext '" + (dir.path() / "x.pdf").string() + "' - 2>&1").out;
  for (const char* expected : {"Before", "Level1", "Level12", "Level13", "Level50", "Innermost", "After"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // Four letters in a row are enough here, since the long word may be split over lines or text
  // pieces anywhere and its full length need not be found in one stretch.
  EXPECT_NE(text.find("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), std::string::npos);
}

// Word's cover pages bind a title or subtitle cell to the document's properties with a
// content control around the whole cell, and repeating sections wrap whole rows: the cells
// they hold print in their own columns.
TEST(DocxConvert, CellsAndRowsInContentControlsPrintInTheirColumns) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // The wrapper takes any content, so the same control can enclose a single cell inside a row or a
  // complete row inside the table.
  const auto control = [](const std::string& alias, const std::string& content) {
    return "<w:sdt><w:sdtPr><w:alias w:val=\"" + alias + "\"/><w:id w:val=\"13406923\"/><w:text/></w:sdtPr>"
           "<w:sdtEndPr/><w:sdtContent>" + content + "</w:sdtContent></w:sdt>";
  };
  // Four rows cover the ways a cell can be held: plain cells, a control around one cell, a control
  // around a row, and a customXml element around a row. A reader that looks for rows and cells
  // just as direct children would miss the last three.
  const std::string table =
      "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid>"
      "<w:gridCol w:w=\"4513\"/><w:gridCol w:w=\"4513\"/></w:tblGrid>"
      "<w:tr>" + tc("Title") + tc("Handbook") + "</w:tr>"
      "<w:tr><w:trPr><w:trHeight w:val=\"979\"/></w:trPr>" + tc("Subtitle") +
      control("Untertitel", tc("Filmdatenbank", "<w:tcW w:w=\"4513\" w:type=\"dxa\"/>")) + "</w:tr>" +
      control("Rows", "<w:tr>" + tc("Owner") + tc("Ada") + "</w:tr>") +
      "<w:customXml w:element=\"row\"><w:tr>" + tc("Editor") + tc("Grace") + "</w:tr></w:customXml></w:tbl>";
  const testing::Converted converted(testing::word_package(table + testing::para("After") + testing::kLetterSection));
  const std::pair<const char*, const char*> rows[] = {
      {"Title", "Handbook"}, {"Subtitle", "Filmdatenbank"}, {"Owner", "Ada"}, {"Editor", "Grace"}};
  double above = 0.0;
  for (const auto& [label, value] : rows) {
    SCOPED_TRACE(label);
    const auto left = converted.find(label);
    const auto right = converted.find(value);
    ASSERT_TRUE(left && right);
    // The three checks catch different mistakes: a wrapped cell moved to another row changes the
    // height, one put in the wrong column changes the distance, and rows out of order or on top of
    // each other break the downward sequence kept in above.
    EXPECT_NEAR(left->y, right->y, 1.0);
    // The second column starts 4513 twips (225.65 pt) right of the first.
    EXPECT_NEAR(right->x - left->x, 225.65, 2.0);
    EXPECT_GT(left->y, above);
    above = left->y;
  }
  const auto after = converted.find("After");
  ASSERT_TRUE(after);
  EXPECT_GT(after->y, above);
}


// A cell's paragraph stands on its lines as the same paragraph does in the body, whatever
// its line spacing: below single spacing Word takes the cut from above the text.
TEST(DocxConvert, CellTextSitsOnItsLinesAsInTheBody) {
  if (!testing::tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* font;
    const char* line;  // 240ths of a line
  };
  // The values are 0.9, 0.8, 1.1 and 1.0 of a line, covering both sides of single spacing and
  // single spacing itself, with two fonts whose metrics may differ.
  const Case cases[] = {{"Arial", "216"}, {"Carlito", "192"}, {"Arial", "264"}, {"Carlito", "240"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + c.line);
    // The size is in half-points, so 88 is 44 pt. At that size a tenth of a line is more than 4
    // pt, well clear of the 0.5 pt tolerance.
    const auto title = [&](const std::string& text) {
      return "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"" + std::string(c.line) +
             "\" w:lineRule=\"auto\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"" + c.font + "\" w:hAnsi=\"" +
             c.font + "\"/><w:sz w:val=\"88\"/></w:rPr><w:t>" + text + "</w:t></w:r></w:p>";
    };
    // The same paragraph is set at the top of page 1 in the body and at the top of page 2 in a
    // cell. The table has no borders or stated cell margins, so both texts should stand at the
    // same height on their pages.
    const std::string body =
        title("Alpha") + "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>" +
        "<w:tbl><w:tblPr><w:tblW w:w=\"6000\" w:type=\"dxa\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"6000\"/>"
        "</w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"6000\" w:type=\"dxa\"/></w:tcPr>" +
        title("Beta") + "</w:tc></w:tr></w:tbl>" + testing::para("") + testing::kLetterSection;
    const testing::Converted converted(testing::word_package(body));
    const auto alpha = converted.find("Alpha", 1);
    const auto beta = converted.find("Beta", 2);
    ASSERT_TRUE(alpha && beta);
    EXPECT_NEAR(beta->y, alpha->y, 0.5);
  }
}
// A paragraph's borders in a Word cell stand as on the page: the rule its space below the
// text, inside the cell's padding but for 1.44 pt, and both added to the row's height; two
// neighbours of the same borders share them, with no rule between.
TEST(DocxConvert, ParagraphBordersInACellTakeTheirRoomAndAreShared) {
  if (!testing::tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string tight = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  // 3 pt, so that its colour shows whole at 72 dpi.
  const std::string rule = "w:val=\"single\" w:sz=\"24\" w:space=\"4\" w:color=\"0000FF\"/>";
  // The arguments are raw paragraph properties placed ahead of the spacing. The order matters to
  // the schema, which wants borders first, then shading, then spacing.
  const auto convert = [&](const std::string& first, const std::string& second) {
    const std::string body =
        "<w:tbl><w:tblPr><w:tblW w:w=\"4000\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:left "
        "w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>"
        "<w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"4000\" "
        "w:type=\"dxa\"/></w:tcPr>" +
        testing::para("First", first + tight) + testing::para("Second", second + tight) +
        "</w:tc></w:tr></w:tbl>" + testing::para("After", tight) + testing::kLetterSection;
    return std::make_unique<testing::Converted>(testing::word_package(body));
  };
  const auto y = [](const testing::Converted& doc, const char* word) {
    const auto found = doc.find(word);
    EXPECT_TRUE(found) << word;
    return found ? found->y : 0.0;
  };
  // The version without borders is converted once and serves as the baseline for every case, so
  // line heights and padding drop out of the comparisons.
  const auto plain = convert("", "");
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    // The first number is the extra distance between First and Second, the second how far the
    // paragraph after the table moves down. Together they show whether a rule stands between the
    // two paragraphs or outside them.
    double gap_grows;  // pt, against the plain cell
    double after_moves;
  };
  const std::string bottom = "<w:pBdr><w:bottom " + rule + "</w:pBdr>";
  const std::string box = "<w:pBdr><w:top " + rule + "<w:bottom " + rule + "</w:pBdr>";
  const std::string shaded = bottom + "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"00FF00\"/>";
  const std::vector<Case> cases = {
      {"bottom rule of the first", bottom, "", 7.0, 7.0},
      // One top rule above both and one bottom rule below both: nothing between them.
      {"shared box", box, box, 0.0, 14.0},
      {"shaded with its rule", shaded, "", 7.0, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ruled = convert(c.first, c.second);
    EXPECT_NEAR(y(*ruled, "Second") - y(*ruled, "First"),
                y(*plain, "Second") - y(*plain, "First") + c.gap_grows, 0.3);
    EXPECT_NEAR(y(*ruled, "After") - y(*plain, "After"), c.after_moves, 0.3);
    // The box is used as left, top, right and bottom of the area in that colour on page 1. For the
    // shared box it encloses both blue rules, which leaves the left and right edges checked below
    // unchanged.
    const auto line = ruled->colour_box(1, {0, 0, 255});
    ASSERT_TRUE(line);
    const auto first = ruled->find("First");
    ASSERT_TRUE(first);
    // The text starts at the cell's 5.4 pt padding; the rule 1.44 pt before it.
    EXPECT_NEAR((*line)[0], first->x - 1.44, 1.5);
    // The cell is 4000 twips, or 200 pt, wide. Taking off 5.4 pt of padding on each side and
    // adding 1.44 pt back on each gives 192.08 pt, allowed to vary by 2.
    EXPECT_LT((*line)[2] - (*line)[0], 200 - 10.8 + 2.88 + 2);
    EXPECT_GT((*line)[2] - (*line)[0], 200 - 10.8 + 2.88 - 2);
    // Green appears in the shaded case alone, so the other cases end here.
    if (c.first != shaded) continue;
    // The shading fills the rule's space down to it, as wide as the rule.
    const auto shade = ruled->colour_box(1, {0, 255, 0});
    ASSERT_TRUE(shade);
    EXPECT_NEAR((*shade)[0], (*line)[0], 1.5);
    EXPECT_NEAR((*shade)[2], (*line)[2], 1.5);
    // The bottom edge names the last shaded row, so adding one gives the first row of the rule
    // when no gap lies between them.
    EXPECT_NEAR((*shade)[3] + 1, (*line)[1], 1.5);
    EXPECT_LT((*shade)[1], first->y);
  }
}
}  // namespace
}  // namespace tables_e2e_test
}  // namespace kestrevane::parser::docx

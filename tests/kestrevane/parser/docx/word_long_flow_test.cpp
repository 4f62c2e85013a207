// A long Word document laid out piece after piece prints the pages of one whole layout:
// paragraphs split over pages, lines kept with the next, a table whose header row repeats,
// lists, page breaks, a second section on another page size, numbered footers.
#include <gtest/gtest.h>

#include <string>

#include "docx_fixture.h"
#include "kestrevane/compile/long_flow.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "tests/kestrevane/render/test_support.h"
#include "tests/kestrevane/split_compare.h"

namespace kestrevane::parser::docx {
namespace word_long_flow_test {
namespace {

// Builds a long Word report in memory and checks that laying it out in pieces gives the same words
// as laying it out whole, and that only suitable documents are chosen for pieces. The text helpers
// feed the body, the body goes into a zipped package with its own footer, and the parser turns
// that into the model document both tests work on. Content depends only on paragraph and row
// numbers, so each build is identical and a difference comes from the layout route.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Takes words cyclically from the list, starting at three times the paragraph number. For
// paragraph 1 and count 3 the indices are 3, 4, 5, giving "amber quill harbour". As 3 and 8 share
// no factor, eight consecutive paragraphs start on eight different words. A count of zero gives an
// empty string.
std::string words(int paragraph, int count) {
  static const char* const kWords[] = {"river", "stone", "ledger", "amber", "quill", "harbour", "meadow", "signal"};
  std::string text;
  for (int k = 0; k < count; ++k) {
    if (k > 0) text += ' ';
    text += kWords[(paragraph * 3 + k) % 8];
  }
  return text;
}

// The row count includes the header, so 45 rows means one header and 44 numbered data rows.
std::string table(int rows) {
  std::string xml = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders><w:top w:val=\"single\" "
                    "w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"single\" w:sz=\"4\"/>"
                    "</w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"4500\"/><w:gridCol w:w=\"4500\"/></w:tblGrid>";
  for (int r = 0; r < rows; ++r) {
    xml += "<w:tr>";
    // Only the first row is marked as a header, which is what makes Word repeat it on each page
    // the table reaches.
    if (r == 0) xml += "<w:trPr><w:tblHeader/></w:trPr>";
    for (int c = 0; c < 2; ++c) {
      xml += "<w:tc><w:tcPr><w:tcW w:w=\"4500\" w:type=\"dxa\"/></w:tcPr>" +
             testing::para(r == 0 ? "Heading " + std::to_string(c) : "cell " + std::to_string(r) + " " + words(r, 3)) +
             "</w:tc>";
    }
    xml += "</w:tr>";
  }
  return xml + "</w:tbl>";
}

// The id must equal the footer relationship's Id in long_report; both sections use this one
// reference.
const std::string kFooterReference = "<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/>";

// Moduli place the features so that they sometimes meet: paragraph 20 is a list item of 260 words,
// and paragraph 56 is both a list item and kept with the next. With 150 paragraphs, the inner
// table follows paragraph 40, the page break 70 and the section end 75, so the first section holds
// both.
std::string body(int paragraphs, int leading_rows = 0) {
  std::string xml = leading_rows > 0 ? table(leading_rows) : "";
  for (int p = 0; p < paragraphs; ++p) {
    std::string ppr;
    // The properties are appended in the order the WordprocessingML schema prescribes: keepNext,
    // numPr, spacing.
    if (p % 17 == 5) ppr += "<w:keepNext/>";
    if (p % 9 == 2) ppr += "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    if (p % 25 == 3) ppr += "<w:spacing w:before=\"240\"/>";
    // Ordinary paragraphs run from 10 to 94 words; the 260-word ones give page ends long text to
    // split.
    const int length = p % 13 == 7 ? 260 : 10 + (p % 7) * 14;
    xml += testing::para(words(p, length), ppr);
    if (p == 40) xml += table(45);
    if (p == 70) xml += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    if (p == paragraphs / 2) {
      // The first section ends here: Letter, numbered from 5.
      xml += "<w:p><w:pPr><w:sectPr>" + kFooterReference +
             "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
             "w:left=\"1440\" w:header=\"708\" w:footer=\"708\"/><w:pgNumType w:start=\"5\"/></w:sectPr></w:pPr></w:p>";
    }
  }
  // The last section's properties stand directly in the body, not in a paragraph. They set A4 and
  // no starting number, so numbering runs on from the first section.
  return xml + "<w:sectPr>" + kFooterReference +
         "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1700\" w:right=\"1200\" w:bottom=\"1300\" "
         "w:left=\"1200\" w:header=\"708\" w:footer=\"708\"/></w:sectPr>";
}

testing::Parts long_report(int paragraphs, int leading_rows = 0) {
  testing::Parts parts = testing::word_package(body(paragraphs, leading_rows));
  // This assignment replaces the whole relationships part, so styles and numbering have to be
  // listed again beside the footer.
  parts["word/_rels/document.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/><Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" Target=\"numbering.xml\"/>"
      "<Relationship Id=\"rIdF1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
      "Target=\"footer1.xml\"/></Relationships>";
  parts["word/footer1.xml"] = std::string("<?xml version=\"1.0\"?><w:ftr xmlns:w=\"") + kW +
                              "\"><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Page "
                              "</w:t></w:r><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>"
                              "</w:ftr>";
  return parts;
}

model::Document parsed(const testing::Parts& parts) {
  auto result = DocxParser{}.parse(testing::zip_parts(parts), ConvertOptions{});
  // EXPECT is used because ASSERT cannot return from a function with a value; after a failed parse
  // the caller continues with an empty document.
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().display());
  return result.ok() ? std::move(result.value().document) : model::Document{};
}

// Pieces of a few pages each, so that a short document shows every seam.
compile::FlowPieceSettings small_pieces() {
  compile::FlowPieceSettings settings;
  settings.piece_weight = 4'000;
  settings.pages_per_export = 4;
  return settings;
}

TEST(WordFlowPieces, PagesStandAsInOneLayout) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  // The second document opens with a table longer than a piece.
  for (const int leading_rows : {0, 120}) {
    const model::Document document = parsed(long_report(150, leading_rows));
    const ConvertOptions options;
    const auto whole = kestrevane::testing::print_whole(document, options);
    const auto pieces = kestrevane::testing::print_in_flow_pieces(document, options, small_pieces());
    // Both results are dereferenced below, so a missing one must end the test here.
    ASSERT_TRUE(whole && pieces) << leading_rows;
    // A minimum length keeps the comparison from passing on a document with hardly any seams.
    EXPECT_GT(whole->pages, 12u);
    kestrevane::testing::expect_same_words(*whole, *pieces);
  }
}

// The plain case shows that the unchanged report qualifies, so each refusal comes from the one
// added paragraph. The last check gives that same report default settings and expects a refusal,
// so the settings matter as well as the content.
TEST(WordFlowPieces, OnlyDocumentsWhoseLayoutStaysWithinAPieceTakeThatRoute) {
  struct Case {
    const char* name;
    std::string extra;  // a paragraph added to the long report
    bool pieces;
  };
  const Case cases[] = {
      {"plain", "", true},
      {"heading", testing::para("Chapter", "<w:pStyle w:val=\"Heading1\"/>"), false},
      {"page count",
       "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> NUMPAGES </w:instrText></w:r><w:r>"
       "<w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>9</w:t></w:r><w:r><w:fldChar "
       "w:fldCharType=\"end\"/></w:r></w:p>",
       false},
      {"columns", "<w:p><w:pPr><w:sectPr><w:cols w:num=\"2\"/></w:sectPr></w:pPr></w:p>", false},
      {"continuous section", "<w:p><w:pPr><w:sectPr><w:type w:val=\"continuous\"/></w:sectPr></w:pPr></w:p>", false},
  };
  for (const Case& c : cases) {
    testing::Parts parts = long_report(150);
    const std::string marker = "<w:body>";
    // The extra paragraph becomes the body's first content. The marker must occur exactly as
    // written: if it were not found, npos plus its 8 characters would wrap to position 7, ahead of
    // the body.
    parts["word/document.xml"].insert(parts["word/document.xml"].find(marker) + marker.size(), c.extra);
    EXPECT_EQ(compile::lays_out_in_flow_pieces(parsed(parts), small_pieces()), c.pieces) << c.name;
  }
  // A short document lays out whole.
  EXPECT_FALSE(compile::lays_out_in_flow_pieces(parsed(long_report(150)), compile::FlowPieceSettings{})) << "short";
}

}  // namespace
}  // namespace word_long_flow_test
}  // namespace kestrevane::parser::docx

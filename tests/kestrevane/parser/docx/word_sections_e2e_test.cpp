// Word sections through qv: many of them convert, and each keeps its page size, header,
// footer and page numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "docx_fixture.h"

namespace kestrevane::parser::docx {
namespace word_sections_e2e_test {
namespace {

namespace rt = kestrevane::render::testing;

constexpr const char* kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kMainNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string page_size(bool landscape) {
  return landscape ? "<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>" : "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>";
}

constexpr const char* kMargins =
    "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" "
    "w:gutter=\"0\"/>";

// The top of the first word that reads `text`; a failure where none does.
double top_of(const std::vector<rt::Word>& words, const std::string& text) {
  const auto found = std::find_if(words.begin(), words.end(), [&](const rt::Word& w) { return w.text == text; });
  EXPECT_NE(found, words.end()) << text;
  return found == words.end() ? 0.0 : found->y_min;
}

// The PDF of a package, or none when qv or the poppler tools fail.
std::optional<std::vector<std::uint8_t>> convert(const testing::Parts& parts) {
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(parts));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf 2>&1");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  if (result.exit_code != 0) return std::nullopt;
  return rt::read_bytes(dir.path() / "x.pdf");
}

// pdfinfo's report of every page's size.
std::optional<std::string> page_sizes(const std::vector<std::uint8_t>& pdf) {
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.pdf", pdf);
  const auto result = rt::run_command("pdfinfo -f 1 -l 100000 '" + (dir.path() / "x.pdf").string() + "' 2>&1");
  if (result.exit_code != 0) return std::nullopt;
  return result.out;
}

// The text of one page.
std::string page_text(const std::vector<std::uint8_t>& pdf, int page) {
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.pdf", pdf);
  const std::string number = std::to_string(page);
  return rt::run_command("pdftotext -layout -f " + number + " -l " + number + " '" + (dir.path() / "x.pdf").string() +
                         "' - 2>&1")
      .out;
}

class WordSections : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rt::tool_available("pdftotext") || !rt::tool_available("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  }
};

// Each section used to hold all the later ones inside its page rule, so that the engine's
// depth grew with the section count until it failed.
TEST_F(WordSections, SixThousandSectionsGiveOnePageEach) {
  constexpr int kSections = 6'001;
  std::string body;
  body.reserve(kSections * 260);
  for (int i = 1; i < kSections; ++i) {
    body += "<w:p><w:pPr><w:sectPr>" + page_size(i % 2 == 0) + kMargins + "</w:sectPr></w:pPr><w:r><w:t>S" +
            std::to_string(i) + "</w:t></w:r></w:p>";
  }
  body += "<w:p><w:r><w:t>Last</w:t></w:r></w:p><w:sectPr>" + page_size(false) + kMargins + "</w:sectPr>";
  const auto pdf = convert(testing::word_package(body));
  ASSERT_TRUE(pdf);
  const auto info = rt::pdf_info(*pdf);
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("Pages:           6001\n"), std::string::npos) << *info;
  EXPECT_NE(page_text(*pdf, 6000).find("S6000"), std::string::npos);
  EXPECT_NE(page_text(*pdf, 6001).find("Last"), std::string::npos);
}

TEST_F(WordSections, EmptyParagraphAfterColumnsRunningOverAPageAddsNoPage) {
  // Two columns of exact 12 pt lines, 58 to a column: two full pages and 70 lines on the
  // third; a continuous section with only the document's last, empty paragraph follows.
  // Word balances the third page's columns and sets that paragraph under them.
  const std::string line = "<w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/></w:pPr>";
  const std::string section_end = std::string("<w:type w:val=\"continuous\"/>") + page_size(false) + kMargins;
  std::string body;
  for (int i = 0; i < 302; ++i) body += "<w:p>" + line + "<w:r><w:t>Line" + std::to_string(i) + "</w:t></w:r></w:p>";
  body += "<w:p><w:pPr><w:sectPr>" + section_end + "<w:cols w:num=\"2\" w:space=\"708\"/></w:sectPr></w:pPr></w:p>";
  body += "<w:p/><w:sectPr>" + section_end + "</w:sectPr>";
  const auto pdf = convert(testing::word_package(body));
  ASSERT_TRUE(pdf);
  const auto info = rt::pdf_info(*pdf);
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("Pages:           3\n"), std::string::npos) << *info;
  EXPECT_NE(page_text(*pdf, 3).find("Line301"), std::string::npos);
}

// A cover that ends in a page break before its section break: the next section starts on
// the page the break opened, not one later. An empty paragraph after the break keeps that
// page, and a continuous section goes on where the break left it.
TEST_F(WordSections, PageBreakBeforeASectionBreakOpensTheSectionsPage) {
  const std::string cover = "<w:p><w:r><w:t>Cover</w:t></w:r></w:p>";
  const std::string page_break = "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  const auto section_mark = [](const std::string& runs) {
    return "<w:p><w:pPr><w:sectPr>" + page_size(false) + kMargins + "</w:sectPr></w:pPr>" + runs + "</w:p>";
  };
  struct Case {
    const char* name;
    std::string cover;
    const char* contents_start;  // the type of the contents' section
    const char* pages;
    int contents_page;
  };
  const Case cases[] = {
      {"break, then an empty section mark", cover + page_break + section_mark(""), "", "2", 2},
      {"break in the section mark's own paragraph",
       cover + section_mark("<w:r><w:br w:type=\"page\"/></w:r><w:bookmarkStart w:id=\"0\" w:name=\"_Toc1\"/>"
                            "<w:bookmarkEnd w:id=\"0\"/>"),
       "", "2", 2},
      {"break at the end of the cover's text",
       "<w:p><w:r><w:t>Cover</w:t></w:r><w:r><w:br w:type=\"page\"/></w:r></w:p>" + section_mark(""), "", "2", 2},
      {"an odd page after the break", cover + page_break + section_mark(""), "<w:type w:val=\"oddPage\"/>", "3", 3},
      {"a continuous section after the break", cover + page_break + section_mark(""),
       "<w:type w:val=\"continuous\"/>", "2", 2},
      {"an empty paragraph after the break", cover + page_break + "<w:p/>" + section_mark(""), "", "3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pdf = convert(testing::word_package(c.cover + "<w:p><w:r><w:t>Contents</w:t></w:r></w:p><w:sectPr>" +
                                                   c.contents_start + page_size(false) + kMargins + "</w:sectPr>"));
    ASSERT_TRUE(pdf);
    const auto info = rt::pdf_info(*pdf);
    ASSERT_TRUE(info);
    EXPECT_NE(info->find(std::string("Pages:           ") + c.pages + "\n"), std::string::npos) << *info;
    EXPECT_NE(page_text(*pdf, c.contents_page).find("Contents"), std::string::npos);
  }
}

// Word ends a table of contents' section in the last paragraph of its content control,
// the one holding the field's end: the contents keep their own (landscape) page.
TEST_F(WordSections, SectionBreakClosingAContentsControlStartsTheNextPage) {
  const std::string entry =
      "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> TOC \\o "
      "\"1-3\" \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>"
      "Chapter one</w:t></w:r></w:p>";
  const std::string last = std::string("<w:p><w:pPr><w:sectPr>") + page_size(true) + kMargins +
                           "</w:sectPr></w:pPr><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
  const auto control = [](const std::string& content) {
    return "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Table of Contents\"/><w:docPartUnique/>"
           "</w:docPartObj></w:sdtPr><w:sdtContent>" + content + "</w:sdtContent></w:sdt>";
  };
  struct Case {
    const char* name;
    std::string contents;
  };
  const Case cases[] = {
      {"in the control", control("<w:p><w:r><w:t>Contents</w:t></w:r></w:p>" + entry + last)},
      {"in a control inside it", control("<w:p><w:r><w:t>Contents</w:t></w:r></w:p>" + control(entry + last))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pdf = convert(testing::word_package(c.contents + "<w:p><w:r><w:t>Body text</w:t></w:r></w:p><w:sectPr>" +
                                                   page_size(false) + kMargins + "</w:sectPr>"));
    ASSERT_TRUE(pdf);
    const auto sizes = page_sizes(*pdf);
    ASSERT_TRUE(sizes);
    EXPECT_NE(sizes->find("Pages:           2\n"), std::string::npos) << *sizes;
    EXPECT_NE(sizes->find("Page    1 size:  841.9 x 595.3"), std::string::npos) << *sizes;
    EXPECT_NE(sizes->find("Page    2 size:  595.3 x 841.9"), std::string::npos) << *sizes;
    EXPECT_NE(page_text(*pdf, 1).find("Chapter one"), std::string::npos);
    EXPECT_NE(page_text(*pdf, 2).find("Body text"), std::string::npos);
  }
}

// A4 with 8646 twips between the margins (82 pt to 514.3 pt): a lone column names its own
// width, and Word sets the lines that long, past the right margin when it is wider.
TEST_F(WordSections, LoneColumnSetsItsOwnLineLength) {
  struct Case {
    const char* name;
    const char* cols;
    double right;  // where the longest line may end, pt
  };
  const Case cases[] = {
      {"the text area's width", "<w:cols w:space=\"720\"/>", 82.0 + 432.3},
      {"wider than the text area", "<w:cols w:space=\"720\" w:equalWidth=\"0\"><w:col w:w=\"9406\"/></w:cols>",
       82.0 + 470.3},
  };
  std::string text;
  for (int i = 0; i < 40; ++i) text += "lorem ipsum dolor ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p><w:sectPr>" + page_size(false) +
                             "<w:pgMar w:top=\"1440\" w:right=\"1620\" w:bottom=\"1440\" w:left=\"1640\" "
                             "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>" + c.cols + "</w:sectPr>";
    const auto pdf = convert(testing::word_package(body));
    ASSERT_TRUE(pdf);
    const auto words = rt::pdf_words(*pdf);
    ASSERT_TRUE(words && !words->empty());
    double right = 0.0;
    for (const rt::Word& word : *words) right = std::max(right, word.x_max);
    EXPECT_LT(right, c.right + 0.5);
    EXPECT_GT(right, c.right - 25.0);  // a full line ends within a word of it
  }
}

// Balanced columns before a continuous section: the next section starts below the space
// the columns' last paragraph leaves after it (8 pt and its line's share of 1.08 lines).
TEST_F(WordSections, SpaceAfterBalancedColumnsStaysBeforeTheNextSection) {
  const auto section_end = [](int columns) {
    return std::string("<w:p><w:pPr><w:sectPr><w:type w:val=\"continuous\"/>") + page_size(false) + kMargins +
           "<w:cols w:num=\"" + std::to_string(columns) + "\" w:space=\"708\"/></w:sectPr></w:pPr></w:p>";
  };
  const std::string body = "<w:p><w:r><w:t>Before</w:t></w:r></w:p>" + section_end(1) +
                           "<w:p><w:r><w:t>Inside</w:t></w:r></w:p>" + section_end(2) +
                           "<w:p><w:r><w:t>After</w:t></w:r></w:p><w:sectPr><w:type w:val=\"continuous\"/>" +
                           page_size(false) + kMargins + "</w:sectPr>";
  const auto pdf = convert(testing::word_package(body));
  ASSERT_TRUE(pdf);
  const auto words = rt::pdf_words(*pdf);
  ASSERT_TRUE(words);
  const auto y = [&](const std::string& text) { return top_of(*words, text); };
  const double pitch = y("Inside") - y("Before");
  EXPECT_GT(pitch, 20.0);
  EXPECT_NEAR(y("After") - y("Inside"), pitch, 0.5);
}

// A section of columns that goes on down the page keeps its first paragraph's space before
// in its first column, not across the columns: the next one starts at the section's top.
TEST_F(WordSections, ContinuousColumnsKeepTheFirstParagraphsSpaceBefore) {
  const std::string tight = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  const std::string spaced = "<w:pPr><w:spacing w:before=\"240\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>";
  const std::string body =
      "<w:p><w:pPr>" + tight + "<w:sectPr>" + page_size(false) + kMargins +
      "<w:cols w:space=\"708\"/></w:sectPr></w:pPr><w:r><w:t>Heading</w:t></w:r></w:p>" + "<w:p>" + spaced +
      "<w:r><w:t>Left</w:t></w:r></w:p><w:p><w:pPr>" + tight + "</w:pPr>" +
      "<w:r><w:br w:type=\"column\"/></w:r><w:r><w:t>Right</w:t></w:r></w:p><w:sectPr><w:type "
      "w:val=\"continuous\"/>" +
      page_size(false) + kMargins + "<w:cols w:num=\"2\" w:space=\"708\"/></w:sectPr>";
  const auto pdf = convert(testing::word_package(body));
  ASSERT_TRUE(pdf);
  const auto words = rt::pdf_words(*pdf);
  ASSERT_TRUE(words);
  const auto y = [&](const std::string& text) { return top_of(*words, text); };
  // Calibri 11 pt single lines: 13.4 pt from the heading to the section's top.
  EXPECT_NEAR(y("Right") - y("Heading"), 13.4, 0.6);
  EXPECT_NEAR(y("Left") - y("Right"), 12.0, 0.3);
}

// A part of the package: a header or footer with one centred paragraph, its text
// followed by the page number when `page_field`.
void add_part(testing::Parts& parts, std::string& relationships, const std::string& name, bool header,
              const std::string& text, bool page_field) {
  const std::string tag = header ? "hdr" : "ftr";
  const std::string field =
      page_field ? "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGE "
                   "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
                   "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
                 : "";
  parts["word/" + name + ".xml"] = "<?xml version=\"1.0\"?><w:" + tag + " " + kMainNamespaces +
                                   "><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t xml:space=\"preserve\">" +
                                   text + " </w:t></w:r>" + field + "</w:p></w:" + tag + ">";
  relationships += std::string("<Relationship Id=\"") + name + "\" Type=\"" + kRelationships +
                   (header ? "header" : "footer") + "\" Target=\"" + name + ".xml\"/>";
}

std::string long_text(const std::string& word, int paragraphs) {
  std::string text;
  for (int p = 0; p < paragraphs; ++p) {
    std::string sentence;
    for (int w = 0; w < 90; ++w) sentence += word + " ";
    text += "<w:p><w:r><w:t>" + sentence + "</w:t></w:r></w:p>";
  }
  return text;
}

// Portrait, then a landscape section whose numbers restart at 4 in lower Roman and run on
// over three pages into a continuous section, then a portrait section that names no format
// numbered on from there in decimal, as Word does, with the first section's header.
TEST_F(WordSections, SectionsKeepTheirSizesHeadersAndNumbers) {
  const auto references = [](const char* header, const char* footer) {
    return std::string("<w:headerReference w:type=\"default\" r:id=\"") + header +
           "\"/><w:footerReference w:type=\"default\" r:id=\"" + footer + "\"/>";
  };
  const std::string body =
      "<w:p><w:r><w:t>First</w:t></w:r></w:p><w:p><w:pPr><w:sectPr>" + references("hA", "fA") + page_size(false) +
      kMargins + "</w:sectPr></w:pPr></w:p>" + long_text("second", 14) + "<w:p><w:pPr><w:sectPr>" +
      references("hB", "fB") + page_size(true) + kMargins +
      "<w:pgNumType w:fmt=\"lowerRoman\" w:start=\"4\"/></w:sectPr></w:pPr></w:p>"
      "<w:p><w:r><w:t>Continuing</w:t></w:r></w:p><w:p><w:pPr><w:sectPr>" +
      references("hB", "fB") + "<w:type w:val=\"continuous\"/>" + page_size(true) + kMargins +
      "</w:sectPr></w:pPr></w:p><w:p><w:r><w:t>Third</w:t></w:r></w:p><w:sectPr>" + references("hA", "fA") +
      page_size(false) + kMargins + "</w:sectPr>";
  testing::Parts parts = testing::word_package(body);
  std::string relationships;
  add_part(parts, relationships, "hA", true, "Alpha heading", false);
  add_part(parts, relationships, "fA", false, "Alpha page", true);
  add_part(parts, relationships, "hB", true, "Beta heading", false);
  add_part(parts, relationships, "fB", false, "Beta page", true);
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.insert(rels.rfind("</Relationships>"), relationships);

  const auto pdf = convert(parts);
  ASSERT_TRUE(pdf);
  const auto sizes = page_sizes(*pdf);
  ASSERT_TRUE(sizes);
  struct Page {
    const char* size;
    const char* header;
    const char* footer;
    const char* body;
  };
  const Page pages[] = {
      {"Page    1 size:  595.3 x 841.9", "Alpha heading", "Alpha page 1", "First"},
      {"Page    2 size:  841.9 x 595.3", "Beta heading", "Beta page iv", "second"},
      {"Page    3 size:  841.9 x 595.3", "Beta heading", "Beta page v", "second"},
      {"Page    4 size:  841.9 x 595.3", "Beta heading", "Beta page vi", "Continuing"},
      {"Page    5 size:  595.3 x 841.9", "Alpha heading", "Alpha page 7", "Third"},
  };
  EXPECT_NE(sizes->find("Pages:           5\n"), std::string::npos) << *sizes;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_NE(sizes->find(pages[i].size), std::string::npos) << *sizes;
    const std::string text = page_text(*pdf, i + 1);
    for (const char* piece : {pages[i].header, pages[i].footer, pages[i].body}) {
      EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    }
  }
}

}  // namespace
}  // namespace word_sections_e2e_test
}  // namespace kestrevane::parser::docx

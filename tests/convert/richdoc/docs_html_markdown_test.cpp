// Word to HTML and Markdown: block structure, inline markup and escaping.
#include <gtest/gtest.h>

#include "convert/converters.h"
#include "convert/richdoc/docs/rich_html.h"
#include "convert/richdoc/docs/rich_markdown.h"
#include "docs_fixtures.h"

namespace qv::convert::richdoc {
namespace {

using testing::docx_package;
using testing::list_para;
using testing::para;
using testing::prepare;
using testing::read_file;
using testing::TestFolder;

// Checks how Word content comes out as HTML and as Markdown. Some tests build a package and run
// both file converters on it; others hand blocks or runs straight to the renderers, which allows
// shapes such as a list that starts at a deep level. Expected strings are compared in full, blank
// lines included, because in Markdown these decide where a block ends.
struct Outputs {
  std::string html;
  std::string markdown;
};

Outputs convert_both(const std::string& body, const std::string& name = "doc.docx") {
  TestFolder folder;
  const auto c = prepare(folder, name, docx_package(body));
  base::Result<void> html = docx_to_html(c.source, c.staging);
  EXPECT_TRUE(html.ok()) << (html.ok() ? "" : html.error());
  // Both conversions write to the same staging file, so the HTML has to be read before the
  // Markdown conversion replaces it.
  Outputs out{read_file(c.staging), {}};
  base::Result<void> md = docx_to_markdown(c.source, c.staging);
  EXPECT_TRUE(md.ok()) << (md.ok() ? "" : md.error());
  out.markdown = read_file(c.staging);
  return out;
}

std::string html_body(const std::string& page) {
  // The 7 is the length of "<body>\n", so the result starts at the first block. The page must
  // contain that marker.
  const auto begin = page.find("<body>\n") + 7;
  return page.substr(begin, page.find("</body>") - begin);
}

std::string md(const std::vector<RichRun>& runs, bool cell = false) { return richdoc_to_markdown(runs, cell); }

TEST(DocsHtmlMarkdown, Heading2) {
  const Outputs out = convert_both(para("Intro", "<w:pStyle w:val=\"Heading2\"/>"));
  EXPECT_EQ(out.markdown, "## Intro\n\n");
  EXPECT_EQ(html_body(out.html), "<h2>Intro</h2>\n");
}

TEST(DocsHtmlMarkdown, NestedLists) {
  // Level 1 under level 0 indents Markdown by two spaces. In HTML the inner list stands beside the
  // items, not inside the one before it, and closes before "c" follows.
  const Outputs out =
      convert_both(para("p") + list_para("a", 0) + list_para("b", 1) + list_para("c", 0) + para("end"));
  EXPECT_EQ(out.markdown, "p\n\n- a\n  - b\n- c\n\nend\n\n");
  EXPECT_EQ(html_body(out.html),
            "<p>p</p>\n<ul>\n<li>a</li>\n<ul>\n<li>b</li>\n</ul>\n<li>c</li>\n</ul>\n<p>end</p>\n");
}

TEST(DocsHtmlMarkdown, ListStartingDeepAndEmptyBlocks) {
  // The members are runs, heading level and list level. A first item at level 2 opens three lists
  // in HTML and gets four spaces in Markdown. The empty heading and empty item stay in HTML, the
  // paragraph holding only a space goes from both outputs, and Markdown drops all three.
  const std::vector<RichBlock> blocks = {
      RichParagraph{{{"x"}}, std::nullopt, 2}, RichParagraph{{}, 1, std::nullopt},
      RichParagraph{{{" "}}, std::nullopt, std::nullopt}, RichParagraph{{}, std::nullopt, 0}};
  EXPECT_EQ(html_body(richdoc_to_html(blocks, "t")),
            "<ul>\n<ul>\n<ul>\n<li>x</li>\n</ul>\n</ul>\n</ul>\n<h1></h1>\n<ul>\n<li></li>\n</ul>\n");
  EXPECT_EQ(richdoc_markdown_document(blocks), "    - x\n");
}

TEST(DocsHtmlMarkdown, InlineMarkdown) {
  // The flags after the text are bold, italic and underline. Spaces at the edges of a bold run
  // move outside the markers, since "** x **" would not read as bold, and a run of spaces alone
  // gets no markers. Underline is written only when the run is not italic too.
  const std::vector<std::pair<std::vector<RichRun>, std::string>> cases = {
      {{{"a*b_c[1]"}}, "a\\*b\\_c\\[1\\]"},
      {{{" x ", true}}, " **x** "},
      {{{"x", true, true}}, "***x***"},
      {{{"x", false, false, true}}, "<u>x</u>"},
      {{{"x", false, true, true}}, "*x*"},
      {{{"a\tb\nc"}}, "a    b  \nc"},
      {{{"<b>&amp;"}}, "\\<b>&amp;"},
      {{{"   ", true}}, "   "},
  };
  for (const auto& [runs, expected] : cases) EXPECT_EQ(md(runs), expected) << runs[0].text;
  // In a table cell a pipe would end the cell and a line break would end the row, so the first is
  // escaped and the second becomes <br>.
  EXPECT_EQ(md({{"a|b\nc"}}, true), "a\\|b<br>c");
}

// Document text that would open a block of its own stays text.
TEST(DocsHtmlMarkdown, MarkdownLineStartsEscaped) {
  // Only a marker at the start of a line is escaped. For "12. numbered" the backslash goes before
  // the dot, which is what makes it a list; the same signs in the middle of a line stay as they
  // are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"# not a heading", "\\# not a heading\n\n"},
      {"- not a list", "\\- not a list\n\n"},
      {"+ plus", "\\+ plus\n\n"},
      {"> quote", "\\> quote\n\n"},
      {"12. numbered", "12\\. numbered\n\n"},
      {"3) numbered", "3\\) numbered\n\n"},
      {"a # b - c 1. d", "a # b - c 1. d\n\n"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(richdoc_markdown_document({RichParagraph{{{text}}}}), expected) << text;
  }
  // A line break inside a paragraph starts a new line, so the check applies again there. "==="
  // would otherwise turn the line above into a heading.
  EXPECT_EQ(richdoc_markdown_document({RichParagraph{{{"line\n# two\n==="}}}}), "line  \n\\# two  \n\\===\n\n");
  // Text after a list marker can open a block as well, so it is escaped too.
  EXPECT_EQ(richdoc_markdown_document({RichParagraph{{{"# x"}}, std::nullopt, 0}}), "- \\# x\n");
}

TEST(DocsHtmlMarkdown, InlineHtmlEscapesEverything) {
  // Tags nest in a fixed order, strong outside em outside u. Quotes are escaped along with the
  // angle brackets, and a tab becomes an em space because HTML would fold it.
  const std::vector<RichRun> runs = {{"<a href=\"x\">&\n\t", true, true, true}};
  EXPECT_EQ(richdoc_inline_html(runs),
            "<strong><em><u>&lt;a href=&quot;x&quot;&gt;&amp;<br>&emsp;</u></em></strong>");
}

TEST(DocsHtmlMarkdown, Tables) {
  // The first table has rows of two and three cells. Markdown pads the short one to three and uses
  // the first row as the header; HTML keeps the rows uneven and makes no header cells.
  const std::vector<RichBlock> blocks = {
      RichParagraph{{{"item"}}, std::nullopt, 0},
      RichTable{{{{{"a|b"}}, {{"x\ny"}}}, {{{"1"}}, {{"2"}}, {{"3"}}}}},
      RichParagraph{{{"H"}}, 1, std::nullopt},
      RichTable{{{{{"only"}}}}},
  };
  EXPECT_EQ(richdoc_markdown_document(blocks),
            "- item\n\n| a\\|b | x<br>y |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n\n# H\n\n| only |\n| --- |\n\n");
  EXPECT_EQ(html_body(richdoc_to_html(blocks, "t")),
            "<ul>\n<li>item</li>\n</ul>\n<table>\n<tr><td>a|b</td><td>x<br>y</td></tr>\n"
            "<tr><td>1</td><td>2</td><td>3</td></tr>\n</table>\n<h1>H</h1>\n<table>\n<tr><td>only</td></tr>\n</table>\n");
}

TEST(DocsHtmlMarkdown, PageHeadAndTitle) {
  // Only the last extension is cut from the file name for the title, so "Report.final" keeps its
  // dot, and the rest is escaped as HTML.
  const Outputs out = convert_both(para("x"), "Report.final & \"co\".docx");
  EXPECT_EQ(out.html,
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>Report.final &amp; &quot;co&quot;</title>\n"
            "<style>body{max-width:46rem;margin:2rem auto;font-family:Georgia,serif;line-height:1.6;padding:0 1rem}"
            "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:4px 10px}</style>\n"
            "</head>\n<body>\n<p>x</p>\n</body>\n</html>\n");
}

TEST(DocsHtmlMarkdown, DocumentWithoutTextIsRefused) {
  TestFolder folder;
  // An empty paragraph, one of spaces and a table with one empty cell all count as no text, even
  // though the document has blocks.
  const auto c = prepare(folder, "empty.docx", docx_package(para("") + para("  ") + testing::table({{""}})));
  for (auto* convert : {&docx_to_html, &docx_to_markdown}) {
    base::Result<void> result = (*convert)(c.source, c.staging);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "No text found in this Word document. Nothing was saved.");
    EXPECT_EQ(read_file(c.staging), "");
  }
}

}  // namespace
}  // namespace qv::convert::richdoc

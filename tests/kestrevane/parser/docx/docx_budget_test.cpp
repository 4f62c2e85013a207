// A Word body past one of the document's counts is refused before any of it is built.
#include "kestrevane/parser/docx/package/docx_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"

namespace kestrevane::parser::docx {
namespace {

// Reserves the full length first, as the bodies here run to hundreds of thousands of copies.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::string run_of(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }

TEST(DocxBudget, EachCountPastItsBoundRefusesTheBody) {
  struct Case {
    const char* name;
    std::string body;
    const char* says;
  };
  // Each body stays under the other bounds so that the named one trips. For runs, 26 paragraphs of
  // 40,000 make 1,040,000 while each paragraph is under 50,000; for tabs, 41 * 5,000 = 205,000
  // with each paragraph under 10,000; for cells, 50,001 * 20 = 1,000,020 in only 50,001 rows. The
  // long paragraphs hold 150,000 runs and 450,000 characters in all, within the plain run and
  // character bounds, so only the rule that weighs length against runs can refuse them.
  const Case cases[] = {
      {"paragraphs", repeat("<w:p/>", 300'001), "Document has more than 300000 paragraphs"},
      {"runs in a paragraph", "<w:p>" + repeat("<w:r/>", 50'001) + "</w:p>", "A paragraph has more than 50000 runs"},
      {"runs", repeat("<w:p>" + repeat("<w:r/>", 40'000) + "</w:p>", 26), "Document has more than 1000000 runs"},
      {"long paragraphs of short runs",
       repeat("<w:p>" + repeat(run_of("<w:t>ab </w:t>"), 50'000) + "</w:p>", 3),
       "Document has long paragraphs split into too many runs"},
      {"characters in a paragraph", "<w:p>" + run_of("<w:t>" + std::string(1'000'001, '#') + "</w:t>") + "</w:p>",
       "A paragraph has more than 1000000 characters"},
      {"tabs in a paragraph", "<w:p>" + run_of(repeat("<w:tab/>", 10'001)) + "</w:p>",
       "A paragraph has more than 10000 tabs"},
      {"tabs", repeat("<w:p>" + run_of(repeat("<w:tab/>", 5'000)) + "</w:p>", 41), "Document has more than 200000 tabs"},
      {"breaks in a paragraph", "<w:p>" + run_of(repeat("<w:br/>", 10'001)) + "</w:p>",
       "A paragraph has more than 10000 breaks"},
      {"table rows", "<w:tbl>" + repeat("<w:tr><w:tc><w:p/></w:tc></w:tr>", 100'001) + "</w:tbl>",
       "Document has more than 100000 table rows"},
      {"table cells", "<w:tbl>" + repeat("<w:tr>" + repeat("<w:tc/>", 20) + "</w:tr>", 50'001) + "</w:tbl>",
       "Document has more than 1000000 table cells"},
      {"sections", repeat("<w:p><w:pPr><w:sectPr/></w:pPr></w:p>", 10'001), "Document has more than 10000 sections"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New counts for each case, so nothing counted for one body can tip the next over a bound.
    DocxCounts counts;
    const std::optional<std::string> over = count_docx_part(testing::document_xml(c.body), counts);
    ASSERT_TRUE(over);
    // Only the two ends of the message are compared, which leaves room for detail between them.
    EXPECT_TRUE(over->starts_with(c.says)) << *over;
    EXPECT_TRUE(over->ends_with(", exceeding the safety limit.")) << *over;
  }
}

// Tab stops share the name of a tab but cost nothing: a style of many stops on many
// paragraphs is no hostile file.
TEST(DocxBudget, TabStopsAndOrdinaryBodiesPass) {
  // Counted as tabs, the stops would come to 64 * 5,000 = 320,000, well past the document's
  // 200,000. Only the one tab inside each run may count.
  const std::string stops = "<w:pPr><w:tabs>" + repeat("<w:tab w:val=\"left\" w:pos=\"720\"/>", 64) + "</w:tabs></w:pPr>";
  DocxCounts counts;
  EXPECT_FALSE(count_docx_part(testing::document_xml(repeat("<w:p>" + stops + run_of("<w:tab/><w:t>x</w:t>") + "</w:p>",
                                                            5'000)),
                               counts));
  EXPECT_EQ(counts.paragraphs, 5'000u);
  EXPECT_EQ(counts.tabs, 5'000u);
  // One for the x of each paragraph: the tab beside it is no character.
  EXPECT_EQ(counts.characters, 5'000u);
  // The most runs a paragraph may hold, each of a few letters.
  EXPECT_FALSE(count_docx_part(testing::document_xml("<w:p>" + repeat(run_of("<w:t>ab </w:t>"), 50'000) + "</w:p>"),
                               counts));
}

// A story part: a header, footer, notes or comments root around `children`.
std::string story(const char* root, const std::string& children) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:") + root +
         " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" + children + "</w:" + root + ">";
}

// The id is fixed, so a part built here should hold a single note or comment.
std::string note(const char* kind, const std::string& children) {
  return std::string("<w:") + kind + " w:id=\"1\">" + children + "</w:" + kind + ">";
}

// The body with a header and a footer part Word would reference from its section.
testing::Parts word_package_with_stories(const std::string& body, const testing::Parts& stories) {
  // Both relationships are added whether or not the stories hold their parts, so a target may be
  // absent from the package; the ordinary case below has no footer and must still parse. One
  // target is relative to the word folder and the other is absolute, so both forms are resolved.
  // Notes and comments get no relationship here.
  testing::Parts parts = testing::word_package(body);
  std::string& rels = parts["word/_rels/document.xml.rels"];
  // Goes in before the closing tag, after the relationships the package already has.
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdH\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "header\" Target=\"header1.xml\"/><Relationship Id=\"rIdF\" Type=\"http://schemas.openxmlformats.org/"
              "officeDocument/2006/relationships/footer\" Target=\"/word/footer1.xml\"/>");
  for (const auto& [path, text] : stories) parts[path] = text;
  return parts;
}

// Headers, footers, notes and comments draw on the document's budgets and are refused
// for text that does not decode, as the body is; before, they were built whatever they held.
TEST(DocxBudget, StoriesBesideTheBodyAreHeldToTheBodysRules) {
  struct Case {
    const char* name;
    std::string body;
    testing::Parts stories;
    const char* says;
  };
  // Fits the bound of 300,000 alone, but body and endnotes together make 300,002.
  const std::string half_of_the_paragraphs = repeat("<w:p/>", 150'001);
  // The first four fail on decoding: XML allows no reference to NUL and predefines no nbsp, C3
  // opens a two-byte sequence that the next markup breaks off, and FF never occurs in UTF-8, here
  // inside a tag rather than in text. The others fail on counts. The header's 10,000 tabs and the
  // footer's 20 * 10,000 each stay within the bounds, and only their sum of 210,000 passes
  // 200,000, so the counts must carry over from part to part.
  const Case cases[] = {
      {"a character reference to NUL in a header", testing::para("body"),
       {{"word/header1.xml", story("hdr", testing::para("a &#0; b"))}},
       "Failed to parse DOCX (kestrevane-docx): word/header1.xml: unresolvable entity reference in text at byte"},
      {"an undefined entity in a footer", testing::para("body"),
       {{"word/footer1.xml", story("ftr", testing::para("&nbsp;"))}},
       "Failed to parse DOCX (kestrevane-docx): word/footer1.xml: unresolvable entity reference in text"},
      {"invalid UTF-8 in a footnote", testing::para("body"),
       {{"word/footnotes.xml", story("footnotes", note("footnote", testing::para("caf\xC3")))}},
       "Failed to parse DOCX (kestrevane-docx): word/footnotes.xml: invalid UTF-8 in text at byte"},
      {"invalid UTF-8 in a comment's markup", testing::para("body"),
       {{"word/comments.xml", story("comments", "<w:comment\xFF/>")}},
       "Failed to parse DOCX (kestrevane-docx): word/comments.xml: invalid UTF-8"},
      {"paragraphs of body and endnotes together", half_of_the_paragraphs,
       {{"word/endnotes.xml", story("endnotes", note("endnote", half_of_the_paragraphs))}},
       "Document has more than 300000 paragraphs, exceeding the safety limit."},
      {"tabs of a header and a footer together", testing::para("body"),
       {{"word/header1.xml", story("hdr", "<w:p><w:r>" + repeat("<w:tab/>", 10'000) + "</w:r></w:p>")},
        {"word/footer1.xml", story("ftr", repeat("<w:p><w:r>" + repeat("<w:tab/>", 10'000) + "</w:r></w:p>", 20))}},
       "Document has more than 200000 tabs, exceeding the safety limit."},
      {"runs of one comment paragraph", testing::para("body"),
       {{"word/comments.xml", story("comments", note("comment", "<w:p>" + repeat("<w:r/>", 50'001) + "</w:p>"))}},
       "A paragraph has more than 50000 runs, exceeding the safety limit."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_docx(testing::zip_parts(word_package_with_stories(c.body, c.stories)));
    ASSERT_FALSE(parsed);
    // A prefix is enough: for bad text the detail goes on with a byte position, which the test
    // leaves open.
    EXPECT_TRUE(parsed.error().detail().starts_with(c.says)) << parsed.error().detail();
  }
}

TEST(DocxBudget, OrdinaryStoriesPass) {
  // The counterpart of the refused references: amp is predefined in XML and 263A is a valid
  // character, so both resolve.
  const std::string header = story("hdr", testing::para("Page &amp; title &#x263A;"));
  const std::string notes = story("footnotes", note("footnote", testing::para("A note")));
  const auto parsed = parse_docx(testing::zip_parts(word_package_with_stories(
      testing::para("body"), {{"word/header1.xml", header}, {"word/footnotes.xml", notes}})));
  // The streamed text is evaluated only when the check fails, so error() is never asked of a
  // successful result.
  EXPECT_TRUE(parsed) << parsed.error().detail();
}

// A paragraph that places chart part `n`.
std::string chart_paragraph(int n) {
  // The id must match the one word_package_with_charts gives the relationship of chart n; that
  // pair is what ties the paragraph to its part.
  return "<w:p><w:r><w:drawing><wp:inline><a:graphic><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"rIdC" +
         std::to_string(n) + "\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// A Word package of `body` with one chart part per plot group, chart n holding `plots[n - 1]`.
testing::Parts word_package_with_charts(const std::string& body, const std::vector<std::string>& plots) {
  testing::Parts parts = testing::word_package(body);
  std::string& rels = parts["word/_rels/document.xml.rels"];
  for (std::size_t i = 0; i < plots.size(); ++i) {
    // Charts are numbered from 1, in the relationship id and in the part's name alike.
    const std::string n = std::to_string(i + 1);
    rels.insert(rels.rfind("</Relationships>"),
                "<Relationship Id=\"rIdC" + n +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\" "
                    "Target=\"charts/chart" + n + ".xml\"/>");
    parts["word/charts/chart" + n + ".xml"] =
        "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea>" +
        plots[i] + "</c:plotArea></c:chart></c:chartSpace>";
  }
  return parts;
}

// A series of `points` literal values (all `value`); no points gives a series of none.
std::string literal_series(int points, int value = 1) {
  // The values are literals inside the chart, so no embedded workbook is needed. The declared
  // count agrees with the points that follow, whose indexes start at 0.
  std::string values = "<c:ptCount val=\"" + std::to_string(points) + "\"/>";
  for (int i = 0; i < points; ++i) {
    values += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string(value) + "</c:v></c:pt>";
  }
  return "<c:ser><c:val><c:numLit>" + values + "</c:numLit></c:val></c:ser>";
}

std::string plot(const char* kind, const std::string& series) {
  return std::string("<c:") + kind + ">" + series + "</c:" + kind + ">";
}

// A Word chart of a kind printed as a table of its values is a table on the page: its rows
// and cells draw on the document's budget, so a chart of a few hundred thousand points is
// refused rather than laid out over thousands of pages.
TEST(DocxBudget, ChartsPrintedAsTablesCountAsTableRowsAndCells) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> plots;
    const char* says;  // nullptr: converted
  };
  // Each series adds a column to the printed table though it has no values, which makes a table
  // very wide without making it long.
  const std::string empty_series = repeat(literal_series(0), 10'000);
  // Points become rows and series become columns. A chart of 100,000 points is refused and one of
  // 99,000 passes, so the table has at least one row beyond its points; likewise 1,000 body rows
  // and 99,000 points only fail together. Two charts of 60,000 add up to 120,000. The wide chart
  // has few rows, but 100 points across 10,001 series make 1,000,100 cells. A pie whose values are
  // all zero is counted as a table too, while column and scatter charts are drawn and cost no rows
  // even at 200,000 points.
  const Case cases[] = {
      {"a bubble chart of 100,000 points", chart_paragraph(1), {plot("bubbleChart", literal_series(100'000))},
       "Document has more than 100000 table rows, exceeding the safety limit."},
      {"a pie of 100,000 empty slices", chart_paragraph(1), {plot("pieChart", literal_series(100'000, 0))},
       "Document has more than 100000 table rows, exceeding the safety limit."},
      {"two bubble charts of 60,000 points", chart_paragraph(1) + chart_paragraph(2),
       {plot("bubbleChart", literal_series(60'000)), plot("bubbleChart", literal_series(60'000))},
       "Document has more than 100000 table rows, exceeding the safety limit."},
      {"a body table and a bubble chart", "<w:tbl>" + repeat("<w:tr/>", 1'000) + "</w:tbl>" + chart_paragraph(1),
       {plot("bubbleChart", literal_series(99'000))},
       "Document has more than 100000 table rows, exceeding the safety limit."},
      {"a bubble chart of 10,000 columns", chart_paragraph(1),
       {plot("bubbleChart", literal_series(100) + empty_series)},
       "Document has more than 1000000 table cells, exceeding the safety limit."},
      {"a drawn column chart of 200,000 points", chart_paragraph(1), {plot("barChart", literal_series(200'000))},
       nullptr},
      {"a bubble chart of 99,000 points", chart_paragraph(1), {plot("bubbleChart", literal_series(99'000))},
       nullptr},
      {"a drawn scatter chart of 200,000 points", chart_paragraph(1), {plot("scatterChart", literal_series(200'000))},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_docx(testing::zip_parts(word_package_with_charts(c.body, c.plots)));
    // A case without a message must convert; the loop moves on, as there is no error to read.
    if (!c.says) {
      EXPECT_TRUE(parsed) << parsed.error().detail();
      continue;
    }
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().detail(), c.says);
  }
}

// Follows the refusal through the whole parser: the message arrives as the entire detail, without
// the prefix that decoding failures carry.
TEST(DocxBudget, AWordFilePastABoundIsRefusedWithTheMessage) {
  const auto parsed = parse_docx(testing::zip_parts(testing::word_package(repeat("<w:p/>", 300'001))));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().detail(), "Document has more than 300000 paragraphs, exceeding the safety limit.");
}

}  // namespace
}  // namespace kestrevane::parser::docx

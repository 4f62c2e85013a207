// A Word body past one of the document's counts is refused before any of it is built.
#include "kestrevane/parser/docx/docx_budget.h"

#include <gtest/gtest.h>

#include <string>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"

namespace kestrevane::parser::docx {
namespace {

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
  const Case cases[] = {
      {"paragraphs", repeat("<w:p/>", 300'001), "Document has more than 300000 paragraphs"},
      {"runs in a paragraph", "<w:p>" + repeat("<w:r/>", 50'001) + "</w:p>", "A paragraph has more than 50000 runs"},
      {"runs", repeat("<w:p>" + repeat("<w:r/>", 40'000) + "</w:p>", 26), "Document has more than 1000000 runs"},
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
    DocxCounts counts;
    const std::optional<std::string> over = count_docx_part(testing::document_xml(c.body), counts);
    ASSERT_TRUE(over);
    EXPECT_TRUE(over->starts_with(c.says)) << *over;
    EXPECT_TRUE(over->ends_with(", exceeding the safety limit.")) << *over;
  }
}

// Tab stops share the name of a tab but cost nothing: a style of many stops on many
// paragraphs is no hostile file.
TEST(DocxBudget, TabStopsAndOrdinaryBodiesPass) {
  const std::string stops = "<w:pPr><w:tabs>" + repeat("<w:tab w:val=\"left\" w:pos=\"720\"/>", 64) + "</w:tabs></w:pPr>";
  DocxCounts counts;
  EXPECT_FALSE(count_docx_part(testing::document_xml(repeat("<w:p>" + stops + run_of("<w:tab/><w:t>x</w:t>") + "</w:p>",
                                                            5'000)),
                               counts));
  EXPECT_EQ(counts.paragraphs, 5'000u);
  EXPECT_EQ(counts.tabs, 5'000u);
  EXPECT_EQ(counts.characters, 5'000u);
}

TEST(DocxBudget, AWordFilePastABoundIsRefusedWithTheMessage) {
  const auto parsed = parse_docx(testing::zip_parts(testing::word_package(repeat("<w:p/>", 300'001))));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().detail(), "Document has more than 300000 paragraphs, exceeding the safety limit.");
}

}  // namespace
}  // namespace kestrevane::parser::docx

// Floating text boxes of the body through the built qv: the width a share of the page or
// its margins gives, and where the text inside stands from the box's top.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "converted_docx.h"
#include "header_drawings_fixture.h"
#include "word_places_fixture.h"

namespace kestrevane::parser::docx {
namespace word_text_boxes_e2e_test {
namespace {

using testing::Anchor;
using testing::Converted;

constexpr long kBoxEmuPerPt = 12700;
const char* const kBoxWords[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};

// A Letter page (1 in margins, text 468 pt wide) whose first paragraph anchors a text box
// 100 pt wide and 60 pt tall, 100 pt from the page's top left corner.
testing::Parts text_box_document(const std::string& paragraphs, const std::string& relative_size,
                            const std::string& body_pr = "wrap=\"square\" lIns=\"91440\" tIns=\"45720\" "
                                                         "rIns=\"91440\" bIns=\"45720\" anchor=\"t\"") {
  Anchor anchor;
  anchor.h_position = testing::offset(100 * kBoxEmuPerPt);
  anchor.v_position = testing::offset(100 * kBoxEmuPerPt);
  anchor.cx = 100 * kBoxEmuPerPt;
  anchor.cy = 60 * kBoxEmuPerPt;
  anchor.relative_size = relative_size;
  testing::PlacedDocument document;
  document.body = "<w:p>" + testing::floating_text_box(anchor, paragraphs, body_pr) + testing::text_run("Anchor") +
                  "</w:p>" + testing::section();
  return testing::placed_package(document);
}

std::string share_of(const char* from, int percent) {
  return std::string("<wp14:sizeRelH relativeFrom=\"") + from + "\"><wp14:pctWidth>" + std::to_string(percent) +
         "</wp14:pctWidth></wp14:sizeRelH><wp14:sizeRelV relativeFrom=\"" + from +
         "\"><wp14:pctHeight>0</wp14:pctHeight></wp14:sizeRelV>";
}

std::string five_word_paragraph() {
  std::string text;
  for (const char* word : kBoxWords) text += std::string(text.empty() ? "" : " ") + word;
  return "<w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr>" + testing::text_run(text) + "</w:p>";
}

int box_line_count(const Converted& converted) {
  std::set<long> lines;
  for (const char* word : kBoxWords) {
    const auto found = converted.find(word, 1);
    EXPECT_TRUE(found) << word;
    if (found) lines.insert(std::lround(found->y));
  }
  return static_cast<int>(lines.size());
}

// A positive share of the page or of a margin sets the box's width in place of its extent;
// none keeps the extent. The five words need some 150 pt at 11 pt.
TEST(WordTextBoxes, ShareOfThePageOrMarginsSetsTheWidth) {
  if (!testing::tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* from;
    int percent;  // thousandths of a percent
    bool one_line;
  };
  const Case cases[] = {
      {"margin", 50000, true},       // 234 pt
      {"page", 40000, true},         // 244.8 pt
      {"margin", 0, false},          // the extent's 100 pt
      {"leftMargin", 100000, false}, // 72 pt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.percent));
    const Converted converted(text_box_document(five_word_paragraph(), share_of(c.from, c.percent)));
    EXPECT_EQ(box_line_count(converted) == 1, c.one_line);
  }
  // The box widened to its share keeps its place: its text still starts at the left inset.
  const Converted wide(text_box_document(five_word_paragraph(), share_of("margin", 50000)));
  const auto alpha = wide.find("Alpha", 1);
  ASSERT_TRUE(alpha);
  EXPECT_NEAR(alpha->x, 107.2, 1.0);
}

std::string box_paragraph_spaced(const std::string& spacing) {
  return "<w:p><w:pPr><w:spacing " + spacing + "/></w:pPr>" + testing::text_run("Boxed") + "</w:p>";
}

// Word keeps the first paragraph's space before at the top of a text box, and what a
// multiple of single spacing adds goes below the first line, not above it.
TEST(WordTextBoxes, FirstLineStandsItsSpaceBeforeBelowTheTopInset) {
  if (!testing::tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const Converted plain(text_box_document(box_paragraph_spaced("w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\""), ""));
  const auto top = plain.find("Boxed", 1);
  ASSERT_TRUE(top);
  // The glyphs' top: below the box's top (100 pt) and its 3.6 pt inset by what the line's
  // ascent exceeds theirs, some 2.5 pt at 11 pt.
  EXPECT_GT(top->y, 104.0);
  EXPECT_LT(top->y, 108.0);
  struct Case {
    const char* spacing;
    double lower;  // pt below the plain paragraph's text
  };
  const Case cases[] = {
      {"w:before=\"240\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"", 12.0},
      {"w:before=\"0\" w:after=\"0\" w:line=\"360\" w:lineRule=\"auto\"", 0.0},
      {"w:before=\"120\" w:after=\"0\" w:line=\"276\" w:lineRule=\"auto\"", 6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    const Converted converted(text_box_document(box_paragraph_spaced(c.spacing), ""));
    const auto word = converted.find("Boxed", 1);
    ASSERT_TRUE(word);
    EXPECT_NEAR(word->y - top->y, c.lower, 0.5);
  }
}

// A centred box whose text with its space before overflows starts at the top inset, as
// Word sets it; one with room to spare centres the text with its space before.
TEST(WordTextBoxes, CentredTextCountsItsSpaceBefore) {
  if (!testing::tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string centred = "wrap=\"square\" lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" anchor=\"ctr\"";
  const std::string top_anchored =
      "wrap=\"square\" lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" anchor=\"t\"";
  const std::string spacing = "w:before=\"240\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"";
  const Converted at_top(text_box_document(box_paragraph_spaced(spacing), "", top_anchored));
  const Converted in_middle(text_box_document(box_paragraph_spaced(spacing), "", centred));
  const auto high = at_top.find("Boxed", 1);
  const auto middle = in_middle.find("Boxed", 1);
  ASSERT_TRUE(high);
  ASSERT_TRUE(middle);
  // 52.8 pt inside; 12 pt before and a line of some 13.4 pt leave about 27.4 pt, half of it above.
  EXPECT_NEAR(middle->y - high->y, 13.7, 1.0);
}

}  // namespace
}  // namespace word_text_boxes_e2e_test
}  // namespace kestrevane::parser::docx

// Text turned off the horizontal, laid out along its baseline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/pdf_word/turned_text.h"

namespace qv::convert::pdf_word {
namespace {

// A glyph at page point (x, y) on a baseline running along (ux, uy), in that baseline's frame.
TurnedRun glyph(std::string text, double x, double y, double ux, double uy) {
  TurnedRun t;
  t.run.text = std::move(text);
  t.run.family = "Arial";
  t.run.size = 10;
  t.run.advance = 5;
  t.run.x = x * ux + y * uy;
  t.run.y = -x * uy + y * ux;
  t.ux = ux;
  t.uy = uy;
  return t;
}

std::string text_of(const TextLine& line) {
  std::string text;
  for (const TextPiece& piece : line.pieces) text += piece.text;
  return text;
}

TEST(TurnedText, ReadsAlongItsBaselineAndStandsWhereItStarts) {
  // Bottom to top, as in a text box turned to the left: "Up" from y 500 towards the top,
  // and a second line to its right.
  std::vector<TurnedRun> turned = {glyph("p", 100, 495, 0, -1), glyph("U", 100, 500, 0, -1),
                                   glyph("O", 112, 500, 0, -1), glyph("n", 112, 495, 0, -1)};
  TextLine above;
  above.pieces.push_back({"Top", "Arial", 10, {}, 0, 0, 0, 0, 0, 72});
  above.x = 72;
  above.y = 100;
  TextLine below = above;
  below.pieces[0].text = "Bottom";
  below.y = 700;
  const std::vector<TextLine> lines = add_turned_lines({above, below}, turned);
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(text_of(lines[0]), "Top");
  EXPECT_EQ(text_of(lines[1]), "Up");
  EXPECT_EQ(text_of(lines[2]), "On");
  EXPECT_EQ(text_of(lines[3]), "Bottom");
  EXPECT_NEAR(lines[1].x, 100, 1e-9);
  EXPECT_NEAR(lines[1].y, 500, 1e-9);
  EXPECT_NEAR(lines[2].x, 112, 1e-9);
  EXPECT_NEAR(lines[1].pieces[0].x, 100, 1e-9);
}

TEST(TurnedText, TopToBottomTextReadsDownwards) {
  const std::vector<TurnedRun> turned = {glyph("b", 300, 205, 0, 1), glyph("a", 300, 200, 0, 1)};
  const std::vector<TextLine> lines = add_turned_lines({}, turned);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(text_of(lines[0]), "ab");
  EXPECT_NEAR(lines[0].x, 300, 1e-9);
  EXPECT_NEAR(lines[0].y, 200, 1e-9);
}

}  // namespace
}  // namespace qv::convert::pdf_word

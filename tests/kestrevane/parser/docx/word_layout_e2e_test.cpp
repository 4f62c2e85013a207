// Word documents through the built qv: columns of their own widths, text on both sides of
// an object, raised runs, frames placed by their own rules, and VML boxes and watermarks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "converted_docx.h"
#include "docx_fixture.h"

namespace kestrevane::parser::docx {
namespace {

using testing::Converted;
using testing::tools_available;

// A US Letter section with one-inch margins and `inside` (columns, a header) in it.
std::string letter_section(const std::string& inside) {
  return "<w:sectPr>" + inside +
         "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
         "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
}

// Words w<first> … w<first + count - 1> in one run.
std::string numbered_words(int first, int count) {
  std::string out;
  for (int i = first; i < first + count; ++i) out += (i > first ? " w" : "w") + std::to_string(i);
  return out;
}

TEST(WordLayout, TextRunsFromEachUnequalColumnIntoTheNext) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // Columns of 1.5, 2.5 and 1.5 in with half-inch gaps: 72–180, 216–396, 432–540 pt.
  constexpr int kParagraphs = 24;
  constexpr int kWords = 40;
  std::string body;
  for (int p = 0; p < kParagraphs; ++p) body += testing::para(numbered_words(p * kWords, kWords));
  body += letter_section(
      "<w:cols w:num=\"3\" w:space=\"720\" w:equalWidth=\"0\"><w:col w:w=\"2160\" w:space=\"720\"/>"
      "<w:col w:w=\"3600\" w:space=\"720\"/><w:col w:w=\"2160\"/></w:cols>");
  const Converted converted(testing::word_package(body));
  const double lefts[] = {72, 216, 432};
  const double rights[] = {180, 396, 540};
  // Read column by column, page by page, the words come in order, each inside its column.
  std::map<std::tuple<int, int, long, double>, int> reading;  // page, column, line, x → word
  for (const auto& word : converted.words()) {
    if (word.text.size() < 2 || word.text[0] != 'w') continue;
    int column = -1;
    for (int c = 0; c < 3; ++c) {
      if (word.x >= lefts[c] - 1 && word.right <= rights[c] + 1) column = c;
    }
    ASSERT_GE(column, 0) << word.text << " stands outside the columns at " << word.x << "–" << word.right;
    reading[{word.page, column, std::lround(word.y), word.x}] = std::stoi(word.text.substr(1));
  }
  int expected = 0;
  std::map<std::pair<int, int>, int> per_column;  // words in each page's columns
  for (const auto& [at, number] : reading) {
    ASSERT_EQ(number, expected) << "page " << std::get<0>(at) << ", column " << std::get<1>(at);
    ++expected;
    ++per_column[{std::get<0>(at), std::get<1>(at)}];
  }
  EXPECT_EQ(expected, kParagraphs * kWords);
  // The first page's three columns all hold text, the middle one in lines wider than the
  // narrow columns could take.
  ASSERT_TRUE(per_column.contains({1, 2}));
  double widest = 0;
  for (const auto& word : converted.words()) {
    if (word.page == 1 && word.x >= lefts[1] - 1 && word.right <= rights[1] + 1) widest = std::max(widest, word.right);
  }
  EXPECT_GT(widest - lefts[1], 150);
  EXPECT_EQ(converted.pages(), 2);
}

TEST(WordLayout, RaisedAndLoweredRunsKeepTheirTrailingSpaces) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string body =
      "<w:p><w:r><w:t xml:space=\"preserve\">Plain </w:t></w:r><w:r><w:rPr><w:position w:val=\"6\"/></w:rPr>"
      "<w:t xml:space=\"preserve\">RAISED </w:t></w:r><w:r><w:t xml:space=\"preserve\">BASE </w:t></w:r><w:r><w:rPr>"
      "<w:position w:val=\"-6\"/></w:rPr><w:t xml:space=\"preserve\">LOWERED </w:t></w:r><w:r><w:t>END</w:t></w:r>"
      "</w:p>" +
      letter_section("");
  const Converted converted(testing::word_package(body));
  const auto plain = converted.find("Plain");
  const auto raised = converted.find("RAISED");
  const auto base = converted.find("BASE");
  const auto lowered = converted.find("LOWERED");
  const auto end = converted.find("END");
  ASSERT_TRUE(plain && raised && base && lowered && end);
  const double space = raised->x - plain->right;
  EXPECT_GT(space, 1.5);
  EXPECT_NEAR(base->x - raised->right, space, 0.3);
  EXPECT_NEAR(end->x - lowered->right, space, 0.3);
  EXPECT_LT(raised->y, base->y - 2);
  EXPECT_GT(lowered->y, base->y + 2);
}

}  // namespace
}  // namespace kestrevane::parser::docx

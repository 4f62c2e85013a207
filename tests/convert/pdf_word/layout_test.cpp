// Lines, pieces and paragraphs of a page's runs.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "convert/pdf_word/text_layout.h"

namespace qv::convert::pdf_word {
namespace {

TextRun run(std::string text, double x, double y, double size = 10, double advance = 5) {
  TextRun r;
  r.text = std::move(text);
  r.family = "Arial";
  r.x = x;
  r.y = y;
  r.size = size;
  r.advance = advance;
  return r;
}

std::vector<std::string> line_texts(const std::vector<TextLine>& lines) {
  std::vector<std::string> out;
  for (const TextLine& line : lines) {
    std::string text;
    for (const TextPiece& piece : line.pieces) text += piece.text;
    out.push_back(text);
  }
  return out;
}

TEST(TextLayout, LineToleranceComesFromTheLinesFirstRun) {
  // 0.3 x 10 = 3: exactly that far joins, a little farther starts a new line.
  EXPECT_EQ(line_texts(layout_page_text(std::vector{run("a", 0, 100), run("b", 10, 103)}, {})),
            (std::vector<std::string>{"a b"}));
  EXPECT_EQ(line_texts(layout_page_text(std::vector{run("a", 0, 100), run("b", 10, 103.01)}, {})),
            (std::vector<std::string>{"a", "b"}));
}

TEST(TextLayout, SuperscriptJoinsOnlyWithinTheSmallerTolerance) {
  auto lines_with = [](double superscript) {
    return layout_page_text(std::vector{run("x", 0, 100), run("y", 6, 100), run("2", 30, 98, superscript)}, {});
  };
  const std::vector<TextLine> seven = lines_with(7);
  ASSERT_EQ(seven.size(), 1U);
  EXPECT_NEAR(seven[0].y, (100 + 100 + 98) / 3.0, 1e-9);
  EXPECT_EQ(seven[0].size, 10);
  // Set apart from any larger glyph, a 6 pt run 2 pt up is a line of its own.
  EXPECT_EQ(lines_with(6).size(), 2U);
}

TEST(TextLayout, RaisedAndLoweredRunsStayWithTheWordTheyTouch) {
  struct Case {
    std::string name;
    std::vector<TextRun> small;  // beside "10", glyphs at 100 and 105 on baseline 100, size 10
    std::vector<std::string> expected;
  };
  auto small = [](std::string text, double x, double y, double size = 6.5) {
    return run(std::move(text), x, y, size, 3);
  };
  const std::vector<Case> cases = {
      {"superscript after its number", {small("t", 110, 96.4), small("h", 113, 96.4)}, {"10th"}},
      {"subscript after its word", {small("2", 110.5, 102.5)}, {"102"}},
      {"footnote mark before the word", {small("*", 97.5, 96)}, {"*10"}},
      {"one of two stretches away from the word", {small("t", 110, 96.4), small("n", 140, 96.4)}, {"t\tn", "10"}},
      {"too far above", {small("t", 110, 92)}, {"t", "10"}},
      {"nearly as large as the word", {small("t", 110, 96.4, 9)}, {"t", "10"}},
  };
  for (const Case& c : cases) {
    std::vector<TextRun> runs = {run("1", 100, 100), run("0", 105, 100)};
    runs.insert(runs.end(), c.small.begin(), c.small.end());
    EXPECT_EQ(line_texts(layout_page_text(runs, {})), c.expected) << c.name;
  }
  // Raised marks of two numbers on one line join that line, not a line of their own.
  const std::vector<TextRun> dates = {run("1", 100, 100), run("0", 105, 100), small("th", 110, 96.4),
                                      run("2", 140, 100), run("5", 145, 100), small("th", 150, 96.4)};
  const std::vector<TextLine> lines = layout_page_text(dates, {});
  EXPECT_EQ(line_texts(lines), std::vector<std::string>{"10th\t25th"});
  // Each raised piece keeps its height above the line; the number stays on the baseline.
  ASSERT_EQ(lines[0].pieces.size(), 4U);
  EXPECT_EQ(lines[0].pieces[0].rise, 0);
  EXPECT_NEAR(lines[0].pieces[1].rise, 3.6, 1e-9);
  EXPECT_EQ(lines[0].pieces[2].rise, 0);
  EXPECT_NEAR(lines[0].pieces[3].rise, 3.6, 1e-9);
  // A lowered run goes down.
  const auto lowered = layout_page_text(std::vector{run("H", 100, 100), small("2", 105, 102.5)}, {});
  ASSERT_EQ(lowered.size(), 1U);
  ASSERT_EQ(lowered[0].pieces.size(), 2U);
  EXPECT_NEAR(lowered[0].pieces[1].rise, -2.5, 1e-9);
}

TEST(TextLayout, GapsBecomeSpacesAndTabs) {
  struct Case {
    double gap;
    std::string second;
    std::string expected;
  };
  // Size 10: a space above 1 pt, a tab above 16 pt.
  const std::vector<Case> cases = {
      {0.4, "b", "ab"},   {1.0, "b", "ab"},       {1.01, "b", "a b"}, {1.7, "b", "a b"},  // a narrow face's space
      {16, "b", "a b"},   {16.01, "b", "a\tb"}, {5, " b", "a b"},    {-2, "b", "ab"},
  };
  for (const Case& c : cases) {
    const auto lines = layout_page_text(std::vector{run("a", 0, 100), run(c.second, 5 + c.gap, 100)}, {});
    EXPECT_EQ(line_texts(lines), std::vector<std::string>{c.expected}) << c.gap;
  }
  // After a piece that ends with a space no space is inserted.
  EXPECT_EQ(line_texts(layout_page_text(std::vector{run("a ", 0, 100), run("b", 10, 100)}, {})),
            std::vector<std::string>{"a b"});
}

TEST(TextLayout, GlyphsDrawnAgainOverThemselvesAreKeptOnce) {
  // "An" at 10 pt, 6 pt apart, as a producer draws it once more by the given offset.
  auto twice = [](double dx, double dy, std::string second = "An") {
    std::vector<TextRun> runs = {run("A", 0, 100), run("n", 6, 100)};
    runs.push_back(run(second.substr(0, 1), dx, 100 + dy));
    runs.push_back(run(second.substr(1), 6 + dx, 100 + dy));
    return line_texts(layout_page_text(runs, {}));
  };
  struct Case {
    double dx, dy;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, 0, "An"},         // fill, then stroke
      {0.3, 0, "An"},       // a bold look from a small offset
      {1, 1, "An"},         // a shadow a tenth of an em away
      {-1, -2, "An"},
      {1.2, 0, "AAnn"},     // farther than a tenth of an em: drawn twice on purpose
      {0, 2.5, "AAnn"},     // off the baseline
  };
  for (const Case& c : cases) EXPECT_EQ(twice(c.dx, c.dy), std::vector<std::string>{c.expected}) << c.dx << " " << c.dy;
  EXPECT_EQ(twice(0, 0, "Ax"), std::vector<std::string>{"Anx"});  // other text at the same place stays
  // Four copies at the corners of a small square, and genuine repeats that advance.
  std::vector<TextRun> four;
  for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{{0, 0}, {0.4, 0}, {0, 0.4}, {0.4, 0.4}}) {
    four.push_back(run("\xEB\xB3\xB4", dx, 100 + dy));
    four.push_back(run("\xED\x97\x98", 5 + dx, 100 + dy));
  }
  EXPECT_EQ(line_texts(layout_page_text(four, {})), std::vector<std::string>{"\xEB\xB3\xB4\xED\x97\x98"});
  EXPECT_EQ(line_texts(layout_page_text(std::vector{run("a", 0, 100), run("a", 5, 100), run(".", 10, 100, 10, 2.8),
                                                    run(".", 12.8, 100, 10, 2.8)},
                                        {})),
            std::vector<std::string>{"aa.."});
}

TEST(TextLayout, WordsBreakOnTheGapAfterThePensMove) {
  // Glyphs 5 pt wide set 7.5 pt apart by character spacing: one word while the pen's
  // move says so, a space per gap when only the glyph's own advance is known.
  auto spaced = [](double move) {
    std::vector<TextRun> runs;
    for (int i = 0; i < 4; ++i) {
      runs.push_back(run(std::string(1, "0325"[i]), 7.5 * i, 100));
      runs.back().spaced_advance = move;
    }
    return line_texts(layout_page_text(runs, {}));
  };
  EXPECT_EQ(spaced(7.5), std::vector<std::string>{"0325"});
  EXPECT_EQ(spaced(std::numeric_limits<double>::quiet_NaN()), std::vector<std::string>{"0 3 2 5"});
  EXPECT_EQ(spaced(5.5), std::vector<std::string>{"0 3 2 5"});  // a real gap of 2 pt after each pen move
  // A superscript set right after its number stays with it; the next word is apart.
  std::vector<TextRun> ordinal = {run("1", 0, 100), run("0", 5, 100), run("t", 10, 98, 7, 2),
                                  run("h", 12, 98, 7, 3), run("o", 18, 100), run("f", 23, 100)};
  for (TextRun& r : ordinal) r.spaced_advance = r.advance;
  EXPECT_EQ(line_texts(layout_page_text(ordinal, {})), std::vector<std::string>{"10th of"});
}

TEST(TextLayout, PiecesSplitOnStyleButNotOnTinySizeChanges) {
  TextRun bold = run("B", 5, 100);
  bold.bold = 1;
  const auto split = layout_page_text(std::vector{run("a", 0, 100), bold}, {});
  ASSERT_EQ(split.size(), 1U);
  EXPECT_EQ(split[0].pieces.size(), 2U);
  const auto joined = layout_page_text(std::vector{run("a", 0, 100, 10), run("b", 5, 100, 10.25)}, {});
  ASSERT_EQ(joined[0].pieces.size(), 1U);
  EXPECT_EQ(joined[0].pieces[0].size, 10);
}

TEST(TextLayout, UnmappedAndEmptyRunsAreLeftOut) {
  TextRun unmapped = run("?", 5, 100);
  unmapped.unmapped = 1;
  EXPECT_EQ(line_texts(layout_page_text(std::vector{run("a", 0, 100), unmapped, run("", 10, 100)}, {})),
            std::vector<std::string>{"a"});
}

TEST(TextLayout, ShadingComesFromTheLastRectangleUnderTheRun) {
  const std::vector<FilledRect> dark_then_white = {{0, 90, 100, 110, 0, 0, 128}, {0, 90, 100, 110, 255, 255, 255}};
  const auto white = layout_page_text(std::vector{run("a", 10, 100)}, dark_then_white);
  EXPECT_FALSE(white[0].pieces[0].shading.shaded);
  const std::vector<FilledRect> dark = {{0, 90, 100, 110, 0, 0, 128}};
  const auto shaded = layout_page_text(std::vector{run("a", 10, 100)}, dark);
  EXPECT_EQ(shaded[0].pieces[0].shading, (Shading{true, 0, 0, 128}));
  const auto none = layout_page_text(std::vector{run("a", 10, 100)}, {});
  EXPECT_FALSE(none[0].pieces[0].shading.shaded);
}

TEST(TextLayout, ParagraphsStandWhereTheLinesStood) {
  const auto lines = layout_page_text(std::vector{run("a", 72, 100, 10), run("b", 72, 110, 10), run("c", 72, 112, 10)}, {});
  ASSERT_EQ(lines.size(), 2U);  // b and c share a line at 111
  const std::string xml = write_page_paragraphs(lines, true, "<D/>");
  const std::string expected =
      "<w:p><w:pPr><w:pageBreakBefore/><w:spacing w:before=\"1808\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>"
      "<w:ind w:left=\"1440\" w:right=\"0\"/></w:pPr><D/>"
      "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\" w:eastAsia=\"Arial\"/>"
      "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>"
      "<w:ind w:left=\"1440\" w:right=\"0\"/></w:pPr>"
      "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\" w:eastAsia=\"Arial\"/>"
      "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">bc</w:t></w:r></w:p>";
  EXPECT_EQ(xml, expected);
}

TEST(TextLayout, TabStopsAtTheTabbedPieces) {
  std::vector<TextRun> runs = {run("a", 10, 100)};
  for (int i = 1; i <= 2; ++i) runs.push_back(run("t", 10 + 100.0 * i, 100));
  const std::string xml = write_page_paragraphs(layout_page_text(runs, {}), false, "");
  EXPECT_NE(xml.find("<w:tabs><w:tab w:val=\"left\" w:pos=\"2200\"/><w:tab w:val=\"left\" w:pos=\"4200\"/></w:tabs>"),
            std::string::npos);
  std::vector<TextRun> many = {run("a", 10, 100)};
  for (int i = 1; i <= 41; ++i) many.push_back(run("t", 10 + 100.0 * i, 100));
  const std::string crowded = write_page_paragraphs(layout_page_text(many, {}), false, "");
  EXPECT_EQ(crowded.find("<w:tabs>"), std::string::npos);
  EXPECT_NE(crowded.find("<w:tab/>"), std::string::npos);
}

TEST(TextLayout, PageWithoutLinesKeepsItsDrawingsAndSectionEnd) {
  EXPECT_EQ(write_page_paragraphs({}, false, "<D/>"), "<w:p><w:pPr></w:pPr><D/></w:p>");
  EXPECT_EQ(write_page_paragraphs({}, true, "", "<S/>"), "<w:p><w:pPr><w:pageBreakBefore/><S/></w:pPr></w:p>");
}

}  // namespace
}  // namespace qv::convert::pdf_word

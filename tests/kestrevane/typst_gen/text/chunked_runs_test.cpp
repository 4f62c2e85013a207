/*
 * Checks how a paragraph's runs become markup when Korean words must stay whole, overlong words
 * must be broken, or the runs are very many. Most tests go through chunked(), where a null frame
 * means plain run-by-run writing and a frame turns on the word handling, which then depends on
 * whether the frame's width is known. fill_word_lines and runs_line_height are called directly.
 * Tests that rest on real glyph widths or line metrics skip themselves when the font is not
 * installed, and some also typeset the markup to show that it compiles.
 */
#include "kestrevane/typst_gen/text/chunked_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../markup/typeset.h"
#include "kestrevane/fonts/line_metrics.h"

namespace kestrevane::typst_gen {
namespace chunked_runs_test {
namespace {

using model::TextStyle;
using Runs = std::vector<model::Run>;

model::Run run(std::string text, TextStyle style = {}) {
  model::Run r;
  r.text = std::move(text);
  r.style = std::move(style);
  return r;
}

// Names no font family, so nothing about such a run can be looked up in a font.
TextStyle sized(double size) {
  TextStyle style;
  style.size = size;
  return style;
}

// In a fixed-width font each letter has the same advance, so the letters that fit on a line follow
// from one division.
TextStyle mono(double size) {
  TextStyle style = sized(size);
  style.font_family = "Liberation Mono";
  return style;
}

// Each syllable is three bytes in UTF-8, so a limit counted in bytes instead of syllables would
// show in the tests.
std::string syllables(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "\xEA\xB0\x80";  // U+AC00
  return text;
}

std::string chunked(const Runs& runs, const ChunkFrame* frame) {
  std::string out;
  write_chunked_runs(out, runs, frame, LineEdgeRequest{});
  return out;
}

// Moves on by one character after a match, so overlapping matches would count too.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The engine's cost for a paragraph grows with its elements times its glyphs: past 1,000
// runs each run's text is written as one string, which is one element, and prints the same.
TEST(ChunkedRuns, AParagraphOfThousandsOfRunsWritesEachRunAsOneString) {
  struct Case {
    std::size_t filler;
    std::string text;
    std::string written;
    std::string printed;
  };
  // The run under test is added to the filler, so 1'000 fillers make 1,001 runs, just past the
  // limit, and 2 stay far below it. Inside a string only the quote and the backslash are escaped;
  // in markup the asterisk is as well. A run holding a newline stays in markup form even past the
  // limit, since its break is a call.
  const std::vector<Case> cases{
      {2, R"(say "hi" \ to *all* )", R"(say \"hi\" \\ to \*all\* )", R"(say "hi" \ to *all*)"},
      {1'000, R"(say "hi" \ to *all* )", R"(#"say \"hi\" \\ to *all* ";)", R"(say "hi" \ to *all*)"},
      {1'000, "line\nbreak ", "line#linebreak();break", "break w0"},
  };
  for (const Case& c : cases) {
    Runs runs{run(c.text, sized(11))};
    for (std::size_t i = 0; i < c.filler; ++i) runs.push_back(run("w" + std::to_string(i) + " ", sized(11)));
    const std::string markup = chunked(runs, nullptr);
    EXPECT_NE(markup.find(c.written), std::string::npos) << c.filler << ": " << markup.substr(0, 200);
    // Typesetting both forms shows that the different escapes print the same text.
    const auto printed = markup::testing::typeset_text(markup);
    ASSERT_TRUE(printed.ok()) << c.filler;
    EXPECT_NE(printed.value().find(c.printed), std::string::npos) << c.filler;
  }
}

TEST(ChunkedRuns, RunByRunWithoutAFrame) {
  // Typst drops a space at the start of a paragraph, so the first one is written as a string to
  // survive. The second follows other text and stays plain.
  EXPECT_EQ(chunked({run(" x"), run(" y")}, nullptr), "#\" \";x y");
  // In chunked writing no piece opens the paragraph.
  const ChunkFrame frame;
  EXPECT_EQ(chunked({run(" x"), run(" y")}, &frame), " x y");
}

TEST(ChunkedRuns, KoreanWordsKeptWhole) {
  // A default frame has no known width, so the count of syllables alone decides whether a word is
  // boxed: from 2 to 20.
  const ChunkFrame unknown_width;
  struct Case {
    const char* name;
    Runs runs;
    std::string markup;
  };
  const std::string ga = syllables(1);
  const Case cases[] = {
      {"twenty syllables are kept", {run(syllables(20))}, "#box[" + syllables(20) + "]"},
      {"twenty-one are not", {run(syllables(21))}, syllables(21)},
      {"one syllable is never boxed", {run(ga)}, ga},
      {"a zero-width space does not count", {run(syllables(10) + "\xE2\x80\x8B" + syllables(10))},
       "#box[" + syllables(10) + "#box[]" + syllables(10) + "]"},
      {"spaces between words stay plain", {run(syllables(2) + " " + syllables(2))},
       "#box[" + syllables(2) + "] #box[" + syllables(2) + "]"},
      {"an empty run inside a word", {run(ga), run(""), run(ga)}, "#box[" + syllables(2) + "]"},
      {"a word across a styled run", {run(ga), run(ga, sized(10))}, "#box[" + ga + "#text(size: 10pt)[" + ga + "]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(chunked(c.runs, &unknown_width), c.markup) << c.name;

  ChunkFrame edged;
  // The factors are multiplied by the run's size: 0.8 and 0.2 of 10 pt give a top edge of 8pt and
  // a bottom edge of -2pt. The box is lowered by the same 2pt, which keeps its text on the line's
  // baseline.
  edged.edge_factors = model::TextEdges{0.8, 0.2};
  EXPECT_EQ(chunked({run(syllables(2), sized(10))}, &edged),
            "#box(baseline: 2pt)[#text(top-edge: 8pt, bottom-edge: -2pt)[#text(size: 10pt)[" + syllables(2) + "]]]");
  // One factor that is not a number drops both edges and the baseline shift, leaving the plain
  // box.
  edged.edge_factors = model::TextEdges{std::numeric_limits<double>::quiet_NaN(), 0.2};
  EXPECT_EQ(chunked({run(syllables(2))}, &edged), "#box[" + syllables(2) + "]");
}

TEST(ChunkedRuns, MeasuredKoreanWordsKeptWhenTheyFit) {
  TextStyle korean = sized(10);
  korean.font_family = "Noto Serif CJK KR";
  if (!fonts::measure_text_width_em("Noto Serif CJK KR", false, syllables(1))) {
    GTEST_SKIP() << "no Korean font is installed";
  }
  ChunkFrame frame;
  frame.width_known = true;
  frame.width = 15;  // two syllables of 10 pt do not fit
  EXPECT_EQ(chunked({run(syllables(2), korean)}, &frame).find("#box["), std::string::npos);
  // Two syllables of 10 pt take 20 pt, which fits.
  frame.width = 25;
  EXPECT_TRUE(chunked({run(syllables(2), korean)}, &frame).starts_with("#box["));
  // Past twenty syllables a measured word that fits is still kept.
  frame.width = 1000;
  EXPECT_TRUE(chunked({run(syllables(30), korean)}, &frame).starts_with("#box["));
}

TEST(ChunkedRuns, LineFillingBreaksBeforeTheWidthIsPassed) {
  // Tokens and measures run in parallel, one measure for each token, with one entry per character.
  // Forty letters of 5 pt make 200 pt, so two lines of exactly 100 pt: a line may reach the width
  // but not pass it.
  std::vector<RunToken> tokens{{run(std::string(40, 'a')), 0}};
  std::vector<std::optional<TokenMeasure>> measures(1, TokenMeasure{});
  for (int i = 0; i < 40; ++i) measures[0]->push_back({"a", 5.0});
  const auto lines = fill_word_lines(tokens, measures, 100.0);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].run.text, std::string(20, 'a'));
  }

  // A character wider than the line stands alone; runs stay apart within a line.
  std::vector<RunToken> mixed{{run("abc"), 0}, {run("de"), 1}};
  // Traced at 100 pt: a (30) and b (150) do not fit together, so a closes its line; b stands
  // alone; c and d make 80; e would make 120 and starts the fourth line.
  std::vector<std::optional<TokenMeasure>> widths{TokenMeasure{{"a", 30}, {"b", 150}, {"c", 40}},
                                                  TokenMeasure{{"d", 40}, {"e", 40}}};
  const auto broken = fill_word_lines(mixed, widths, 100.0);
  ASSERT_EQ(broken.size(), 4u);
  EXPECT_EQ(broken[0][0].run.text, "a");
  EXPECT_EQ(broken[1][0].run.text, "b");
  ASSERT_EQ(broken[2].size(), 2u);
  EXPECT_EQ(broken[2][0].run.text, "c");
  EXPECT_EQ(broken[2][1].run.text, "d");
  // The piece keeps the index of the run it came from, so its style can still be found after the
  // split.
  EXPECT_EQ(broken[2][1].source, 1u);
  EXPECT_EQ(broken[3][0].run.text, "e");
}

TEST(ChunkedRuns, OverlongLatinWordBrokenAtTheMeasuredWidth) {
  const auto advance = fonts::measure_text_width_em("Liberation Mono", false, "a");
  if (!advance) GTEST_SKIP() << "Liberation Mono is not installed";
  ChunkFrame frame;
  frame.width_known = true;
  frame.width = 100;
  const std::string word(40, 'a');
  const std::string markup = chunked({run("x ", mono(10)), run(word, mono(10))}, &frame);
  // The advance is in em, so it is multiplied by the 10 pt size. At about 0.6 em a letter takes 6
  // pt and 16 fit in 100 pt. Forty letters then need 3 lines, rounded up, and so 2 breaks.
  const auto per_line = static_cast<std::size_t>(100 / (*advance * 10));
  EXPECT_EQ(count_of(markup, "#linebreak()"), (40 + per_line - 1) / per_line - 1) << markup;
  EXPECT_TRUE(markup.starts_with("#text(")) << markup;
  // The first line must be full, and the next check allows no longer one, so the break falls
  // exactly at the width.
  EXPECT_NE(markup.find(std::string(per_line, 'a') + "]#linebreak()"), std::string::npos) << markup;
  EXPECT_EQ(markup.find(std::string(per_line + 1, 'a')), std::string::npos) << markup;
  EXPECT_TRUE(markup::testing::typeset_text(markup).ok());

  // A word across two runs is one word: each half fits, together they do not.
  const std::string half(static_cast<std::size_t>(0.7 * 100 / (*advance * 10)), 'a');
  EXPECT_EQ(count_of(chunked({run("x ", mono(10)), run(half, mono(10)), run(half, mono(10))}, &frame), "#linebreak()"),
            1u);

  // Letters outside ASCII are broken as ASCII ones are, a combining mark kept with its
  // letter; scripts the engine breaks inside words, and a word that fits, stay plain.
  const std::size_t lines_of_a = (40 + per_line - 1) / per_line - 1;
  EXPECT_EQ(count_of(chunked({run("\xC3\xA9 ", mono(10)), run(word, mono(10))}, &frame), "#linebreak()"), lines_of_a);
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(count_of(chunked({run("x ", mono(10)), run(accented, mono(10))}, &frame), "#linebreak()"), lines_of_a);
  std::string cyrillic;
  for (int i = 0; i < 40; ++i) cyrillic += "\xD0\x96";
  EXPECT_EQ(count_of(chunked({run("x ", mono(10)), run(cyrillic, mono(10))}, &frame), "#linebreak()"), lines_of_a);
  std::string marked;
  for (int i = 0; i < 40; ++i) marked += "a\xCC\x81";
  const std::string marked_markup = chunked({run("x ", mono(10)), run(marked, mono(10))}, &frame);
  EXPECT_GT(count_of(marked_markup, "#linebreak()"), 0u) << marked_markup;
  // 0xCC is the first byte of the combining accent, so finding it right after a break would mean a
  // letter had lost its mark.
  EXPECT_EQ(marked_markup.find("#linebreak()\xCC"), std::string::npos) << marked_markup;
  std::string thai;
  for (int i = 0; i < 40; ++i) thai += "\xE0\xB8\x81";
  EXPECT_EQ(count_of(chunked({run("x ", mono(10)), run(thai, mono(10))}, &frame), "#linebreak()"), 0u);
  EXPECT_EQ(count_of(chunked({run("abc", mono(10))}, &frame), "#linebreak()"), 0u);
  // With no known width there is nothing to measure against, so even the long word is left whole.
  frame.width_known = false;
  EXPECT_EQ(count_of(chunked({run(word, mono(10))}, &frame), "#linebreak()"), 0u);
}

TEST(ChunkedRuns, LineHeightOfRuns) {
  // Without a font family there are no metrics to read, so the result is empty rather than a
  // guess.
  EXPECT_FALSE(runs_line_height(Runs{run("x", sized(12))}));
  const auto metrics = fonts::family_line_metrics("Liberation Mono");
  if (!metrics.present) GTEST_SKIP() << "Liberation Mono is not installed";
  const auto height = runs_line_height(Runs{run("x", mono(12))});
  ASSERT_TRUE(height);
  EXPECT_DOUBLE_EQ(*height, metrics.line_height * 12);
  // A size that is not a number falls back to 11 pt instead of spreading into the height.
  EXPECT_DOUBLE_EQ(*runs_line_height(Runs{run("x", mono(std::numeric_limits<double>::quiet_NaN()))}),
                   metrics.line_height * 11);
}

}  // namespace
}  // namespace chunked_runs_test
}  // namespace kestrevane::typst_gen

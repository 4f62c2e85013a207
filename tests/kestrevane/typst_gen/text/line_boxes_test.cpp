/*
 * Splits runs at hand-made breaks into lines and checks when those lines can be written as boxes
 * of measured size. The lines from split_runs_into_lines go, with the same runs and the paragraph
 * style, to measure_lines_fit, which gives the width left for text or nothing. The writer is
 * reached through measured(). The last test covers the line box of a whole paragraph and the line
 * height of a single style.
 */
#include "kestrevane/typst_gen/text/line_boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../markup/typeset.h"
#include "base/fmt_number.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/typst_gen/text/tab_stops.h"

namespace kestrevane::typst_gen {
namespace line_boxes_test {
namespace {

using Runs = std::vector<model::Run>;

model::Run run(std::string text, std::optional<double> size = 10.0) {
  model::Run r;
  r.text = std::move(text);
  r.style.size = size;
  r.style.font_family = "Noto Serif";
  return r;
}

// Keeps the middle arguments equal to those given to write_run_tab_segments below, so that the two
// outputs can be compared character for character.
std::string measured(const Runs& runs, const model::ParagraphStyle& style, std::optional<double> width) {
  std::string out;
  write_measured_lines(out, runs, style, std::nullopt, 36, nullptr, width);
  return out;
}

TEST(LineBoxes, SplitAtHandMadeBreaks) {
  model::Run boxed = run("");
  boxed.text_box = model::InlineTextBox{};
  model::Run boxed_text = run("ab");
  boxed_text.text_box = model::InlineTextBox{};
  struct Case {
    const char* name;
    Runs runs;
    std::vector<std::vector<std::string>> lines;  // the texts of each line's runs
  };
  // A line feed and a vertical tab both break, and n breaks make n + 1 lines, so a lone \v gives
  // two lines without runs. A piece with no text leaves no run behind, unless its run carries a
  // text box.
  const Case cases[] = {
      {"a line feed", {run("ab\ncd", 9)}, {{"ab"}, {"cd"}}},
      {"one vertical tab", {run("\v")}, {{}, {}}},
      {"a trailing break", {run("x\n")}, {{"x"}, {}}},
      {"an empty run with a box stays whole", {boxed, run("a\vb")}, {{"", "a"}, {"b"}}},
      {"text with a box loses the box", {boxed_text, run("\n")}, {{"ab"}, {}}},
  };
  for (const Case& c : cases) {
    const auto lines = split_runs_into_lines(c.runs);
    ASSERT_TRUE(lines) << c.name;
    ASSERT_EQ(lines->size(), c.lines.size()) << c.name;
    for (std::size_t i = 0; i < lines->size(); ++i) {
      std::vector<std::string> texts;
      for (const model::Run& r : (*lines)[i].runs) texts.push_back(r.text);
      EXPECT_EQ(texts, c.lines[i]) << c.name << " line " << i;
    }
  }
  // The first line reports no size though its run is 9 pt; the line opened by the break reports
  // the 9 pt of the run that held it.
  const auto lines = split_runs_into_lines(cases[0].runs);
  EXPECT_EQ((*lines)[0].size, std::nullopt);
  EXPECT_EQ((*lines)[1].size, 9.0);
  EXPECT_TRUE((*split_runs_into_lines(Runs{boxed, run("a\vb")}))[0].runs[0].text_box);
  EXPECT_FALSE((*split_runs_into_lines(Runs{boxed_text, run("\n")}))[0].runs[0].text_box);
  // A carriage return is no break, and text without a break gives no result instead of a single
  // line.
  EXPECT_FALSE(split_runs_into_lines(Runs{run("no break\r")}));
}

TEST(LineBoxes, FitNeedsOnePointToSpare) {
  const double width = 10.0 * fonts::measure_text_width_em("Noto Serif", false, "Hello").value_or(0.0);
  ASSERT_GT(width, 0.0);
  const Runs runs = {run("Hello\nHello")};
  const model::ParagraphStyle style;
  const std::string fits = measured(runs, style, width + 1.0);
  EXPECT_EQ(fits.rfind("#stack(dir: ttb, spacing: 0pt,\n", 0), 0u) << fits;
  const std::string line_start = "  box(width: " + qv::base::fmt_number(width + 1.0) +
                                 "pt, height: 12pt)[#place(top + left, dy: ";
  EXPECT_EQ(fits.find(line_start), fits.find('\n') + 1) << fits;
  EXPECT_NE(fits.find("pt)[#text(top-edge: \"baseline\", bottom-edge: \"baseline\")["), std::string::npos);
  EXPECT_EQ(fits.back(), ')');
  EXPECT_TRUE(markup::testing::typeset_text(fits).ok());

  std::string through_tabs;
  write_run_tab_segments(through_tabs, runs, std::nullopt, 36, nullptr, LineEdgeRequest{});
  // Half a point to spare is too little, and the whole paragraph is then written exactly as the
  // tab segment writer would.
  EXPECT_EQ(measured(runs, style, width + 0.5), through_tabs);
}

TEST(LineBoxes, TextAreaAndWhatCannotBeMeasured) {
  const Runs runs = {run("a\nb")};
  const auto lines = *split_runs_into_lines(runs);
  model::ParagraphStyle style;
  style.indent_left = 10;
  style.indent_right = 10;
  style.first_line_indent = -20;
  // A hanging first line does not widen the area: 200 - 10 - 10 = 180. A positive indent takes its
  // 20 off as well, giving 160, and at a width of 40 nothing is left, so there is no result.
  EXPECT_EQ(measure_lines_fit(lines, runs, style, 200)->available_width, 180.0);
  style.first_line_indent = 20;
  EXPECT_EQ(measure_lines_fit(lines, runs, style, 200)->available_width, 160.0);
  EXPECT_FALSE(measure_lines_fit(lines, runs, style, std::nullopt));
  EXPECT_FALSE(measure_lines_fit(lines, runs, style, 40));

  const auto styled = [](auto change) {
    model::Run r = run("a\nb");
    change(r.style);
    return Runs{r};
  };
  // Each row spoils one thing in a run that could otherwise be measured. A baseline shift of 0
  // counts too, since being set is what matters.
  const std::vector<Runs> unmeasurable = {
      styled([](model::TextStyle& s) { s.italic = model::TriState::On; }),
      styled([](model::TextStyle& s) { s.small_caps = model::TriState::On; }),
      styled([](model::TextStyle& s) { s.vertical_align = model::VerticalAlign::Superscript; }),
      styled([](model::TextStyle& s) { s.baseline_shift = 0.0; }),
      styled([](model::TextStyle& s) { s.font_family.reset(); }),
      {run("a\tb\nc")},
  };
  for (const Runs& r : unmeasurable) {
    EXPECT_FALSE(measure_lines_fit(*split_runs_into_lines(r), r, model::ParagraphStyle{}, 500));
  }
  // All capitals are measured in upper case.
  const Runs capitals = styled([](model::TextStyle& s) { s.all_caps = model::TriState::On; });
  EXPECT_TRUE(measure_lines_fit(*split_runs_into_lines(capitals), capitals, model::ParagraphStyle{}, 500));
}

TEST(LineBoxes, CentredLinesEndingLetterSpacedAreWrittenOneByOne) {
  model::Run spaced = run("ab");
  spaced.style.letter_spacing = 0.5;
  const Runs runs = {spaced, run("\ncd")};
  model::ParagraphStyle centred;
  centred.alignment = 1;
  const std::string out = measured(runs, centred, 500);
  // The break opens the second run, so the 0.5 pt after the last letter has to come from the run
  // that ends the first line.
  const std::size_t space = out.find("#h(0.5pt)#linebreak()");
  ASSERT_NE(space, std::string::npos) << out;
  EXPECT_LT(out.find("ab"), space);
  EXPECT_GT(out.find("cd"), space);
}

TEST(LineBoxes, ParagraphLineBoxAndStyleLineHeight) {
  model::ParagraphStyle edges;
  edges.text_edges = model::TextEdges{0.8, 0.2};
  EXPECT_FALSE(measure_paragraph_line_box(Runs{run("a")}, edges));
  EXPECT_FALSE(measure_paragraph_line_box(Runs{run("a", std::nullopt)}, model::ParagraphStyle{}));
  const auto box = measure_paragraph_line_box(Runs{run("a")}, model::ParagraphStyle{});
  ASSERT_TRUE(box);
  EXPECT_GT(box->baseline, 0.0);
  EXPECT_EQ(box->top_edge, std::round(box->top_edge));
  EXPECT_TRUE(box->with_paragraph_family);
  EXPECT_FALSE(box->alt_baseline);

  model::TextStyle style;
  style.size = 10;
  style.font_family = "Noto Serif";
  const double natural = style_line_height(style, -1, 0);
  EXPECT_NEAR(natural, 12.0, 1e-9);
  // Rule -1 gives the natural line, as does rule 1 with a value of 0. Rule 0 multiplies it, 2 x 12
  // = 24, and rule 2 takes its 15 as the height itself.
  EXPECT_EQ(style_line_height(style, 1, 0), natural);
  EXPECT_EQ(style_line_height(style, 0, 2), 2 * natural);
  EXPECT_EQ(style_line_height(style, 2, 15), 15.0);
}

}  // namespace
}  // namespace line_boxes_test
}  // namespace kestrevane::typst_gen

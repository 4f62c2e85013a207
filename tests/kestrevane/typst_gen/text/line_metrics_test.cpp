/*
 * Checks the arithmetic that turns line spacing into the edges of a text line, and the helpers
 * that sum up a list of runs. Heights and edges are in em, so a test multiplies them by the font
 * size to get points. The small functions on plain numbers come first; runs_text_edges then
 * combines the spacing rule with a real face, and its tests are skipped where that face is not
 * installed. A SlideContentScope switches the rule for as long as it lives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestrevane/typst_gen/blocks/paragraph.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/typst_gen/text/line_height.h"
#include "kestrevane/typst_gen/text/text_cells.h"

namespace kestrevane::typst_gen {
namespace line_metrics_test {
namespace {

using model::TextStyle;
using model::TriState;
using Runs = std::vector<model::Run>;

// Sizes and multiples that are no usable number must end as zero, as an unsnapped edge or as no
// size, and not spread through the results.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

model::Run run(std::string text, TextStyle style = {}) {
  model::Run r;
  r.text = std::move(text);
  r.style = std::move(style);
  return r;
}

TextStyle sized(double size) {
  TextStyle style;
  style.size = size;
  return style;
}

TEST(LineHeightSplit, MultipleRule) {
  struct Case {
    double above, multiple, line, top;
  };
  // The line is 1.2 em times the multiple. Above 1 the top is 0.9 em times the multiple whatever
  // the first column says, so 0.95 and 0.3 both give 1.8. Below 1 the lost height comes off the
  // top: 0.95 - (1.2 - 0.96) = 0.71. A multiple a hair under 1.005 counts as 1.01, and a negative
  // or non-finite one gives zeros.
  const Case cases[] = {
      {0.95, 1.0, 1.2, 0.95},
      {0.95, 2.0, 2.4, 1.8},
      {0.3, 2.0, 2.4, 1.8},
      {0.95, 0.8, 0.96, 0.71},
      {0.95, 1.0049999999, 1.2 * 1.01, 0.9 * 1.01},
      {0.95, -1.0, 0.0, 0.0},
      {0.95, kNaN, 0.0, 0.0},
      {0.95, kInf, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const LineHeightSplit split = split_line_height_for_multiple(c.above, c.multiple);
    EXPECT_DOUBLE_EQ(split.line, c.line) << c.multiple;
    EXPECT_NEAR(split.top, c.top, 1e-12) << c.multiple;
  }
}

TEST(LineHeightSplit, SnapsTheTopToAWholePoint) {
  // 0.95 em at 11 pt is 10.45 pt, which snaps to 10 pt, or 10 / 11 em. The bottom takes what
  // remains of 1.2, so the line height is unchanged.
  const model::TextEdges at_11 = snap_text_edges(1.2, 0.95, 11);
  EXPECT_EQ(at_11.top, 0.9090909090909091);
  EXPECT_EQ(at_11.bottom, 0.29090909090909084);
  struct Case {
    double line, top, size, edge_top, edge_bottom;
  };
  // Without a usable size nothing is snapped, and a top outside the line is held between 0 and the
  // line height.
  const Case cases[] = {
      {1.2, 0.95, 0, 0.95, 1.2 - 0.95},
      {1.2, 0.95, kNaN, 0.95, 1.2 - 0.95},
      {1.2, 2.0, 0, 1.2, 0.0},
      {1.2, -1.0, 0, 0.0, 1.2},
      {1.2, 2.0, 10, 1.2, 0.0},
  };
  for (const Case& c : cases) {
    const model::TextEdges edges = snap_text_edges(c.line, c.top, c.size);
    EXPECT_DOUBLE_EQ(edges.top, c.edge_top) << c.top << " at " << c.size;
    EXPECT_DOUBLE_EQ(edges.bottom, c.edge_bottom) << c.top << " at " << c.size;
  }
}

TEST(CjkText, CjkCharacters) {
  // Several of these sit next to a limit: U+10FF is just below U+1100, and U+3100 just above
  // U+30FF.
  for (const char32_t c : {U'\u1100', U'\u30FF', U'\uAC00', U'\u4E00', U'\uFF01', U'\u3000'}) {
    EXPECT_TRUE(is_cjk_char(c)) << static_cast<std::uint32_t>(c);
  }
  for (const char32_t c : {U'A', U'\u3100', U'\uD7B0', U'\uFB00', U'\uFFF0', U'\u10FF'}) {
    EXPECT_FALSE(is_cjk_char(c)) << static_cast<std::uint32_t>(c);
  }
  model::Run note;
  note.footnote = Runs{run("\xED\x95\x9C")};
  EXPECT_FALSE(runs_contain_cjk(Runs{run("a"), note}));
  EXPECT_TRUE(runs_contain_cjk(Runs{run("a\xED\x95\x9C")}));
}

TEST(CjkText, SharedStyleKeepsOnlyWhatBothSet) {
  TextStyle a = sized(12);
  a.color = model::Rgb{255, 0, 0};
  a.color_opacity = 0.5;
  a.underline = TriState::On;
  TextStyle b = sized(12);
  b.color = model::Rgb{0, 0, 255};
  b.color_opacity = 0.5;
  b.underline = TriState::On;
  // The colours differ, and opacity and underline go with them although both styles agree on
  // those. Size is the one setting left.
  const TextStyle both = intersect_text_styles(a, b);
  EXPECT_EQ(both.size, 12.0);
  EXPECT_FALSE(both.color);
  EXPECT_FALSE(both.color_opacity);
  EXPECT_EQ(both.underline, TriState::NotSet);
  EXPECT_EQ(both.bold, TriState::NotSet);
  // NaN does not equal itself, so two such sizes are not shared.
  EXPECT_FALSE(intersect_text_styles(sized(kNaN), sized(kNaN)).size);

  EXPECT_EQ(shared_text_style_of_runs(Runs{run("x", a)}), a);
  // The empty run has to be skipped: its style sets nothing, and intersecting with it would leave
  // nothing in common. A single run, as above, hands back its style whole, colour and underline
  // included.
  const auto shared = shared_text_style_of_runs(Runs{run("x", a), run(""), run("y", b)});
  ASSERT_TRUE(shared);
  EXPECT_EQ(*shared, both);
  EXPECT_FALSE(shared_text_style_of_runs(Runs{run("x", sized(10)), run("y", sized(11))}));
  EXPECT_FALSE(shared_text_style_of_runs(Runs{run("")}));
}

TEST(CjkText, FamiliesAndSizes) {
  TextStyle arial;
  arial.font_family = "Arial";
  TextStyle lower = arial;
  lower.font_family = "arial";
  TextStyle cambria;
  cambria.font_family = "Cambria";
  // Families are compared without regard to case and the first spelling is kept, so the fallback
  // adds no third entry.
  EXPECT_EQ(collect_run_font_families(Runs{run("a", arial), run("b", lower), run("c", cambria)}, "ARIAL"),
            (std::vector<std::string>{"Arial", "Cambria"}));
  EXPECT_EQ(collect_run_font_families(Runs{run("a")}, std::nullopt), (std::vector<std::string>{"Libertinus Serif"}));
  EXPECT_EQ(runs_max_font_size(Runs{run("a", sized(10)), run("b", sized(kNaN)), run("c", sized(12))}), 12.0);
  EXPECT_FALSE(runs_max_font_size(Runs{run("a")}));
  TextStyle shifted;
  shifted.baseline_shift = 0.2;
  EXPECT_TRUE(runs_are_plain(Runs{}));
  EXPECT_FALSE(runs_are_plain(Runs{run("a", shifted)}));
  EXPECT_FALSE(runs_are_plain(Runs{run("a\vb")}));
}

// Word's single line is the face's own; a slide's is 1.2 em whatever the face.
TEST(CjkText, MultipleRuleSnapsTheTopWhateverTheExtents) {
  TextStyle dejavu = sized(11);
  dejavu.font_family = "DejaVu Sans";
  model::ParagraphStyle one_and_a_half;
  one_and_a_half.line_spacing = model::LineSpacing{0, 1.5};
  const auto edges = runs_text_edges(Runs{run("x", dejavu)}, one_and_a_half);
  const fonts::FontLineMetrics face = fonts::family_line_metrics("DejaVu Sans");
  if (!edges || !face.present) GTEST_SKIP() << "no face for the family";
  // 0.9 em times 1.5 is 1.35 em, or 14.85 pt at 11 pt, which snaps to 15 pt.
  EXPECT_DOUBLE_EQ(edges->top, 15.0 / 11);
  EXPECT_NEAR(edges->top + edges->bottom, face.line_height * 1.5, 1e-9);
  // If the face's own line were 1.2 em too, the document rule and the slide rule could not be told
  // apart here.
  EXPECT_GT(std::abs(face.line_height - 1.2), 0.01);
  const SlideContentScope slide(true);
  const auto on_slide = runs_text_edges(Runs{run("x", dejavu)}, one_and_a_half);
  ASSERT_TRUE(on_slide);
  EXPECT_DOUBLE_EQ(on_slide->top, 15.0 / 11);
  EXPECT_DOUBLE_EQ(on_slide->top + on_slide->bottom, 1.2 * 1.5);
}

// A damaged file's 1638 pt text at 10 or 132 lines asked the engine for lines of tens of
// thousands of points, which it lays out in time growing with their square.
TEST(CjkText, SpacedLinesStopAtTheLargestPitch) {
  const fonts::FontLineMetrics face = fonts::family_line_metrics("DejaVu Sans");
  if (!face.present) GTEST_SKIP() << "no face for the family";
  const double line = face.line_height;
  struct Case {
    double size, multiple, lines;  // the pitch a paragraph of the size gets, in its single lines; 0: the largest
  };
  const Case cases[] = {
      {11, 2.0, 2.0},   // ordinary spacing is kept
      {11, 132, 0},     // spaced past the largest pitch
      {1638, 10, 1.0},  // taller glyphs keep single spacing
      {1638, 132, 1.0},
      {400, 3, 3.0},
  };
  for (const Case& c : cases) {
    TextStyle dejavu = sized(c.size);
    dejavu.font_family = "DejaVu Sans";
    model::ParagraphStyle spaced;
    spaced.line_spacing = model::LineSpacing{0, c.multiple};
    const Runs runs{run("x", dejavu)};
    const auto edges = runs_text_edges(runs, spaced);
    ASSERT_TRUE(edges);
    const double pitch = c.lines > 0 ? c.size * line * c.lines : kMaxLinePitchPt;
    EXPECT_NEAR((edges->top + edges->bottom) * c.size, pitch, 0.01 * pitch) << c.size << " " << c.multiple;
    // The body paragraph measures its lines by its own rule; it stops at the same pitch.
    const auto body = paragraph_line_edges(runs, spaced, std::nullopt);
    ASSERT_TRUE(body);
    // Just an upper bound, as the body rule may differ below it. The 1.5 em leaves room for glyphs
    // so tall that their single line already passes the limit.
    EXPECT_LE((body->top + body->bottom) * c.size, std::max(kMaxLinePitchPt, 1.5 * c.size)) << c.size;
  }
}

TEST(CjkText, FixedLineEdges) {
  // A 24 pt line at 12 pt is 2 em, which the two edges share; the top of 1.75 em is 21 pt, again a
  // whole point.
  const model::TextEdges edges = fixed_line_text_edges(24, 12, 0.96);
  EXPECT_DOUBLE_EQ(edges.top, 1.75);
  EXPECT_DOUBLE_EQ(edges.bottom, 0.25);
  model::ParagraphStyle exact;
  exact.line_spacing = model::LineSpacing{1, 24};
  exact.text_edges = model::TextEdges{0.8, 0.2};
  EXPECT_FALSE(runs_text_edges(Runs{run("x", sized(12))}, exact));
  EXPECT_FALSE(runs_multiple_line_metrics(Runs{run("x", sized(12))}, exact));
  model::ParagraphStyle none;
  // Two equal sizes are not mixed, and a run without a size cannot be compared, so neither list
  // gives metrics.
  EXPECT_FALSE(mixed_size_line_metrics(Runs{run("x", sized(10)), run("y", sized(10))}, none));
  EXPECT_FALSE(mixed_size_line_metrics(Runs{run("x", sized(10)), run("y")}, none));
}

}  // namespace
}  // namespace line_metrics_test
}  // namespace kestrevane::typst_gen

/*
 * Checks how paragraph properties turn into Typst settings: leading, justification, direction,
 * indents, tab stops and text edges. Most tests feed a style and its runs to one writer and
 * compare the exact markup, so the order of the emitted rules is part of what is fixed. Lengths
 * come out in points when a run carries a size and in em or as nothing otherwise. Indents do not
 * count as layout settings; they are split into a side inset and a hanging or first-line indent.
 */
#include "kestrevane/typst_gen/lists/paragraph_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrevane/markup/text_state.h"


namespace kestrevane::typst_gen {
namespace {

using model::ParagraphStyle;
using Runs = std::vector<model::Run>;

model::Run run(std::string text, std::optional<double> size = std::nullopt) {
  model::Run r;
  r.text = std::move(text);
  r.style.size = size;
  return r;
}

std::string settings(const ParagraphStyle& style, const Runs& runs) {
  std::string out;
  write_paragraph_settings(out, style, runs);
  return out;
}

TEST(ParagraphSettings, LeadingJustificationAndDirection) {
  struct Case {
    const char* name;
    ParagraphStyle style;
    Runs runs;
    std::string expected;
  };
  ParagraphStyle auto_spaced;
  // Automatic spacing multiplies Typst's default leading of 0.65em: 1.5 × 0.65 is 0.975, and the
  // expected text carries the rounding of the double product. The exact and at-least forms pass
  // their points through unchanged.
  auto_spaced.line_spacing = model::LineSpacing{0, 1.5};
  ParagraphStyle exact;
  exact.line_spacing = model::LineSpacing{1, 14};
  ParagraphStyle at_least;
  at_least.line_spacing = model::LineSpacing{2, 13.5};
  ParagraphStyle justified;
  justified.alignment = 3;
  // Copied from the justified style, so this case expects leading, justification and direction
  // together, in that order.
  ParagraphStyle right_to_left = justified;
  right_to_left.line_spacing = model::LineSpacing{1, 12};
  right_to_left.right_to_left = model::TriState::On;
  const std::string justify =
      "  #set par(justify: true, linebreaks: \"simple\")\n  #set text(spacing: 75%)\n";
  const std::string limits = "  #set par(justification-limits: (spacing: (min: 80%, max: 0.0001% + 0.5em)))\n";
  const Case cases[] = {
      {"auto 1.5", auto_spaced, {run("a")}, "  #set par(leading: 0.9750000000000001em)\n"},
      {"exact 14", exact, {run("a")}, "  #set par(leading: 14pt)\n"},
      {"at least", at_least, {run("a")}, "  #set par(leading: 13.5pt)\n"},
      {"justified", justified, {run("a")}, justify},
      {"justified, automatic space once", justified, {run("a"), run("b\uE001c"), run("\uE001")}, justify + limits},
      {"right-to-left last", right_to_left, {run("a")}, "  #set par(leading: 12pt)\n" + justify +
                                                          "  #set text(dir: rtl)\n"},
      {"nothing set", ParagraphStyle{}, {run("a")}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(settings(c.style, c.runs), c.expected) << c.name;
  {
    // A document that squeezes punctuation lets the spaces narrow to half their width too.
    const markup::PunctuationSqueezeScope squeeze(true);
    // The squeeze setting lasts as long as the scope object, so the inner braces keep it away from
    // the checks that follow.
    EXPECT_EQ(settings(justified, {run("b\uE001c")}),
              justify + "  #set par(justification-limits: (spacing: (min: 50%, max: 0.0001% + 0.5em)))\n");
  }
  // When the edges written next set the leading, only the rest is written here.
  std::string out;
  write_paragraph_settings(out, right_to_left, Runs{run("a")}, true);
  EXPECT_EQ(out, justify + "  #set text(dir: rtl)\n");
}

// A space of 0 counts because it is set at all, whereas indents are left out whatever their value.
TEST(ParagraphSettings, LayoutSettingsCountPresenceNotIndents) {
  ParagraphStyle zero_space;
  zero_space.space_before = 0.0;
  ParagraphStyle indented;
  indented.indent_left = 36;
  indented.first_line_indent = -18;
  ParagraphStyle rule;
  rule.horizontal_rule = model::HorizontalRule{};
  EXPECT_TRUE(paragraph_has_layout_settings(zero_space));
  EXPECT_TRUE(paragraph_has_layout_settings(rule));
  EXPECT_FALSE(paragraph_has_layout_settings(indented));
  EXPECT_FALSE(paragraph_has_layout_settings(ParagraphStyle{}));
}

TEST(ParagraphSettings, HangingIndentsAndTheirOpenings) {
  struct Case {
    std::optional<double> left;
    std::optional<double> first;
    std::optional<double> hang;
    double inset_left;
    const char* opening;
  };
  // The hang is the negative first-line indent, limited by the left indent, and the inset is what
  // remains: 36 with -18 gives 18 and 18, while 10 with -18 gives 10 and 0. Without a left indent
  // nothing can hang, so the negative amount stays on the first line. The 0.00005 is small enough
  // to count as no indent.
  const Case cases[] = {
      {36, -18, 18, 18, "#par(hanging-indent: 18pt)["},
      {10, -18, 10, 0, "#par(hanging-indent: 10pt)["},
      {std::nullopt, -18, std::nullopt, 0, "#par(first-line-indent: (amount: -18pt, all: true))["},
      {20, 12, std::nullopt, 20, "#par(first-line-indent: (amount: 12pt, all: true))["},
      {20, 0.00005, std::nullopt, 20, "#par["},
  };
  for (const Case& c : cases) {
    ParagraphStyle style;
    style.indent_left = c.left;
    style.first_line_indent = c.first;
    style.indent_right = -5;  // counts as 0
    EXPECT_EQ(paragraph_hanging_indent(style), c.hang);
    const model::Insets insets = paragraph_side_insets(style);
    EXPECT_EQ(insets.left, c.inset_left);
    EXPECT_EQ(insets.right, 0.0);
    std::string out;
    write_indented_paragraph(out, style, Runs{run("x")}, true);
    EXPECT_EQ(out.rfind(c.opening, 0), 0u) << out;
  }
}

TEST(ParagraphSettings, HangingParagraphGetsATabStopAtTheHang) {
  ParagraphStyle style;
  style.indent_left = 36;
  style.first_line_indent = -18;
  style.tab_stops = std::vector<model::TabStop>{{100, 0, 0}};
  std::string out;
  write_indented_paragraph(out, style, Runs{run("\u2022\tItem")}, true);
  // The paragraph's one stop is at 100, so a stop at 18 can come only from the hang.
  const std::size_t added = out.find("< 18pt");
  ASSERT_NE(added, std::string::npos) << out;
  EXPECT_LT(added, out.find("< 100pt"));
  // A stop of the paragraph's own within the tolerance of the hang takes its place, so no second
  // stop at 18 is added.
  style.tab_stops = std::vector<model::TabStop>{{18.00005, 2, 0}};
  out.clear();
  write_indented_paragraph(out, style, Runs{run("a\tb")}, true);
  EXPECT_EQ(out.find("< 18pt"), std::string::npos);
  // A non-positive interval of the paragraph is 36.
  style.default_tab_width = 0;
  EXPECT_NE(out.find(", 36)"), std::string::npos);
}

TEST(ParagraphSettings, DefaultLeadingAndFixedEdges) {
  std::string out;
  // Both runs are 12 pt, and 12 × 0.65 gives the leading. Without a size, with a line spacing of
  // its own or with the flag set, nothing is written, which is why out can stay empty across the
  // next calls.
  write_default_leading(out, false, std::nullopt, Runs{run("a", 12), run("b", 12)}, "");
  EXPECT_EQ(out, "#set par(leading: 7.800000000000001pt)\n");
  out.clear();
  write_default_leading(out, false, std::nullopt, Runs{run("a")}, "");
  EXPECT_EQ(out, "");
  write_default_leading(out, false, model::LineSpacing{0, 1}, Runs{run("a", 12)}, "");
  write_default_leading(out, true, std::nullopt, Runs{run("a", 12)}, "");
  EXPECT_EQ(out, "");
  // The largest run sets the edges: 10 × 0.8 = 8 and 10 × 0.2 = 2. The 8 pt run would have given
  // 6.4.
  EXPECT_EQ(write_fixed_text_edges(Runs{run("a", 8), run("b", 10)}, 0.8, 0.2),
            "#set text(top-edge: 8pt, bottom-edge: -2pt)\n#set par(leading: 0pt)\n");
  EXPECT_EQ(write_fixed_text_edges(Runs{run("a")}, 0.8, 0.2),
            "#set text(top-edge: 0.8em, bottom-edge: -0.2em)\n#set par(leading: 0pt)\n");
}

// The heights are 1.2 times the size used: 20 gives 24, and 10 gives 12 once the larger size is
// cleared. A run without a size does not count as 11 beside a sized one, but on its own it is
// measured at Typst's default of 11 pt, giving 13.2.
TEST(ParagraphSettings, NaturalLineHeightIsTheMeasuredLineAtTheLargestSize) {
  Runs runs = {run("a", 10), run("b", 20), run("c")};
  runs[1].style.font_family = "Noto Serif";
  const auto height = runs_natural_line_height(runs);
  ASSERT_TRUE(height);
  EXPECT_NEAR(*height, 24.0, 1e-9);
  runs[1].style.size.reset();
  EXPECT_NEAR(runs_natural_line_height(runs).value_or(0), 12.0, 1e-9);
  runs = {run("c")};
  runs[0].style.font_family = "Noto Serif";
  EXPECT_NEAR(runs_natural_line_height(runs).value_or(0), 13.2, 1e-9);
}

}  // namespace
}  // namespace kestrevane::typst_gen

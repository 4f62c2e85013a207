/*
 * Checks the helpers that list writing uses to reduce runs to one shared style, find the gap
 * between two items, choose a font family for measuring and open marker markup. Small builders
 * make runs, styles and items with just the fields a test varies, and the tests compare returned
 * values or exact markup. Several results are optional, and an empty one means that nothing was
 * set, which differs from a gap of zero.
 */
#include "kestrevane/typst_gen/lists/common_run_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrevane::typst_gen {
namespace common_run_style_test {
namespace {

using Runs = std::vector<model::Run>;

model::Run run(std::string text, model::TextStyle style = {}) {
  model::Run r;
  r.text = std::move(text);
  r.style = std::move(style);
  return r;
}

model::TextStyle sized(double size, std::optional<model::Rgb> color = std::nullopt) {
  model::TextStyle style;
  style.size = size;
  style.color = color;
  return style;
}

model::ListItem item(std::optional<double> before, std::optional<double> after) {
  model::Paragraph paragraph;
  paragraph.style.space_before = before;
  paragraph.style.space_after = after;
  paragraph.runs = {run("x", sized(10))};
  model::ListItem list_item;
  list_item.paragraphs = {paragraph};
  return list_item;
}

// The starting style loses each field on which a visible run disagrees: 11 pt red against 11 pt
// blue keeps the size and drops the colour. Placeholder, empty and footnote runs have no say, so
// their sizes 20 and 8 change nothing.
TEST(CommonRunStyle, PlaceholderAndEmptyRunsDoNotNarrowTheStyle) {
  const model::Rgb red{255, 0, 0};
  const model::Rgb blue{0, 0, 255};
  model::Run note = run("x", sized(8));
  // An empty footnote is enough to exclude the run, although its text "x" would otherwise count as
  // visible.
  note.footnote = Runs{};
  struct Case {
    Runs runs;
    model::TextStyle expected;
  };
  const Case cases[] = {
      {{run("a", sized(11, red)), run("b", sized(11, blue))}, sized(11)},
      {{run("\uE000\uE001", sized(20)), run("", sized(20)), note}, sized(11, red)},
      {{run("\uE000\uE001x", sized(20))}, model::TextStyle{}},
      {{}, sized(11, red)},
  };
  for (const Case& c : cases) EXPECT_EQ(common_run_style(sized(11, red), c.runs), c.expected);
  EXPECT_FALSE(run_has_visible_text(run("\uE000\uE001")));
  EXPECT_TRUE(run_has_visible_text(run("\uE000\uE001!")));
  EXPECT_TRUE(is_empty_paragraph_placeholder_run(Runs{run("\uE000\uE001")}));
  // The placeholder must be the sole run; even an empty second run makes the answer false.
  EXPECT_FALSE(is_empty_paragraph_placeholder_run(Runs{run("\uE000\uE001"), run("")}));
}

TEST(CommonRunStyle, GapBetweenItemsIsTheLargerSpacing) {
  // The gap is the larger of 6 after and 10 before, not their sum of 16.
  model::ListItem earlier = item(std::nullopt, 6);
  model::ListItem later = item(10, std::nullopt);
  // Both keep automatic leading: the line pitch is skipped on request.
  EXPECT_EQ(list_items_have_spacing(true, earlier, later), 10.0);
  EXPECT_EQ(list_items_have_spacing(false, earlier, later), 20.0);  // plus the 10 pt pitch
  // A negative spacing is raised to 0 but still counts as set. In the next check the 3 pt lie
  // after the later item, outside the gap, so the result is empty.
  EXPECT_EQ(list_items_have_spacing(true, item(std::nullopt, -4), item(std::nullopt, std::nullopt)), 0.0);
  EXPECT_EQ(list_items_have_spacing(true, item(std::nullopt, std::nullopt), item(std::nullopt, 3)), std::nullopt);
  EXPECT_EQ(list_items_have_spacing(true, model::ListItem{}, later), std::nullopt);
}

TEST(CommonRunStyle, MeasuringFamily) {
  model::ParagraphStyle auto_spaced;
  auto_spaced.line_spacing = model::LineSpacing{0, 1.15};
  model::ParagraphStyle exact;
  exact.line_spacing = model::LineSpacing{1, 12};
  EXPECT_EQ(runs_font_family_or_default({}, auto_spaced), "Libertinus Serif");
  // Exact spacing with no runs yields no family, while automatic spacing falls back to a default
  // one.
  EXPECT_EQ(runs_font_family_or_default({}, exact), std::nullopt);
  auto_spaced.line_font_family = "Noto Serif";
  EXPECT_EQ(runs_font_family_or_default({}, auto_spaced), "Noto Serif");
}

TEST(CommonRunStyle, MarkerMarkupAndBox) {
  std::string plain;
  write_list_marker(plain, std::nullopt, model::TextStyle{});
  EXPECT_EQ(plain.rfind("#", 0), 0u);
  EXPECT_EQ(plain.find("#text("), std::string::npos);
  std::string styled;
  write_list_marker(styled, std::nullopt, sized(9));
  EXPECT_EQ(styled.rfind("#text(size: 9pt)[#", 0), 0u) << styled;
  EXPECT_EQ(styled.back(), ']');
  std::string box;
  // Leaves the content bracket and the outer parenthesis open, so the caller has to write the body
  // and then close both.
  write_fixed_width_box_open(box, 18.5);
  EXPECT_EQ(box, "#box(width: 18.5pt, align(left)[");
}

}  // namespace
}  // namespace common_run_style_test
}  // namespace kestrevane::typst_gen

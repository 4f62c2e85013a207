// Floating and inline text boxes and the paragraphs inside them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kestrevane/typst_gen/text/text_boxes.h"

namespace kestrevane::typst_gen {
namespace text_boxes_test {
namespace {

model::Block text_block(std::string text) {
  model::Paragraph paragraph;
  model::Run run;
  run.text = std::move(text);
  paragraph.runs.push_back(run);
  return model::Block{paragraph};
}

// Sets just the size and one paragraph; whatever else a case depends on, such as rotation or
// anchors, it assigns itself.
model::FloatingTextBox box_of(double width, double height) {
  model::FloatingTextBox box;
  box.width = width;
  box.height = height;
  box.blocks.push_back(text_block("Hello"));
  return box;
}

// A false result is recorded with EXPECT, because ASSERT works only in functions returning void,
// and the text written so far still comes back. The context is taken by reference, so counter
// changes carry over from one call to the next.
std::string body(const model::FloatingTextBox& box, TypstGenContext& context) {
  std::string out;
  EXPECT_TRUE(write_floating_text_box_body(out, box, context));
  return out;
}

bool contains(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

// A rotated box turns about its top left corner, so a move has to bring its centre back. For 100
// by 50 the centre (50, 25) lands on (-25, 50) after 90 degrees, hence dx 50 + 25 = 75 and dy 25 -
// 50 = -25. At 180 degrees it lands on (-50, -25), and the dy of 50 shows a floating-point
// rounding error in its last digits.
TEST(FloatingTextBox, InsetsAndRotation) {
  struct Case {
    const char* name;
    std::optional<double> rotation;
    model::Insets insets;
    const char* expected;
    // Whether a rotate call must appear. A NaN rotation counts as none and yields the plain box.
    bool wrapper;
  };
  const Case cases[] = {
      {"insets 0", std::nullopt, {}, "#box(width: 100pt, height: 50pt, inset: 0pt)[\n", false},
      {"four-side insets", std::nullopt, {3.6, 7.2, 3.6, 7.2},
       "inset: (top: 3.6pt, right: 7.2pt, bottom: 3.6pt, left: 7.2pt)", false},
      {"rotated 90", 90.0, {}, "#move(dx: 75pt, dy: -25pt)[#rotate(90deg, origin: top + left, reflow: false)[", true},
      {"rotated 180", 180.0, {}, "#move(dx: 100pt, dy: 49.99999999999999pt)[", true},
      {"NaN rotation", std::numeric_limits<double>::quiet_NaN(), {}, "#box(width: 100pt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::FloatingTextBox box = box_of(100, 50);
    box.rotation = c.rotation;
    box.insets = c.insets;
    TypstGenContext context;
    const std::string out = body(box, context);
    EXPECT_TRUE(contains(out, c.expected)) << out;
    EXPECT_EQ(contains(out, "#rotate("), c.wrapper) << out;
    EXPECT_FALSE(contains(out, "nan")) << out;
  }
}

// The page is 612 wide with margins of 72, so the text area is 468 and a centred box of 100 starts
// at 72 + (468 - 100) / 2 = 256. Place offsets count from the anchor, so the anchor's own position
// is subtracted, and it is bound only for an axis measured against the page.
TEST(FloatingTextBox, PlacementForms) {
  struct Case {
    const char* name;
    bool page_known;
    std::uint8_t vertical_anchor;
    std::uint8_t horizontal_alignment;
    const char* expected;
  };
  const Case cases[] = {
      {"centred in the margin", true, 1, 1,
       "#context [\n#let anchor_x = here().position().x\n#let anchor_y = here().position().y\n"
       "#place(top + left, dx: 256pt - anchor_x, dy: 72pt - anchor_y)[\n"},
      {"relative to the paragraph", true, 2, 1,
       "#context [\n#let anchor_x = here().position().x\n#place(top + left, dx: 256pt - anchor_x, dy: 7pt)[\n"},
      {"no alignment", true, 1, 255, "#context [\n#let anchor_y = here().position().y\n#place(top + left, dx: 0pt"},
      {"no page", false, 1, 1, "#place(top + left, dx: 0pt, dy: 7pt)[\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::FloatingTextBox box = box_of(100, 50);
    box.relative_to_margins = 1;
    box.vertical_anchor = c.vertical_anchor;
    box.vertical_alignment = 0;
    box.horizontal_alignment = c.horizontal_alignment;
    TypstGenContext context;
    // Without a page size and margins no absolute position can be worked out; the expected
    // fallback is dx 0 with the 7 passed below as dy.
    if (c.page_known) {
      context.page_size_in_force = Size2{612, 792};
      context.page_margins_in_force = Margins4{72, 72, 72, 72};
    }
    std::string out;
    ASSERT_TRUE(write_floating_text_box_at_anchor(out, box, context, false, 7));
    // Searching backwards from position 0 can match only at the very start, so the expected text
    // must open the output.
    EXPECT_EQ(out.rfind(c.expected, 0), 0u) << out;
  }
}

TEST(FloatingTextBox, ContentAnchors) {
  model::FloatingTextBox box = box_of(100, 50);
  TypstGenContext context;
  // The counter's value becomes the suffix of the generated names. From 3, the first box takes 3
  // and the second takes 4, which leaves 5.
  context.text_box_counter = 3;
  box.content_anchor = 2;
  std::string out = body(box, context);
  EXPECT_TRUE(contains(out, "#let floating_text_box_content_3 = block(width: 100pt)[\n")) << out;
  EXPECT_TRUE(contains(out, "    #v(floating_text_box_slack_3)\n")) << out;
  EXPECT_EQ(context.text_box_counter, 4u);
  // Half the slack goes above the content here, where anchor 2 put all of it there.
  box.content_anchor = 1;
  out = body(box, context);
  EXPECT_TRUE(contains(out, "#v(floating_text_box_slack_4 / 2)")) << out;

  // Top-anchored text starts right at the box's top inset: not lifted over it.
  box.content_anchor = 0;
  out = body(box, context);
  EXPECT_TRUE(contains(out, "#block(width: 100pt)[\n")) << out;
  EXPECT_FALSE(contains(out, "dy: -")) << out;
  // Still 5: top-anchored content needs no slack and so uses up no number.
  EXPECT_EQ(context.text_box_counter, 5u);
  model::List list;
  box.blocks = {model::Block{list}};
  out = body(box, context);
  EXPECT_FALSE(contains(out, "dy: -6pt")) << out;
}

TEST(InlineTextBox, RestoresTheContextAndClipsOnlyWhenAllowed) {
  model::InlineTextBox box;
  box.width = 80;
  box.height = 30;
  box.blocks.push_back(text_block("inner"));
  TypstGenContext context;
  context.container_width = 400;
  context.line_grid = 15;
  context.tab_stop = 20;
  context.flow_page_mode = true;
  // Both passes share one context, so the second starts from whatever the first left behind, and
  // the checks after the loop cover both.
  for (const bool allowed : {false, true}) {
    std::string out;
    ASSERT_TRUE(write_inline_text_box(out, box, 4, allowed, 20, context));
    EXPECT_EQ(contains(out, "clip: true"), allowed) << out;
    // The drop counts only for boxes holding a drawing group.
    EXPECT_FALSE(contains(out, "baseline:")) << out;
    EXPECT_TRUE(contains(out, "inset: (top: 0pt, right: 0pt, bottom: 0pt, left: 0pt)")) << out;
  }
  EXPECT_EQ(context.container_width, 400);
  EXPECT_EQ(context.line_grid, 15);
  EXPECT_EQ(context.tab_stop, 20);
  EXPECT_TRUE(context.flow_page_mode);
}

TEST(BoxParagraphs, Forms) {
  struct Case {
    const char* name;
    model::Paragraph paragraph;
    bool no_wrap;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  model::Paragraph blank;
  blank.style.mark_style = model::TextStyle{};
  blank.style.mark_style->size = 10;
  model::Run breaks;
  breaks.text = "\v\v";
  blank.runs.push_back(breaks);

  model::Paragraph quoted;
  model::Run quote;
  quote.text = "\xE3\x80\x8C" "quoted";
  quoted.runs.push_back(quote);

  // The samples are built by copying one another, so a change here also reaches the three below.
  // The new text drops the opening bracket, which is why this case expects no empty box.
  model::Paragraph hanging = quoted;
  hanging.runs.front().text = "text";
  // The first line starts at 10 - 5 = 5, which becomes the left inset, and the later lines hang 5
  // further in.
  hanging.style.indent_left = 10;
  hanging.style.first_line_indent = -5;

  model::Paragraph tiny = hanging;
  tiny.style.indent_left.reset();
  // Small enough to be treated as no indent at all.
  tiny.style.first_line_indent = 0.00005;

  model::Paragraph right = hanging;
  right.style.indent_left.reset();
  right.style.first_line_indent.reset();
  right.style.alignment = 2;
  right.runs.front().style.letter_spacing = 1.5;

  model::Paragraph zero_width = tiny;
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one.
  zero_width.runs.front().text = "a\xE2\x80\x8B" "b";

  const Case cases[] = {
      {"blank with mark style", blank, false, {"#block(above: 0pt, below: 0pt, height: "}, {"#box[]"}},
      {"opening bracket", quoted, false, {"#box[]"}, {}},
      {"hanging indent", hanging, false,
       {", width: 100%, inset: (top: 0pt, right: 0pt, bottom: 0pt, left: 5pt)", "#par(hanging-indent: 5pt)["},
       {"#box[]"}},
      {"first line below the threshold", tiny, false, {}, {"first-line-indent", "hanging-indent"}},
      {"right aligned with letter spacing", right, false, {"#block(width: 100%)[#set align(right)\n", "#h(1.5pt)"}, {}},
      {"no wrap drops zero-width spaces", zero_width, true,
       {"let unwrapped = box[ab]; box(width: measure(unwrapped).width"}, {"\xE2\x80\x8B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    write_text_box_paragraph(out, c.paragraph, 200, c.no_wrap, 0);
    for (const char* text : c.present) EXPECT_TRUE(contains(out, text)) << out;
    for (const char* text : c.absent) EXPECT_FALSE(contains(out, text)) << out;
    // Calling back() requires a non-empty string, so each form has to write something.
    EXPECT_EQ(out.back(), '\n');
  }
}

// Two breaks make three lines, so the height must be three times that of the empty paragraph. Both
// break characters count, alone or mixed.
TEST(BoxParagraphs, BlankParagraphHeightCountsEveryLineBreak) {
  model::Paragraph one;
  one.style.mark_style = model::TextStyle{};
  one.style.mark_style->size = 10;
  std::string single;
  write_text_box_paragraph(single, one, 200, false, 0);
  // Skips the eight characters of the label; stod then stops at the unit.
  const auto height_of = [](const std::string& out) {
    const std::size_t at = out.find("height: ");
    return std::stod(out.substr(at + 8));
  };
  for (const char* text : {"\v\v", "\n\n", "\v\n"}) {
    model::Paragraph two_breaks = one;
    model::Run run;
    run.text = text;
    // Matches the mark size, so that all three lines are equally high and the factor is exactly 3.
    run.style.size = 10;
    two_breaks.runs.push_back(run);
    std::string out;
    write_text_box_paragraph(out, two_breaks, 200, false, 0);
    EXPECT_NEAR(height_of(out), 3 * height_of(single), 1e-9) << out;
  }
}

}  // namespace
}  // namespace text_boxes_test
}  // namespace kestrevane::typst_gen

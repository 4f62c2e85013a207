// Slide elements: pictures with their wrappers, SmartArt fallbacks, text shapes, and
// whole slides through the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "image/encode.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/fonts/substitution.h"
#include "base/fmt_number.h"
#include "kestrevane/model/block.h"
#include "kestrevane/typst_gen/shapes/placed_elements.h"
#include "kestrevane/typst_gen/shapes/text_shapes.h"
#include "kestrevane/typst_gen/text/text_boxes.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::typst_gen {
namespace placed_elements_test {
namespace {

namespace img = qv::image;

// Callers stream the whole output after the check, because a bare false would not show what was
// written instead.
bool contains(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

// Only the first channel of each pixel varies; its value is the byte index, wrapped at 256. The
// picture's content does not matter here, only that it is a valid PNG.
std::vector<std::uint8_t> small_png(std::uint32_t width, std::uint32_t height) {
  img::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.layout = img::Layout::Rgb;
  picture.pixels.assign(std::size_t{width} * height * 3, 0);
  for (std::size_t i = 0; i < picture.pixels.size(); i += 3) picture.pixels[i] = static_cast<std::uint8_t>(i);
  return img::encode_png(picture).value();
}

// The size goes on the element, not on the image. Flip, rotation, shadow and outline stay at the
// model's defaults; tests change them through the image held in kind.
model::FixedElement picture_element(double x, double y, double width, double height) {
  model::Image image;
  image.data = small_png(4, 4);
  model::FixedElement element;
  element.kind = image;
  element.x = x;
  element.y = y;
  element.width = width;
  element.height = height;
  return element;
}

// A failed write is recorded, yet the text so far is still returned, so the caller's own checks
// run and print it.
std::string write(const model::FixedElement& element, double container_height, TypstGenContext& context) {
  std::string out;
  EXPECT_TRUE(write_fixed_element(out, element, container_height, context));
  return out;
}

TEST(FixedPicture, BottomRuleUsesSinglePrecision) {
  // The bottom lands on 540 in double precision and below it in single precision.
  const double y = 803665.0 / 12700;
  // 803665 and 6054335 add up to 6858000, which divided by 12700 is exactly 540, so the picture's
  // bottom meets the container's edge.
  const double height = 6054335.0 / 12700;
  // Compared exactly on purpose: y itself is about 63.280709, so the expected value differs from
  // it only in the sixth decimal. Doing the sum in another precision or order would break this
  // check.
  EXPECT_EQ(fixed_element_dy(picture_element(0, y, 100, height), 540), 63.280704498291016);
  // Reaching past the bottom in both, and by less in single precision: no correction.
  EXPECT_EQ(fixed_element_dy(picture_element(0, y, 100, 6055335.0 / 12700), 540), y);
  // At the top, or rotated, the picture keeps its own y.
  EXPECT_EQ(fixed_element_dy(picture_element(0, 0, 100, 540), 540), 0.0);
  model::FixedElement rotated = picture_element(0, y, 100, height);
  // Having a rotation is enough to switch the correction off; position and size are the same as in
  // the first check.
  std::get<model::Image>(rotated.kind).rotation = 90;
  EXPECT_EQ(fixed_element_dy(rotated, 540), y);
}

// Mirroring about the left edge throws the picture to the left of its place, so it is moved back
// by its width of 100. The hard shadow grows with the outline: a width of 2 adds 1 on each side,
// giving 102 x 52. Its offset is therefore 4 - 1 = 3 across and 0 - 1 = -1 down.
TEST(FixedPicture, WrappersShadowsAndOutlines) {
  struct Case {
    const char* name;
    std::uint8_t flip_h;
    std::optional<double> rotation;
    std::optional<model::Shadow> shadow;
    std::optional<model::LineStyle> outline;
    // Fragments that must appear and fragments that must not. The NaN row has only the second
    // kind, since all it asks is that the bad angle leaves no trace.
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  model::Shadow hard;
  hard.distance = 4;
  // Half opacity is written as an alpha of 128, which is 127.5 rounded up.
  hard.opacity = 0.5;
  model::LineStyle round_join;
  round_join.width = 2;
  model::LineStyle miter = round_join;
  // This join gives the shadow square corners, radius 0, where the default join rounds them by
  // half the line width.
  miter.join = 2;
  model::LineStyle none = round_join;
  // This dash style means that no line is drawn, so the outline's place stays empty even though a
  // width is set.
  none.dash = model::DashStyle::SolidAlt;
  const Case cases[] = {
      {"flip horizontal", 1, std::nullopt, std::nullopt, std::nullopt,
       {"#move(dx: 100pt, dy: 0pt)[#scale(x: -100%, y: 100%, origin: top + left)["}, {"#rotate("}},
      {"hard shadow, round join", 0, std::nullopt, hard, round_join,
       {"#place(top + left, dx: 3pt, dy: -1pt, rect(width: 102pt, height: 52pt, radius: 1pt, fill: rgb(0, 0, 0, 128)))",
        "#place(top + left)[#rect(width: 100pt, height: 50pt, fill: none, stroke: "},
       {}},
      {"hard shadow, miter join", 0, std::nullopt, hard, miter, {"radius: 0pt, fill: rgb(0, 0, 0, 128)"}, {}},
      {"outline of no line", 0, std::nullopt, std::nullopt, none, {"#place(top + left)[]\n"}, {"#rect("}},
      {"NaN rotation", 0, std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt, {}, {"#rotate(", "nan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::FixedElement element = picture_element(10, 0, 100, 50);
    // A reference into the element, so the settings below change the very picture that is written.
    auto& image = std::get<model::Image>(element.kind);
    image.flip_horizontal = c.flip_h;
    image.rotation = c.rotation;
    image.shadow = c.shadow;
    image.outline = c.outline;
    TypstGenContext context;
    const std::string out = write(element, 540, context);
    for (const char* text : c.present) EXPECT_TRUE(contains(out, text)) << out;
    for (const char* text : c.absent) EXPECT_FALSE(contains(out, text)) << out;
  }
}

// Nodes at different depths are written as a tree, with 16pt of indent per level: 16, 32 and 48
// for B, C and D. The root is bold and has no branch mark. Nodes that all sit at depth 0 become
// numbered boxes with arrows between them.
TEST(SmartArt, ListAndTreeForms) {
  model::fixed_element_kind::SmartArt tree;
  const char* texts[] = {"A", "B", "C", "D"};
  for (std::uint64_t depth = 0; depth < 4; ++depth) tree.nodes.push_back({texts[depth], depth});
  model::FixedElement element;
  element.kind = tree;
  element.width = 200;
  element.height = 100;
  TypstGenContext context;
  std::string out = write(element, 540, context);
  EXPECT_TRUE(contains(out, "#block[#text(weight: \"bold\")[A]]\n#pad(left: 16pt)[\xE2\x94\x9C B]\n"
                            "#pad(left: 32pt)[\xE2\x94\x94 C]\n#pad(left: 48pt)[\xE2\x94\x94 D]\n"))
      << out;

  model::fixed_element_kind::SmartArt list;
  // The first text checks two escapes at once: its stars and hash must not start markup, and the
  // full stop after the number is escaped so that the engine does not see a list item.
  list.nodes = {{"*Q* #x", 0}, {"two", 0}, {"three", 0}};
  element.kind = list;
  out = write(element, 540, context);
  EXPECT_TRUE(contains(out, "[#text(weight: \"bold\")[1\\. ] \\*Q\\* \\#x]")) << out;
  std::size_t arrows = 0;
  // Searching on from at + 1 finds each arrow once. Three boxes have two gaps, so there are two
  // arrows.
  for (std::size_t at = out.find("\xE2\x86\x93"); at != std::string::npos; at = out.find("\xE2\x86\x93", at + 1)) ++arrows;
  EXPECT_EQ(arrows, 2u);

  // Compiled, the numbered boxes show their numbers as text, not as list items.
  const std::string page = "#set page(width: 300pt, height: 300pt, margin: 0pt)\n" + out;
  EXPECT_TRUE(render::testing::compile_markup(page)) << page;
}

// Returns the bare shape and not an element, because write_text_shape takes the two separately and
// each test picks its own box size.
model::TextBoxShape text_shape(std::string text) {
  model::TextBoxShape shape;
  model::Paragraph paragraph;
  model::Run run;
  run.text = std::move(text);
  run.style.size = 18;
  paragraph.runs.push_back(run);
  shape.blocks.push_back(model::Block{paragraph});
  shape.insets = {3.6, 7.2, 3.6, 7.2};
  return shape;
}

// The shape's rotation and the text's own rotation each add a wrapper, yet the whole shape uses up
// one number: the content is named with 5 and the counter moves to 6. Taking a number per wrapper
// would leave gaps or mismatched names.
TEST(TextShape, WrapperFormsTakeOneNumber) {
  model::FixedElement element;
  element.width = 200;
  element.height = 80;
  model::TextBoxShape shape = text_shape("Hello");
  shape.rotation = 90;
  shape.text_rotation = 270;
  element.kind = shape;
  TypstGenContext context;
  context.text_box_counter = 5;
  std::string out;
  ASSERT_TRUE(write_text_shape(out, element, shape, context));
  std::size_t wrappers = 0;
  for (std::size_t at = out.find("#rotate("); at != std::string::npos; at = out.find("#rotate(", at + 1)) ++wrappers;
  EXPECT_EQ(wrappers, 2u) << out;
  EXPECT_TRUE(contains(out, "text_box_content_5")) << out;
  EXPECT_EQ(context.text_box_counter, 6u);

  // The element still holds the earlier shape with valid angles; the writer takes the rotations
  // from the shape argument, so only that has to change.
  shape.rotation = std::numeric_limits<double>::quiet_NaN();
  shape.text_rotation = std::numeric_limits<double>::quiet_NaN();
  out.clear();
  ASSERT_TRUE(write_text_shape(out, element, shape, context));
  EXPECT_FALSE(contains(out, "#rotate(")) << out;
  EXPECT_FALSE(contains(out, "nan")) << out;
}

TEST(TextShape, ContentForms) {
  struct Case {
    const char* name;
    double height;
    // A second run also sets the first one to size 10, so that the line mixes sizes.
    double second_size;  // 0: one run
    // Sets clamp_slack. With it the free space for a middle anchor is held at 0 or more through
    // calc.max; without it the slack may go negative when the text is taller than its box.
    bool shrink;
    std::uint8_t anchor;
    // One fragment that identifies the form chosen. The 0 in the names is the counter of a context
    // that is new for each row.
    const char* expected;
  };
  const Case cases[] = {
      {"one-line fit for mixed sizes", 30, 14, false, 0, "let text_box_scale_width_0 = "},
      // Shrink-on-overflow without the file's scale keeps the text at full size.
      {"shrink-on-overflow, one line too tall", 20 + 7.2, 0, true, 0,
       "#let text_box_content_0 = block(width: 185.60000000000002pt)["},
      {"shrink-on-overflow, middle", 200, 0, true, 1,
       "let text_box_slack_0 = calc.max(192.8pt - measure(text_box_content_0).height, 0pt)"},
      {"plain, middle", 200, 0, false, 1, "let text_box_slack_0 = 192.8pt - measure(text_box_content_0).height"},
      {"plain, bottom", 200, 0, false, 2, "#v(text_box_slack_0)"},
      {"insets above the height", 5, 0, false, 0, "#place(top + left, dx: 7.2pt, dy: 2.5pt, text_box_content_0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::TextBoxShape shape = text_shape("Hello");
    // A reference into the shape, so the sizes have to be changed before the shape is copied into
    // the element below.
    auto& paragraph = std::get<model::Paragraph>(shape.blocks.front().kind);
    if (c.second_size > 0) {
      paragraph.runs.front().style.size = 10;
      model::Run second;
      second.text = " world";
      second.style.size = c.second_size;
      paragraph.runs.push_back(second);
    }
    shape.clamp_slack = c.shrink;
    shape.vertical_anchor = c.anchor;
    model::FixedElement element;
    element.width = 200;
    element.height = c.height;
    element.kind = shape;
    TypstGenContext context;
    std::string out;
    ASSERT_TRUE(write_text_shape(out, element, shape, context));
    EXPECT_TRUE(contains(out, c.expected)) << out;
    if (c.shrink) {
      EXPECT_FALSE(contains(out, "scale(")) << out;
    }
    // Asking where the body stands costs a second layout: only a body that snaps a line asks.
    EXPECT_EQ(contains(out, "#context { let zvk-pptx-grid-origin = here().position().y; [\n"),
              contains(out, "origin: zvk-pptx-grid-origin"))
        << out;
  }
}

TEST(TextShape, AptosWithoutAptosIsNarrowedFromNotoSans) {
  // A conversion whose fonts hold Noto Sans but no Aptos.
  fonts::FontSubstContext fonts_in_use;
  // The families are listed in lower case, while the lookups below use capitals and still match.
  fonts_in_use.available_families = {"noto sans"};
  // The scope keeps a pointer to fonts_in_use, so it is declared after it and destroyed first. It
  // has to stay alive through both writes below.
  const fonts::FontSubstScope scope(&fonts_in_use);
  // Both preconditions are asserted so that a failure in the font setup is not mistaken for a
  // failure of the narrowing.
  ASSERT_FALSE(fonts::is_family_available("Aptos"));
  ASSERT_TRUE(fonts::is_family_available("Noto Sans"));
  model::TextBoxShape shape = text_shape("Aptos text");
  auto& run = std::get<model::Paragraph>(shape.blocks.front().kind).runs.front();
  // The spaces and the lower case are deliberate: the family name must be recognised in spite of
  // both.
  run.style.font_family = " aptos ";
  model::FixedElement element;
  element.width = 200;
  element.height = 200;
  element.kind = shape;
  TypstGenContext context;
  std::string out;
  ASSERT_TRUE(write_text_shape(out, element, shape, context));
  EXPECT_TRUE(contains(out, "scale(x: 91.60000000000001%, y: 100%, origin: top + left, reflow: true)[")) << out;
  // The block is laid out wider to make up for the scaling: 185.6 / 0.916 is about 202.6, and
  // 91.6% of that is 185.6 again, so lines break where the box really ends.
  EXPECT_TRUE(contains(out, "#block(width: " + std::string(qv::base::fmt_number((200.0 - 7.2 - 7.2) / 0.916)) + "pt)[")) << out;
  // Bold Aptos keeps the plain block.
  run.style.bold = model::TriState::On;
  out.clear();
  ASSERT_TRUE(write_text_shape(out, element, shape, context));
  EXPECT_FALSE(contains(out, "91.6")) << out;
}

// A size that is not a number falls back to 12, giving 14.4; a size of 24 gives 28.8. The line
// spacing set afterwards fixes the height at 40 whatever the size of the text.
TEST(TextShape, HelperRules) {
  model::Paragraph paragraph;
  model::Run run;
  run.style.size = std::numeric_limits<double>::quiet_NaN();
  paragraph.runs.push_back(run);
  EXPECT_EQ(paragraph_line_height_estimate(paragraph), 1.2 * 12);
  paragraph.runs.front().style.size = 24;
  EXPECT_NEAR(paragraph_line_height_estimate(paragraph), 28.8, 1e-12);
  paragraph.style.line_spacing = model::LineSpacing{1, 40};
  EXPECT_EQ(paragraph_line_height_estimate(paragraph), 40);

  // The first run has neither text nor footnote and is removed. The third has no text but carries
  // a footnote, and even an empty one is enough to keep it.
  std::vector<model::Run> runs(3);
  runs[1].text = "x";
  runs[2].footnote = std::vector<model::Run>{};
  remove_empty_runs(runs);
  EXPECT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs_contain_line_break(runs));
  // After the removal index 1 is the footnote run. A lone carriage return counts as a line break.
  runs[1].text = "a\rb";
  EXPECT_TRUE(runs_contain_line_break(runs));
}

}  // namespace
}  // namespace placed_elements_test
}  // namespace kestrevane::typst_gen

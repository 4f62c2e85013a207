// Square- and tight-wrapped text boxes, pictures, drawing groups and group members, the
// text beside them, and frames on the same page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "tests/kestrevane/render/test_support.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::a4_section;
using testing::paragraph_block;

model::FloatingTextBox text_box(std::uint8_t wrap, const char* text) {
  model::FloatingTextBox box;
  box.blocks.push_back(paragraph_block(text));
  box.width = 144;
  box.height = 60;
  box.offset_x = 252;
  box.offset_y = 36;
  box.wrap = wrap;
  box.vertical_anchor = 2;
  box.content_anchor = 0;
  return box;
}

model::FloatingImage picture(model::WrapKind wrap) {
  model::FloatingImage image;
  image.image.width = 72;
  image.image.height = 50;
  image.offset_x = 36;
  image.offset_y = 24;
  image.wrap = wrap;
  return image;
}

model::DrawingGroup group_at(model::GroupPosition position, const char* text) {
  model::DrawingGroup group;
  group.width = 100;
  group.height = 50;
  model::TextBoxShape shape_text;
  shape_text.blocks.push_back(paragraph_block(text));
  group.elements.push_back(model::FixedElement{shape_text, 0, 0, 100, 50});
  group.position = position;
  return group;
}

model::FloatingTextBox right_of_margins(std::uint8_t wrap, const char* text) {
  model::FloatingTextBox box = text_box(wrap, text);
  box.relative_to_margins = 1;
  box.horizontal_alignment = 2;
  box.offset_x = 0;
  return box;
}

model::PlacedShape group_member(std::uint8_t wrap) {
  model::PlacedShape shape;
  shape.shape.fill = model::Rgb{200, 0, 0};
  shape.width = 100;
  shape.height = 50;
  shape.x = 36;
  shape.y = 24;
  shape.wrap = wrap;
  return shape;
}

// An A4 page with 72 pt margins, at the top of its flow.
TypstGenContext flow_context() {
  TypstGenContext context;
  context.flow_section = true;
  context.page_size_in_force = Size2{595.28, 841.89};
  context.page_margins_in_force = Margins4{72, 72, 72, 72};
  context.content_width = 595.28 - 144;
  context.content_height = 841.89 - 144;
  return context;
}

TEST(WrappedFloats, StandAtTheirOffsetFromTheParagraph) {
  struct Case {
    const char* name;
    model::Block block;
    const char* placement;
  };
  const Case cases[] = {
      {"square text box", model::Block{text_box(0, "t")}, "#place(left, dx: 252pt, dy: 36pt)[\n"},
      {"tight text box", model::Block{text_box(1, "t")}, "#place(left, dx: 252pt, dy: 36pt)[\n"},
      {"square picture", model::Block{picture(model::WrapKind::Square)},
       "#place(left, dx: 36pt, dy: 24pt)[#box(width: 72pt, height: 50pt)]\n"},
      {"tight picture", model::Block{picture(model::WrapKind::Tight)},
       "#place(left, dx: 36pt, dy: 24pt)[#box(width: 72pt, height: 50pt)]\n"},
  };
  for (const Case& c : cases) {
    TypstGenContext context;
    std::string out;
    ASSERT_TRUE(write_block_spaced(out, c.block, context).ok()) << c.name;
    // A float would stand at the top of the page, whatever its offset; without a vertical
    // alignment the placement counts from the paragraph and adds no line of its own.
    EXPECT_EQ(out.find("float: true"), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(out.rfind(c.placement, 0), 0u) << c.name << "\n" << out;
  }
}

const render::testing::Word* find_word(const std::vector<render::testing::Word>& words, const char* text) {
  const auto found = std::find_if(words.begin(), words.end(), [&](const auto& word) { return word.text == text; });
  return found == words.end() ? nullptr : &*found;
}

TEST(WrappedFloats, TextBoxAndPageFrameLandAtTheirOffsets) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  model::FrameBox frame;
  frame.blocks.push_back(paragraph_block("Framed"));
  frame.x = 144;
  frame.y = 288;
  frame.width = 144;
  model::FloatingTextBox paged = text_box(1, "Paged");
  paged.vertical_anchor = 0;
  paged.horizontal_alignment = 0;
  paged.offset_x = 300;
  paged.offset_y = 600;
  const model::Document document = testing::flow_document({a4_section(
      {paragraph_block("Lead"), model::Block{paged}, model::Block{text_box(0, "Boxed")}, paragraph_block("Anchor"),
       model::Block{picture(model::WrapKind::Square)}, paragraph_block("Second"), model::Block{model::Box(frame)},
       paragraph_block("Closing")})});
  const auto words = testing::compile_word_boxes(testing::generate(document));
  ASSERT_TRUE(words.ok()) << words.error();
  const auto* lead = find_word(*words, "Lead");
  const auto* anchor = find_word(*words, "Anchor");
  const auto* boxed = find_word(*words, "Boxed");
  const auto* framed = find_word(*words, "Framed");
  const auto* paged_word = find_word(*words, "Paged");
  ASSERT_TRUE(lead && anchor && boxed && framed && paged_word);
  // A box anchored to the page counts from the page's corner.
  EXPECT_NEAR(paged_word->y_min, 600, 3);
  EXPECT_NEAR(paged_word->x_min, 300, 2);
  // Nothing pushes the text down from the top margin.
  EXPECT_NEAR(lead->y_min, 72, 6);
  // The box's top is 36 pt below its paragraph's; top-anchored content starts at its top.
  EXPECT_NEAR(boxed->y_min - anchor->y_min, 36, 3);
  EXPECT_NEAR(boxed->x_min, 72 + 252, 2);
  // The frame counts from the text area's corner, not from below other drawings.
  EXPECT_NEAR(framed->y_min, 72 + 288, 6);
  EXPECT_NEAR(framed->x_min, 72 + 144, 2);
}

TEST(WrappedFloats, TextBesideASquareBoxKeepsClearOfIt) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  model::FloatingTextBox box = text_box(0, "Boxed");
  box.offset_y = 0;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word ";
  model::Block beside_box = paragraph_block(text);
  // Paragraphs without layout settings are written bare and never wrap, as beside tables.
  std::get<model::Paragraph>(beside_box.kind).style.indent_left = 6;
  const model::Document document = testing::flow_document(
      {a4_section({model::Block{box}, beside_box, paragraph_block("Closing")})});
  const markup::GeneratedTypst generated = testing::generate(document);
  EXPECT_NE(generated.markup.find("#zvk-float-flow(("), std::string::npos) << generated.markup;
  const auto words = testing::compile_word_boxes(generated);
  ASSERT_TRUE(words.ok()) << words.error();
  const auto* boxed = find_word(*words, "Boxed");
  ASSERT_TRUE(boxed);
  int beside = 0;
  for (const auto& word : *words) {
    if (word.text != "word" || word.y_min > 72 + box.height) continue;
    ++beside;
    EXPECT_LT(word.x_max, 72 + box.offset_x) << word.x_min << ", " << word.y_min;
  }
  EXPECT_GT(beside, 0);
}

TEST(WrappedFloats, GroupsBoxesAndMembersLeaveARegionWhereTheyStand) {
  struct Case {
    const char* name;
    model::Block block;
    const char* region;     // the invisible region text keeps clear of, written first
    const char* placement;  // where the object itself is drawn, after it
    FloatSide side;
    double inset;
  };
  const Case cases[] = {
      {"group from the paragraph", model::Block{model::Box(group_at({30, 10, model::WrapKind::Square, 2, 2}, "g"))},
       "#place(left, dx: 30pt, dy: 10pt)[\n", "#context [\n#place(left, dx: 30pt, dy: 10pt)[\n#block(width: 100pt",
       FloatSide::Right, 130},
      // In mid-column, with an inch and more on each side: text on both.
      {"group from the margins", model::Block{model::Box(group_at({200, 300, model::WrapKind::Tight, 1, 1}, "g"))},
       "#context place(left, dx: 200pt, dy: 372pt - here().position().y)[\n",
       "#place(left, dx: 272pt - here().position().x, dy: 372pt - here().position().y)[\n", FloatSide::Both, 300},
      {"group from the page", model::Block{model::Box(group_at({400, 100, model::WrapKind::Square, 0, 0}, "g"))},
       "#context place(left, dx: 328pt, dy: 100pt - here().position().y)[\n",
       "#place(left, dx: 400pt - here().position().x, dy: 100pt - here().position().y)[\n", FloatSide::Left,
       595.28 - 144 - 328},
      {"box at the right margin", model::Block{right_of_margins(0, "t")}, "#place(left, dx: 307.28pt, dy: 36pt)[\n",
       "#place(left, dx: 379.28pt - anchor_x, dy: 36pt)[\n", FloatSide::Left, 144},
      {"square group member", model::Block{group_member(0)}, "#place(left, dx: 36pt, dy: 24pt)[\n#metadata",
       "#place(left, dx: 36pt, dy: 24pt)[#", FloatSide::Right, 136},
  };
  for (const Case& c : cases) {
    TypstGenContext context = flow_context();
    std::string out;
    ASSERT_TRUE(write_block_spaced(out, c.block, context).ok()) << c.name;
    EXPECT_EQ(out.find("float: true"), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(out.rfind(c.region, 0), 0u) << c.name << "\n" << out;
    EXPECT_NE(out.find(c.placement, 1), std::string::npos) << c.name << "\n" << out;
    ASSERT_EQ(context.floats.size(), 1u) << c.name;
    EXPECT_EQ(context.floats[0].side, c.side) << c.name;
    EXPECT_NEAR(context.floats[0].inset, c.inset, 1e-9) << c.name;
  }
}

TEST(WrappedFloats, ObjectsOverTheTextOrAboveAndBelowItLeaveNoRegion) {
  const model::Block blocks[] = {
      model::Block{model::Box(group_at({30, 10, model::WrapKind::InFrontOfText, 1, 1}, "g"))},
      model::Block{model::Box(group_at({30, 10, model::WrapKind::TopAndBottom, 2, 2}, "g"))},
      model::Block{right_of_margins(5, "t")},
      model::Block{group_member(5)},
  };
  for (const model::Block& block : blocks) {
    TypstGenContext context = flow_context();
    std::string out;
    ASSERT_TRUE(write_block_spaced(out, block, context).ok());
    EXPECT_EQ(out.find("zvk-float"), std::string::npos) << out;
    EXPECT_TRUE(context.floats.empty());
  }
}

TEST(WrappedFloats, TextKeepsClearOfSquareGroupsBoxesAndMembers) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  struct Case {
    const char* name;
    model::Block block;
    double left_edge;  // on the page
    double top = 0;    // below the paragraph's top
    double right_edge = 1e9;  // text may stand right of this too
  };
  model::FloatingImage lower = picture(model::WrapKind::Square);
  lower.offset_x = 300;
  lower.offset_y = 40;
  model::FloatingTextBox box = right_of_margins(0, "Boxed");
  box.offset_y = 0;
  model::PlacedShape member = group_member(0);
  member.x = 300;
  member.y = 0;
  // Text beside a float is narrowed from the line that meets it.
  const Case cases[] = {
      {"group", model::Block{model::Box(group_at({300, 0, model::WrapKind::Square, 1, 2}, "Grouped"))}, 372},
      {"group from the margins' corner",
       model::Block{model::Box(group_at({300, 20, model::WrapKind::Tight, 1, 1}, "Grouped"))}, 372, 20},
      {"box", model::Block{box}, 595.28 - 72 - 144},
      {"member", model::Block{member}, 372},
      // It meets the paragraph's third or fourth line, not its first.
      {"picture below the first line", model::Block{lower}, 372, 40, 372 + 72},
  };
  std::string text;
  for (int i = 0; i < 100; ++i) text += "word ";
  for (const Case& c : cases) {
    model::Block beside = paragraph_block(text);
    std::get<model::Paragraph>(beside.kind).style.indent_left = 6;
    const model::Document document = testing::flow_document({a4_section({c.block, beside})});
    const auto words = testing::compile_word_boxes(testing::generate(document));
    ASSERT_TRUE(words.ok()) << c.name << ": " << words.error();
    int beside_count = 0;
    for (const auto& word : *words) {
      if (word.text != "word" || word.y_min > 72 + c.top + 50 || word.y_max < 72 + c.top) continue;
      ++beside_count;
      EXPECT_TRUE(word.x_max < c.left_edge || word.x_min > c.right_edge)
          << c.name << ": " << word.x_min << ", " << word.y_min;
    }
    EXPECT_GT(beside_count, 0) << c.name;
    // The object itself stands where it was placed.
    if (const auto* label = find_word(*words, "Grouped")) {
      EXPECT_NEAR(label->x_min, c.left_edge, 2) << c.name;
      EXPECT_GT(label->y_min, 72 + c.top - 6) << c.name;
      EXPECT_LT(label->y_max, 72 + c.top + 50) << c.name;
    }
  }
}

// A picture placed down the page narrows the text before its anchor on that page by where
// it stands there, not by where its region's labels are found: those lag a layout pass
// behind the text they narrow. Here they are moved far above it.
TEST(WrappedFloats, TextBeforeAPagePlacedPictureGoesByItsPlaceOnThePage) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  model::FloatingImage image = picture(model::WrapKind::Square);
  image.offset_x = 300;
  image.offset_y = 100;
  image.image.width = 140;
  image.vertical_from = 0;
  std::string text;
  for (int i = 0; i < 60; ++i) text += "word ";
  model::Block before = paragraph_block(text);
  std::get<model::Paragraph>(before.kind).style.indent_left = 6;
  const model::Document document = testing::flow_document(
      {a4_section({before, model::Block{image}, paragraph_block("Anchor")})});
  markup::GeneratedTypst generated = testing::generate(document);
  const std::string region = "dy: 100pt - here().position().y)[\n#metadata(none) <zvk-float-";
  const std::size_t at = generated.markup.find(region);
  ASSERT_NE(at, std::string::npos) << generated.markup;
  generated.markup.replace(at, 9, "dy: -300pt");
  const auto words = testing::compile_word_boxes(generated);
  ASSERT_TRUE(words.ok()) << words.error();
  int beside = 0;
  for (const auto& word : *words) {
    if (word.text != "word" || word.y_max < 100 || word.y_min > 100 + *image.image.height) continue;
    ++beside;
    EXPECT_LT(word.x_max, 72 + image.offset_x) << word.x_min << ", " << word.y_min;
  }
  EXPECT_GT(beside, 0);
}

}  // namespace
}  // namespace kestrevane::typst_gen

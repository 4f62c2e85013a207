// Block sequences: bordered groups, placed drawings and the space after manual breaks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kestrevane/typst_gen/blocks/block_sequence.h"

namespace kestrevane::typst_gen {
namespace {

// Sets only the width; the colour stays at its default, which is written as rgb(0, 0, 0) in the
// strokes below.
model::LineStyle black_line(double width) {
  model::LineStyle line;
  line.width = width;
  return line;
}

// Indent and spacing stay unset unless given, because an absent value and a value of 0 are tested
// as separate cases.
model::Block bordered(std::string text, std::optional<double> indent_left = std::nullopt,
                      std::optional<model::Insets> spacing = std::nullopt) {
  model::Paragraph paragraph;
  model::Run run;
  run.text = std::move(text);
  paragraph.runs.push_back(run);
  const model::LineStyle side = black_line(0.5);
  paragraph.style.borders = model::ParagraphBorders{side, side, side, side};
  paragraph.style.border_spacing = spacing;
  paragraph.style.indent_left = indent_left;
  return model::Block{paragraph};
}

model::Block text_block(std::string text, std::optional<double> before = std::nullopt,
                        std::optional<double> after = std::nullopt) {
  model::Paragraph paragraph;
  model::Run run;
  run.text = std::move(text);
  paragraph.runs.push_back(run);
  paragraph.style.space_before = before;
  paragraph.style.space_after = after;
  return model::Block{paragraph};
}

// The context belongs to the caller, who can set its state before the call, as the first-page case
// does. No space is pending and all three flags are off.
std::string write(const std::vector<model::Block>& blocks, TypstGenContext& context) {
  std::string out;
  auto written = write_block_sequence(out, blocks, context, PendingSpace{}, false, false, false);
  EXPECT_TRUE(written);
  return out;
}

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(BorderGroups, EqualBordersShareOneGroupBlock) {
  // The group block reaches out by 1.44 on each side plus that side's own border spacing: 4 + 1.44
  // = 5.44, and 0.123 + 1.44 = 1.563, which is written as 1.56. Equal sides are shortened to x. An
  // indent of 10 prevents the group block, while an indent of 0 acts like none.
  struct Case {
    const char* name;
    std::optional<double> indent_left;
    std::optional<model::Insets> spacing;
    const char* opening;  // nullptr: no group block
  };
  const Case cases[] = {
      {"no spacing", std::nullopt, std::nullopt,
       "#block(width: 100%, above: 0pt, below: 0pt, stroke: (left: 0.5pt + rgb(0, 0, 0), right: 0.5pt + rgb(0, 0, 0)), "
       "outset: (x: 1.44pt))[\n"},
      {"left spacing 4", std::nullopt, model::Insets{0, 0, 0, 4},
       "#block(width: 100%, above: 0pt, below: 0pt, stroke: (left: 0.5pt + rgb(0, 0, 0), right: 0.5pt + rgb(0, 0, 0)), "
       "outset: (left: 5.44pt, right: 1.44pt))[\n"},
      {"left spacing 0.123 rounds", std::nullopt, model::Insets{0, 0, 0, 0.123},
       "outset: (left: 1.56pt, right: 1.44pt))[\n"},
      {"left indent 10", 10.0, std::nullopt, nullptr},
      {"left indent present and 0", 0.0, std::nullopt, "outset: (x: 1.44pt))[\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypstGenContext context;
    // Both paragraphs get the same indent and spacing, so only the case itself decides whether a
    // group block opens.
    const std::string out = write({bordered("one", c.indent_left, c.spacing), bordered("two", c.indent_left, c.spacing)},
                                  context);
    if (c.opening) {
      EXPECT_NE(out.find(c.opening), std::string::npos) << out;
      EXPECT_EQ(out.substr(out.size() - 3), "\n]\n") << out;
    } else {
      EXPECT_EQ(out.find("#block(width: 100%, above: 0pt, below: 0pt, stroke"), std::string::npos) << out;
    }
    // Facing sides are stripped whether or not a group block opens: the first paragraph
    // keeps its top and the second its bottom, and no paragraph draws both.
    EXPECT_EQ(count(out, "top: 0.5pt + "), 1u) << out;
    EXPECT_EQ(count(out, "bottom: 0.5pt + "), 1u) << out;
  }
}

TEST(BorderGroups, HelpersFollowTheSharingRules) {
  model::Block a = bordered("a");
  model::Block b = bordered("b");
  EXPECT_TRUE(paragraphs_share_borders(a, b));
  model::Block empty = bordered("");
  // bordered always adds a run, even for an empty text, so the runs are cleared to get a paragraph
  // that is really empty.
  std::get<model::Paragraph>(empty.kind).runs.clear();
  EXPECT_FALSE(paragraphs_share_borders(a, empty));
  model::Block nan_width = bordered("c");
  std::get<model::Paragraph>(nan_width.kind).style.borders->left->width = std::nan("");
  // NaN never equals itself, so the paragraph does not even share borders with its own copy.
  EXPECT_FALSE(paragraphs_share_borders(nan_width, nan_width));

  // An empty paragraph between two bordered ones breaks the group on both sides.
  const std::vector<model::Block> split{a, empty, b};
  // Starting from "a", the next block does not share its borders, and a single paragraph is no
  // group.
  EXPECT_FALSE(find_shared_border_group(split, 0));
  const std::vector<model::Block> run{a, b, bordered("c")};
  // Asked from the middle, the search still finds the whole group, looking backwards as well as
  // forwards. The end is exclusive.
  const auto group = find_shared_border_group(run, 1);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->start, 0u);
  EXPECT_EQ(group->end, 3u);

  // A double left side adds no stroke and no outset.
  model::ParagraphBorders borders{black_line(1), black_line(1), black_line(1), black_line(1)};
  borders.left->dash = model::DashStyle::Double;
  // The right side gives 2 + 1.44 = 3.44. The double left side gives only the base of 1.44,
  // without its spacing of 2. The line width of 1 plays no part.
  EXPECT_EQ(border_group_horizontal_outsets(&borders, 2, 2), (std::pair<double, double>{1.44, 3.44}));
  EXPECT_FALSE(format_named_border_stroke("left", borders.left));
  model::LineStyle dashed = black_line(1);
  dashed.dash = model::DashStyle::Dash;
  // A dash needs the dictionary form, because Typst's short form of thickness plus colour has no
  // place for it.
  EXPECT_EQ(format_border_stroke(dashed), "(paint: rgb(0, 0, 0), thickness: 1pt, dash: \"dashed\")");
}

TEST(BorderGroups, StrippedTopMovesItsExtentIntoTheSpaceBefore) {
  model::Block block = bordered("x", std::nullopt, model::Insets{2, 0, 3, 0});
  std::get<model::Paragraph>(block.kind).style.space_before = 6;
  // The flags stand for top and bottom, so only the top is stripped here.
  strip_paragraph_border_sides(block, true, false);
  const model::ParagraphStyle& style = std::get<model::Paragraph>(block.kind).style;
  // The space before of 6 takes over the top spacing of 2 and half the line width, 0.5 / 2 = 0.25,
  // for 8.25 in all. The text thus keeps its distance when the line goes.
  EXPECT_EQ(style.space_before_override, 6 + 2 + 0.25);
  EXPECT_FALSE(style.borders->top);
  // Cleared because the 2 has moved into the override and would otherwise count twice; the bottom
  // keeps its 3.
  EXPECT_EQ(style.border_spacing->top, 0);
  EXPECT_EQ(style.border_spacing->bottom, 3);
}

TEST(BorderGroups, ShadedGapCarriesTheShadingBetweenMembers) {
  model::Block first = bordered("a");
  model::Block second = bordered("b");
  for (model::Block* block : {&first, &second}) std::get<model::Paragraph>(block->kind).style.shading = model::Rgb{200, 200, 200};
  std::get<model::Paragraph>(first.kind).style.space_after = 6;
  std::get<model::Paragraph>(second.kind).style.space_before = 4;
  TypstGenContext context;
  const std::string out = write({first, second}, context);
  // The gap is the larger of the two spaces, 6 and not 6 + 4. It needs a filled block with the
  // group's side lines, or a white, unlined strip would show between the members.
  EXPECT_NE(out.find("#block(width: 100%, height: 6pt, above: 0pt, below: 0pt, fill: rgb(200, 200, 200), stroke: "
                     "(left: 0.5pt + rgb(0, 0, 0), right: 0.5pt + rgb(0, 0, 0)), outset: (x: 1.44pt))"
                     "[#box(width: 0pt, height: 0pt)]"),
            std::string::npos)
      << out;
}

TEST(BorderGroups, ManyIndentedParagraphsAreGroupedInLinearWork) {
  // 20,000 equally bordered paragraphs, indented so that no group block opens: the
  // group search must not look at the whole run once per paragraph.
  std::vector<model::Block> blocks(20000, bordered("x", 10.0));
  TypstGenContext context;
  const std::string out = write(blocks, context);
  // Only the first paragraph keeps its top and only the last its bottom; all those between lose
  // both.
  EXPECT_EQ(count(out, "top: 0.5pt + "), 1u);
  EXPECT_EQ(count(out, "bottom: 0.5pt + "), 1u);
}

TEST(PlacedDrawings, ConsecutiveNoWrapShapesShareOneZeroSizeBox) {
  model::PlacedShape shape;
  shape.width = 10;
  shape.height = 10;
  shape.wrap = 3;
  TypstGenContext context;
  const std::string out = write({model::Block{shape}, model::Block{shape}, model::Block{shape}}, context);
  // The box has no size, so the drawings take up no room in the text. Shapes that follow one
  // another share it, each with its own #place inside.
  EXPECT_EQ(count(out, "#box(width: 0pt, height: 0pt)[\n"), 1u) << out;
  EXPECT_EQ(count(out, "#place(top + left, dx: 0pt, dy: 0pt)["), 3u) << out;
  EXPECT_EQ(out.substr(out.size() - 2), "]\n");
}

TEST(AfterBreaks, SpaceBeforeBecomesAFixedSpace) {
  // The space before becomes a fixed space, less the paragraph's own space after if text came
  // earlier: 12 - 5 = 7. In the first-page case nothing came earlier, so the full 12 stays. After
  // a page break elsewhere, the paragraph must carry the flag.
  struct Case {
    const char* name;
    std::vector<model::Block> blocks;
    bool first_page;
    const char* expected;  // nullptr: no fixed space
  };
  const model::Block column{model::block::ColumnBreak{}};
  const model::Block page{model::block::PageBreak{}};
  model::Block flagged = text_block("after", 12.0);
  std::get<model::Paragraph>(flagged.kind).style.starts_after_break = 1;
  const Case cases[] = {
      {"column break", {column, text_block("after", 12.0)}, false, "#v(12pt, weak: false)\n"},
      {"column break, own space after, earlier text",
       {text_block("before"), column, text_block("after", 12.0, 5.0)}, false, "#v(7pt, weak: false)\n"},
      {"page break without the flag", {text_block("x"), page, text_block("after", 12.0)}, false, nullptr},
      {"page break with the flag", {text_block("x"), page, flagged}, false, "#v(12pt, weak: false)\n"},
      {"first page starting with a page break", {page, text_block("after", 12.0, 5.0)}, true,
       "#v(12pt, weak: false)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypstGenContext context;
    // Has to be set before write, which reads it while going through the blocks.
    context.first_page = c.first_page;
    const std::string out = write(c.blocks, context);
    if (c.expected) {
      EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("#v(12pt, weak: false)"), std::string::npos) << out;
    }
  }
}

TEST(BlockSequence, PendingSpaceAndEmptySlice) {
  TypstGenContext context;
  std::string out;
  // An empty slice is a success, not a failure, and leaves the output untouched.
  ASSERT_TRUE(write_block_sequence(out, {}, context, PendingSpace{}, false, false, false));
  EXPECT_TRUE(out.empty());
  const std::vector<model::Block> blocks{text_block("a")};
  // The pending space is written ahead of the first block, at the very start of the output.
  ASSERT_TRUE(write_block_sequence(out, blocks, context, PendingSpace{true, 0, 9}, false, false, false));
  EXPECT_EQ(out.rfind("#v(9pt, weak: false)\n", 0), 0u) << out;
}

TEST(BlockSequence, TheCallersBlocksStayUnchanged) {
  const std::vector<model::Block> blocks{bordered("a"), model::Block{model::block::ColumnBreak{}},
                                         text_block("b", 12.0)};
  // Border sides are stripped in place and spaces are overridden while writing, so that work has
  // to happen on copies. This copy is what the caller's blocks are measured against afterwards.
  const std::vector<model::Block> before = blocks;
  TypstGenContext context;
  write(blocks, context);
  EXPECT_EQ(blocks, before);
}

}  // namespace
}  // namespace kestrevane::typst_gen

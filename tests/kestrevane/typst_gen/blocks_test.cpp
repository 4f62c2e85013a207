// The block dispatcher, paragraphs, floating tables and frames.
#include <gtest/gtest.h>

#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/blocks/floats.h"
#include "kestrevane/typst_gen/blocks/paragraph.h"
#include "kestrevane/typst_gen/generate.h"
#include "tests/kestrevane/render/test_support.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::a4_section;
using testing::flow_document;
using testing::generate;
using testing::paragraph;
using testing::paragraph_block;

// The context carries state from one block to the next, such as open floats and the last space
// after, so tests that write several blocks pass the same one.
std::string write_one(const model::Block& block, TypstGenContext& context) {
  std::string out;
  auto written = write_block_spaced(out, block, context);
  EXPECT_TRUE(written.ok());
  return out;
}

// A fresh context for each call, so nothing written earlier can affect the result.
std::string write_one(const model::Block& block) {
  TypstGenContext context;
  return write_one(block, context);
}

// With a single column the table is exactly as wide as `width`, and 10 pt of distance on each side
// keeps the room sums easy. A from_paragraph of 0 would leave the table without float marks, as
// the untracked case further down shows.
model::FloatingTable wrapping_table(std::optional<double> x, double width) {
  model::FloatingTable table;
  table.x = x;
  table.table.column_widths = {width};
  table.distance_left = table.distance_right = table.distance_top = table.distance_bottom = 10;
  table.from_paragraph = 1;
  return table;
}

TEST(Blocks, CaptionEntryIsEscapedRunText) {
  model::CaptionParagraph caption;
  caption.sequence_id = "Figure 1";
  caption.entry_text = "a[b#";
  caption.paragraph = paragraph("Figure 1");
  // The entry text is escaped for markup, so a[b# gets a backslash before the bracket and the
  // hash. The label cannot hold a space, so the one in \"Figure 1\" becomes -20 and the 1 follows
  // it, which gives Figure-201.
  EXPECT_EQ(write_one(model::Block{caption}).rfind("#metadata[a\\[b\\#]<zvk-seq-Figure-201>\n", 0), 0u);
}

TEST(Blocks, TablesOfContentsUseTheirTemplates) {
  TypstGenContext context;
  context.default_text_style = model::TextStyle{};
  // This size shows up in the headings template as the set text rule. The captions below are
  // written without it, and their template has no such rule and a smaller gap between entries.
  context.default_text_style->size = 11;
  const std::string headings = write_one(model::Block{model::block::TableOfContents{model::toc_source::Headings{3}}},
                                         context);
  // The template filters on the level given to Headings, here 3, and indents by 20pt for each
  // level past the first, so a level 3 entry starts at 40pt. It reads level, text and font from
  // the zvk-toc metadata that a heading paragraph writes.
  EXPECT_EQ(headings,
            "#context { set text(size: 11pt); for entry in query(<zvk-toc>) {                  if entry.value.level <= "
            "3 {                  let target = entry.location();                  let shown = "
            "numbering(zvk-page-format.at(target),                  ..counter(page).at(target));                  "
            "block(below: 17.8pt)[#h(20pt * (entry.value.level - 1))                 #text(font: "
            "entry.value.font)[#link(target, entry.value.text)]                  #box(width: 1fr, repeat[.]) "
            "#shown] } } }\n");
  const std::string captions =
      write_one(model::Block{model::block::TableOfContents{model::toc_source::Captions{"Table"}}});
  EXPECT_EQ(captions,
            "#context { for entry in query(<zvk-seq-Table>) { let target = entry.location(); let shown = "
            "numbering(zvk-page-format.at(target), ..counter(page).at(target)); block(below: 16.4pt)[#h(40pt)"
            "#entry.value                  #box(width: 1fr, repeat[.]) #shown] } }\n");
}

TEST(Blocks, FloatingTableRoomRule) {
  // No x, 300 pt wide, 10 pt distances, in 468 pt: right room 158, left room -10.
  const FloatRecord record = float_record_for_box(0, 0, 300, 10, 10, 468, 100, false);
  // The right side wins with 468 - 300 - 10 = 158. The inset is the table's width plus its
  // distance, 300 + 10 = 310.
  EXPECT_EQ(record.side, FloatSide::Right);
  EXPECT_EQ(record.inset, 310);
  // At x 300 the left room is 300 - 10 = 290 and the right room 468 - 400 - 10 = 58, so text goes
  // left. The inset runs from the table's left distance to the right edge: 468 - 300 + 10 = 178.
  const FloatRecord left = float_record_for_box(1, 300, 100, 10, 10, 468, 100, false);
  EXPECT_EQ(left.side, FloatSide::Left);
  EXPECT_EQ(left.inset, 178);
  // Left room is 60 - 10 = 50 and right room 468 - 390 - 10 = 68. Neither reaches 72, so the text
  // goes below.
  EXPECT_EQ(float_record_for_box(2, 60, 330, 10, 10, 468, 100, false).side, FloatSide::Below);

  // The three cases sit on both sides of the 72 pt limit, and exactly 72 on one side is enough.
  // For x 81.9 and width 304.2 the right room is 468 - 386.1 - 10 = 71.9, the same as on the left.
  const auto lacks = [](double x, double width) {
    return float_table_lacks_wrap_room(wrapping_table(x, width), true, 468.0);
  };
  EXPECT_TRUE(lacks(81.9, 304.2));   // 71.9 pt on both sides
  EXPECT_FALSE(lacks(82, 304.1));    // 72 pt on the left
  EXPECT_FALSE(lacks(81.9, 304.1));  // 72 pt on the right
  // The table that lacked room above, so it is the false flag here, and the unknown width in the
  // next line, that turn the answer.
  EXPECT_FALSE(float_table_lacks_wrap_room(wrapping_table(81.9, 304.2), false, 468.0));
  EXPECT_FALSE(float_table_lacks_wrap_room(wrapping_table(81.9, 304.2), true, std::nullopt));
}

TEST(Blocks, TextBesideAFloatingTableIsWrapped) {
  model::Block indented = paragraph_block("beside");
  std::get<model::Paragraph>(indented.kind).style.indent_left = 10;
  // Takes the table by value so that it can be moved into its box, while the indented paragraph is
  // copied into each document.
  const auto document_with = [&](model::FloatingTable table) {
    return flow_document({a4_section({model::Block{model::Box(std::move(table))}, indented})});
  };
  const std::string markup = generate(document_with(wrapping_table(std::nullopt, 300))).markup;
  EXPECT_NE(markup.find("#let zvk-float-wrap("), std::string::npos);
  EXPECT_NE(markup.find("#metadata(none) <zvk-float-0-top>\n"), std::string::npos);
  // The inset is the 300 pt column plus the 10 pt distance, as in the room rule.
  EXPECT_NE(markup.find("#zvk-float-wrap(((id: 0, side: \"right\", inset: 310pt, pushes: false),), "), std::string::npos)
      << markup;
  // Too little room on both sides: the table stays in the flow and nothing wraps.
  const std::string in_flow = generate(document_with(wrapping_table(81.9, 304.2))).markup;
  EXPECT_NE(in_flow.find("#block(width: 100%, above: 0pt, below: 0pt, inset: (left: 81.9pt))[\n"), std::string::npos);
  // The search text begins with the hash of a call, so the function's own #let definition does not
  // match it.
  EXPECT_EQ(in_flow.find("#zvk-float-wrap(("), std::string::npos);
  // The checks on the markup have run by now; only the compile needs the tool.
  if (!render::testing::tool_available("pdftotext")) return;
  const auto compiled = testing::compile_words(generate(document_with(wrapping_table(std::nullopt, 300))));
  ASSERT_TRUE(compiled.ok()) << compiled.error();
}

TEST(Blocks, SpacingCollapsesOnCentredPages) {
  TypstGenContext context;
  context.flow_section = true;
  context.page_not_top_aligned = true;
  model::Block spaced = paragraph_block("x");
  std::get<model::Paragraph>(spaced.kind).style.space_before = -4;
  std::get<model::Paragraph>(spaced.kind).style.space_after = 6;
  // Stands for a block written before this one, whose 2 pt the new paragraph's space before
  // collapses with. The negative -4 must come out as 0pt and not pull the text up.
  context.previous_space_after = 2;
  const std::string out = write_one(spaced, context);
  EXPECT_EQ(out.rfind("#v(0pt, weak: true)\n", 0), 0u);
  EXPECT_NE(out.find("#v(0pt, weak: true)\n#v(6pt, weak: false)\n"), std::string::npos);
  EXPECT_EQ(context.previous_space_after, 6);
  // A table leaves no space after to collapse with, so the stored 6 must not reach the block that
  // follows it.
  write_one(model::Block{model::Table{}}, context);
  EXPECT_EQ(context.previous_space_after, 0);
}

TEST(Blocks, PageBreakAdvancesThePageAndItsAlignment) {
  TypstGenContext context;
  context.flow_section = true;
  // One entry for each page of the section. The break moves page_in_section from 0 to 1, and the
  // value 2 found there is written as bottom.
  context.section_alignments = {0, 2};
  context.floats.push_back(FloatRecord{});
  const std::string out = write_one(model::Block{model::block::PageBreak{}}, context);
  EXPECT_EQ(out, "#pagebreak()\n#set align(bottom)\n");
  EXPECT_EQ(context.page_in_section, 1u);
  EXPECT_TRUE(context.page_not_top_aligned);
  // Text on the new page has nothing to wrap around, so the record pushed above must be gone.
  EXPECT_TRUE(context.floats.empty());
}

TEST(Paragraphs, WrappersByStyle) {
  struct Case {
    const char* name;
    model::ParagraphStyle style;
    bool with_text;
    const char* expected;
  };
  model::ParagraphStyle exact;
  // The second value is the line's height in points, which the empty paragraph's block takes over
  // as 6pt.
  exact.line_spacing = model::LineSpacing{1, 6};
  model::ParagraphStyle tiny_indent;
  tiny_indent.first_line_indent = 0.00005;
  model::ParagraphStyle centred;
  centred.alignment = 1;
  model::ParagraphStyle bordered;
  model::LineStyle line;
  line.width = 1;
  // Borders are listed top, bottom and then the two sides, whereas the Insets below have top first
  // and bottom third. Keep the two orders apart when adding a case.
  bordered.borders = model::ParagraphBorders{line, line, std::nullopt, std::nullopt};
  bordered.border_spacing = model::Insets{1, 4, 1, 4};
  model::ParagraphStyle double_bottom;
  model::LineStyle thick;
  thick.width = 1.5;
  thick.dash = model::DashStyle::Double;
  double_bottom.borders = model::ParagraphBorders{std::nullopt, thick, std::nullopt, std::nullopt};
  // With 1 pt of spacing and lines of 1.5 pt, the first rule is placed at 1 + 1.5 = 2.5 and the
  // second two widths further, at 5.5. The same 5.5 is the bottom inset, which keeps the room for
  // both.
  double_bottom.border_spacing = model::Insets{0, 0, 1, 0};
  model::ParagraphStyle dashed_sides;
  model::LineStyle dashed;
  dashed.width = 1;
  dashed.dash = model::DashStyle::Dash;
  dashed_sides.borders = model::ParagraphBorders{std::nullopt, std::nullopt, dashed, dashed};
  // The 4 pt of side spacing adds to the usual 1.44 pt, hence the outset of 5.44pt. The bordered
  // case has the same spacing but no side lines and stays at 1.44pt.
  dashed_sides.border_spacing = model::Insets{0, 4, 0, 4};
  const Case cases[] = {
      {"empty exact line", exact, false,
       "#block(width: 100%, above: 0pt, height: 6pt, breakable: false)\n"},
      // A double line is two placed rules and no block stroke over them.
      {"double bottom border", double_bottom, true,
       "#block(width: 100%, above: 0pt, inset: (bottom: 5.5pt), outset: (x: 1.44pt))[\n"
       "#place(bottom, dx: -1.44pt, dy: 2.5pt, line(length: 100% + 2.88pt, stroke: 1.5pt + rgb(0, 0, 0)))\n"
       "#place(bottom, dx: -1.44pt, dy: 5.5pt, line(length: 100% + 2.88pt, stroke: 1.5pt + rgb(0, 0, 0)))\nx\n]\n"},
      // Side borders stand out in the margin: the text keeps its indent, the stroke its dash.
      {"dashed side borders", dashed_sides, true,
       "#block(width: 100%, above: 0pt, stroke: (left: (paint: rgb(0, 0, 0), thickness: 1pt, dash: \"dashed\"), "
       "right: (paint: rgb(0, 0, 0), thickness: 1pt, dash: \"dashed\")), outset: (x: 5.44pt))[\nx\n]\n"},
      // Indents alone need no block of their own.
      {"first-line indent below the threshold", tiny_indent, true, "x\n"},
      {"centred", centred, true, "#align(center)[x]\n"},
      // Without left and right sides the side spacing adds no outset.
      {"bordered, equal outsets", bordered, true,
       "#block(width: 100%, above: 0pt, stroke: (top: 1pt + rgb(0, 0, 0), bottom: 1pt + rgb(0, 0, 0)), "
       "inset: (top: 2pt, bottom: 2pt), outset: (x: 1.44pt, top: -0.5pt, bottom: -0.5pt))[\nx\n]\n"},
  };
  for (const Case& c : cases) {
    // A default paragraph has no runs, which is what makes the first case an empty one.
    model::Paragraph p = c.with_text ? paragraph("x") : model::Paragraph{};
    p.style = c.style;
    // Whole strings are compared, so a change in spacing, order or line ends of the output shows
    // up here.
    EXPECT_EQ(write_one(model::Block{p}), c.expected) << c.name;
  }
}

// An empty paragraph is written as a block of its line's height: each still takes its
// line and the space after it.
TEST(Paragraphs, EmptyParagraphsTakeTheirLineAndSpacing) {
  model::Paragraph empty;
  empty.style.line_spacing = model::LineSpacing{1, 6};
  empty.style.space_after = 8.0;
  // Lays out the given number of empty paragraphs between two words and returns the distance
  // between the tops of those words.
  const auto gap = [&](std::size_t empties) -> double {
    std::vector<model::Block> blocks{paragraph_block("above")};
    for (std::size_t i = 0; i < empties; ++i) blocks.push_back(model::Block{empty});
    blocks.push_back(paragraph_block("below"));
    const auto words = testing::compile_word_boxes(generate(testing::flow_document({testing::a4_section(blocks)})));
    EXPECT_TRUE(words.ok());
    if (!words.ok()) return 0.0;
    double above = 0.0, below = 0.0;
    for (const auto& word : *words) {
      if (word.text == "above") above = word.y_min;
      if (word.text == "below") below = word.y_min;
    }
    return below - above;
  };
  // Subtracting two gaps cancels the height of the text lines, which leaves two empty paragraphs
  // of 6 + 8 = 14 pt each, 28 pt in all.
  EXPECT_NEAR(gap(3) - gap(1), 2 * (6.0 + 8.0), 0.05);
}

TEST(Paragraphs, HeadingAnchorNamesItsFont) {
  model::Paragraph heading = paragraph("Intro \"1\"");
  heading.style.outline_level = 2;
  const std::string out = write_one(model::Block{heading});
  // The heading's text becomes a Typst string literal, so its quotes are escaped. The level is the
  // outline level unchanged.
  EXPECT_EQ(out.rfind("#metadata((level: 2, text: \"Intro \\\"1\\\"\", font: ", 0), 0u) << out;
  EXPECT_NE(out.find("Calibri"), std::string::npos);
  // The label sits on the metadata right before the heading, so a table of contents entry links to
  // the heading's place.
  EXPECT_NE(out.find("))<zvk-toc>\n#heading(level: 2)["), std::string::npos);
}

TEST(Paragraphs, SidesOfFloatRecords) {
  TypstGenContext context;
  context.flow_section = true;
  // Fields run side, inset, identifier, remaining height and pushes. The markup lists the records
  // in this order, and the one set to Below is written with an inset of 0pt whatever its own
  // value, here 30.
  context.floats = {FloatRecord{FloatSide::Right, 10, 0, 100, false}, FloatRecord{FloatSide::Left, 20, 1, 100, false},
                    FloatRecord{FloatSide::Below, 30, 2, 5, true}};
  model::Block indented = paragraph_block("x");
  std::get<model::Paragraph>(indented.kind).style.indent_left = 5;
  // The space before is handed to the wrap function as its last argument, 3pt.
  std::get<model::Paragraph>(indented.kind).style.space_before = 3;
  const std::string out = write_one(indented, context);
  EXPECT_NE(out.find("#zvk-float-wrap(((id: 0, side: \"right\", inset: 10pt, pushes: false),(id: 1, side: \"left\", "
                     "inset: 20pt, pushes: false),(id: 2, side: \"below\", inset: 0pt, pushes: true),), 11pt, 3pt)[\n"),
            std::string::npos)
      << out;
  // The third record's height is used up by this paragraph.
  EXPECT_EQ(context.floats.size(), 2u);
}

TEST(Frames, ThreeForms) {
  TypstGenContext context;
  context.flow_section = true;
  context.frame_tracking = true;
  context.content_width = 468;
  context.content_height = 600;
  model::FrameBox frame;
  frame.blocks.push_back(paragraph_block("f"));
  frame.x = 10;
  frame.y = 20;
  frame.width = 100;
  // Generic, right after a marked full-width table: the carry form.
  context.table_carry = 769.89;
  const std::string carried = write_one(model::Block{model::Box(frame)}, context);
  EXPECT_EQ(carried.rfind("#zvk-frame-box-carry(769.89pt, 10pt, 20pt)[\n#metadata(none) <zvk-frame-box-top>\n", 0), 0u)
      << carried;
  const std::string plain = write_one(model::Block{model::Box(frame)}, context);
  EXPECT_EQ(plain.rfind("#place(top + left, dx: 10pt, dy: 20pt)[\n", 0), 0u);
  // Anchored, width 0: no width in the body.
  frame.anchor = 1;
  // A width of 0 means that none is set: the block gets its height and no width at all.
  frame.width = 0;
  frame.height = 50;
  const std::string anchored = write_one(model::Block{model::Box(frame)}, context);
  EXPECT_NE(anchored.find("#metadata(none) <zvk-float-0-top>\n#block(height: 50pt, above: 0pt, below: 0pt)[\n"),
            std::string::npos)
      << anchored;
  // Paragraph frame: the next identifier, its record limited to its own bottom.
  frame.anchor = 0;
  frame.wrap = 2;
  frame.width = 100;
  const std::string beside = write_one(model::Block{model::Box(frame)}, context);
  EXPECT_NE(beside.find("<zvk-float-1-top>"), std::string::npos);
  // The anchored frame's record is still open, so this frame takes identifier 1 and comes second
  // in the list.
  ASSERT_EQ(context.floats.size(), 2u);
  // The frame starts at y 20 and is 50 high, so it ends at 70.
  EXPECT_EQ(context.floats[1].remaining_height, 70);
  EXPECT_TRUE(context.floats[1].pushes);
}

TEST(Blocks, UntrackedFloatsAndDrawingGroups) {
  model::FloatingTable still = wrapping_table(15, 100);
  // With no paragraph to belong to, the table is just placed at its x and y: no marker, no record
  // and no block to hold its height.
  still.from_paragraph = 0;
  still.y = 25;
  const std::string table = write_one(model::Block{model::Box(still)});
  EXPECT_EQ(table.rfind("#place(top + left, dx: 15pt, dy: 25pt)[\n#table(", 0), 0u) << table;
  EXPECT_EQ(table.find("zvk-float"), std::string::npos);
  EXPECT_EQ(table.find("#block(height:"), std::string::npos);

  model::DrawingGroup group;
  group.width = 50;
  group.height = 20;
  const std::string in_flow = write_one(model::Block{model::Box(group)});
  EXPECT_EQ(in_flow.rfind("#block(width: 50pt, height: 20pt, breakable: false, above: 0pt, below: 0pt)[\n#set "
                          "text(ligatures: false)\n#let zvk-pptx-advance-grid = 0.125pt\n",
                          0),
            0u);
  // A position takes the group out of the flow. The box around it has no size, and subtracting
  // here().position() turns the offsets into page coordinates, wherever in the text the box falls.
  group.position = model::GroupPosition{3, 4, model::WrapKind::BehindText, 1, 0};
  const std::string placed = write_one(model::Block{model::Box(group)});
  EXPECT_EQ(placed.rfind("#box(width: 0pt, height: 0pt)[#context [\n#place(top + left, dx: 75pt - here().position().x, "
                         "dy: 4pt - here().position().y)[\n",
                         0),
            0u)
      << placed;
  // The last seven characters close the group's nested brackets, from the inside out.
  EXPECT_EQ(placed.substr(placed.size() - 7), "]\n]\n]]\n");
}

TEST(Blocks, EmptyPictureRowAndMath) {
  // A group without pictures still writes its block, with one blank line as the body.
  EXPECT_EQ(write_one(model::Block{model::block::ImageGroup{}}),
            "#block(width: 100%, above: 0pt, below: 0pt)[\n\n]\n");
  // An inline equation stays on its sentence's line, in the run's size.
  model::Paragraph sentence = paragraph("Sum ");
  model::Run math;
  math.style.size = 14.0;
  // The expected $x^2$ has no spaces inside the dollar signs, as Typst would take those for a
  // block equation on a line of its own.
  math.math = model::RunMath{"x^2", false};
  sentence.runs.push_back(math);
  sentence.runs.push_back(paragraph(" here").runs.front());
  const std::string out = write_one(model::Block{sentence});
  const auto sum = out.find("Sum");
  const auto equation = out.find("#text(size: 14pt)[$x^2$]");
  const auto here = out.find("here");
  ASSERT_NE(equation, std::string::npos) << out;
  ASSERT_TRUE(sum < equation && equation < here) << out;
  // No line break may stand between the words and the equation in the markup, which keeps all
  // three runs in one sentence.
  EXPECT_EQ(out.substr(sum, here - sum).find('\n'), std::string::npos) << out;
}

}  // namespace
}  // namespace kestrevane::typst_gen

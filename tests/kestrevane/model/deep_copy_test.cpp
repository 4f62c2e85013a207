/*
 * Checks that copying a model tree copies everything below it, through boxes, optionals and
 * vectors. nested_document builds one deep tree, and the accessors after it walk back to chosen
 * leaves by fixed positions, so the builder and the accessors must change together. The tests edit
 * one side of a copy or assignment and check that the other side keeps its old content.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/document.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/model/page.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/table.h"

namespace kestrevane::model {
namespace {

Run text_run(std::string text) {
  Run run;
  run.text = std::move(text);
  return run;
}

Block text_block(std::string text) {
  Paragraph paragraph;
  paragraph.runs.push_back(text_run(std::move(text)));
  return Block{std::move(paragraph)};
}

FixedElement element_of(FixedElementKind kind) {
  FixedElement element;
  element.kind = std::move(kind);
  return element;
}

// Wraps the block in one cell, one row and one table, so an accessor reaches it at row 0, cell 0,
// block 0.
Table one_cell_table(Block content) {
  TableCell cell;
  cell.blocks.push_back(std::move(content));
  TableRow row;
  row.cells.push_back(std::move(cell));
  Table table;
  table.rows.push_back(std::move(row));
  return table;
}

// A section whose leaves sit under every kind of boxed or out-of-line level:
// cell blocks, an inline text box inside a run, a frame, a footnote, a drawing
// group with a text box shape holding a floating table, and a chart.
Document nested_document() {
  // The tree is built from the inside out, because each part is moved into its holder and must be
  // complete by then. Changing frame after its move would not reach the document.
  FrameBox frame;
  frame.blocks.push_back(text_block("in frame"));

  InlineTextBox box;
  box.blocks.push_back(Block{Box<FrameBox>(std::move(frame))});

  Run run = text_run("run with box");
  run.text_box = std::move(box);
  run.footnote = std::vector<Run>{text_run("note")};
  Paragraph paragraph;
  paragraph.runs.push_back(std::move(run));

  FloatingTable floating;
  floating.table = one_cell_table(text_block("in floating table"));
  TextBoxShape text_shape;
  text_shape.blocks.push_back(Block{Box<FloatingTable>(std::move(floating))});

  Chart chart;
  chart.categories = {"Q1", "Q2"};
  DrawingGroup group;
  // The order matters to the accessors: the text box shape is element 0 and the chart is element
  // 1.
  group.elements.push_back(element_of(std::move(text_shape)));
  group.elements.push_back(element_of(Box<Chart>(std::move(chart))));

  FlowPage section;
  // The table goes in as block 0 and the drawing group as block 1; run_with_box and group_of rely
  // on these positions.
  section.blocks.push_back(Block{one_cell_table(Block{std::move(paragraph)})});
  section.blocks.push_back(Block{Box<DrawingGroup>(std::move(group))});

  Document document;
  document.pages.push_back(Page{page::Flow{std::move(section)}});
  return document;
}

// The accessors return references into the document, so writing through them edits the tree
// itself. A tree of another shape makes std::get or at() throw, which fails the test instead of
// reading a wrong node.
FlowPage& section_of(Document& d) { return std::get<page::Flow>(d.pages.at(0).kind).section; }

Run& run_with_box(Document& d) {
  auto& table = std::get<Table>(section_of(d).blocks.at(0).kind);
  auto& paragraph = std::get<Paragraph>(table.rows.at(0).cells.at(0).blocks.at(0).kind);
  return paragraph.runs.at(0);
}

// Goes from the run in the table cell to its inline text box, then through the boxed frame to the
// paragraph's text. It dereferences text_box unchecked, so the document must come from
// nested_document.
std::string& frame_text(Document& d) {
  auto& box = *run_with_box(d).text_box;
  auto& frame = *std::get<Box<FrameBox>>(box.blocks.at(0).kind);
  return std::get<Paragraph>(frame.blocks.at(0).kind).runs.at(0).text;
}

DrawingGroup& group_of(Document& d) {
  return *std::get<Box<DrawingGroup>>(section_of(d).blocks.at(1).kind);
}

// Passes through the drawing group, its text box shape and the boxed floating table, ending at the
// text in that table's one cell.
std::string& floating_table_text(Document& d) {
  auto& shape = std::get<TextBoxShape>(group_of(d).elements.at(0).kind);
  auto& floating = *std::get<Box<FloatingTable>>(shape.blocks.at(0).kind);
  auto& cell = floating.table.rows.at(0).cells.at(0);
  return std::get<Paragraph>(cell.blocks.at(0).kind).runs.at(0).text;
}

Chart& chart_of(Document& d) { return *std::get<Box<Chart>>(group_of(d).elements.at(1).kind); }

TEST(ModelDeepCopy, ChangingTheCopyAtAnyDepthLeavesTheOriginalAlone) {
  // Each edit touches a different kind of storage, so a level that was shared by mistake, or left
  // out of the comparison, shows up under its own name.
  const std::vector<std::pair<const char*, std::function<void(Document&)>>> edits = {
      {"frame text inside an inline text box", [](Document& d) { frame_text(d) = "x"; }},
      {"footnote text", [](Document& d) { run_with_box(d).footnote->at(0).text = "x"; }},
      {"inline text box size", [](Document& d) { run_with_box(d).text_box->width = 9.0; }},
      {"floating table in a text box shape", [](Document& d) { floating_table_text(d) = "x"; }},
      {"cell span", [](Document& d) {
         std::get<Table>(section_of(d).blocks.at(0).kind).rows.at(0).cells.at(0).colspan = 2;
       }},
      {"chart category", [](Document& d) { chart_of(d).categories.at(1) = "Q3"; }},
      {"drawing group element box", [](Document& d) { group_of(d).elements.at(0).x = 4.0; }},
  };
  // A separately built tree serves as the reference. Comparing original with the edited copy alone
  // would not tell which of the two had changed.
  const Document pristine = nested_document();
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    Document original = nested_document();
    Document copy = original;
    // Equality before the edit makes the later inequality meaningful: it can then come from the
    // edit alone.
    ASSERT_EQ(copy, original);
    edit(copy);
    EXPECT_NE(copy, original);
    EXPECT_EQ(original, pristine);
  }
}

TEST(ModelDeepCopy, SeparatelyBuiltTreesAreEqualAndAnAssignedCopyFollowsTheSource) {
  Document a = nested_document();
  const Document b = nested_document();
  EXPECT_EQ(a, b);

  Document assigned;
  assigned = a;
  // Editing the source after the assignment shows that assigned holds its own frame text, though
  // it was filled by assignment and not by construction.
  frame_text(a) = "changed";
  EXPECT_EQ(assigned, b);
  EXPECT_NE(assigned, a);

  Document moved = std::move(a);
  EXPECT_EQ(frame_text(moved), "changed");
}

TEST(ModelDeepCopy, RecordsHoldingBlocksCopyAndMoveTheirBlocks) {
  TableCell cell;
  cell.blocks.push_back(text_block("cell"));
  cell.fill = Rgb{1, 2, 3};
  TableCell assigned;
  // The target already exists, so this runs copy assignment, which the copy constructor checks
  // above do not cover.
  assigned = cell;
  std::get<Paragraph>(cell.blocks.at(0).kind).runs.at(0).text = "edited";
  EXPECT_EQ(std::get<Paragraph>(assigned.blocks.at(0).kind).runs.at(0).text, "cell");
  EXPECT_EQ(assigned.fill, (Rgb{1, 2, 3}));

  TextBoxShape shape;
  shape.blocks.push_back(text_block("shape"));
  TextBoxShape moved;
  moved = std::move(shape);
  // ASSERT guards the at(0) below: if the move had lost the blocks, the test stops here.
  ASSERT_EQ(moved.blocks.size(), 1u);
  EXPECT_EQ(std::get<Paragraph>(moved.blocks.at(0).kind).runs.at(0).text, "shape");

  InlineTextBox box;
  box.blocks.push_back(text_block("box"));
  const InlineTextBox copy(box);
  // Clearing the source leaves the copy with its one block, so the two also compare unequal.
  box.blocks.clear();
  EXPECT_EQ(copy.blocks.size(), 1u);
  EXPECT_NE(copy, box);
}

}  // namespace
}  // namespace kestrevane::model

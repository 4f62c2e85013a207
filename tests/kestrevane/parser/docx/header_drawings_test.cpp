// Shapes and text boxes of Word headers and footers: the anchored objects and placed
// paragraphs the reader makes of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "header_drawings_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/docx/stories/header_anchored_objects.h"

namespace kestrevane::parser::docx {
namespace header_drawings_test {
namespace {

using testing::aligned;
using testing::Anchor;
using testing::offset;

// Takes finished run markup, not plain words, so text boxes, shapes and text() runs can be joined
// in one paragraph; nothing is escaped.
std::string para(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
// Without xml:space="preserve" leading, trailing or lone spaces may be dropped on reading, and the
// box holding only three spaces further down would no longer test blank text.
std::string text(const std::string& t) { return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; }

// A page's section sits in one of two variants, and std::get throws for a page of another kind.
// The result is a reference into parsed, so parsed must outlive it.
const model::FlowPage& flow_of(const pipeline::ParsedDocument& parsed) {
  const model::Page& page = parsed.document.pages.at(0);
  return std::holds_alternative<model::page::Flow>(page.kind)
             ? std::get<model::page::Flow>(page.kind).section
             : std::get<model::page::FlowContinuous>(page.kind).section;
}

// Runs the header markup through the whole reader, beside a one-word body, and returns a copy of
// the first page's header, so the result outlives the parsed document. A function that returns a
// value cannot use ASSERT, so a failed parse is recorded and gives an empty header; the callers'
// size checks then stop the test before they index into it.
model::HeaderFooter header_of(const std::string& header) {
  auto parsed = parse_docx(testing::zip_parts(testing::header_footer_package(para(text("body")), header, "")));
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  if (!parsed) return {};
  const model::FlowPage& flow = flow_of(parsed.value());
  EXPECT_TRUE(flow.header);
  return flow.header.value_or(model::HeaderFooter{});
}

// Joins the text runs only. Images, tabs and other inline items are passed over, so a match here
// does not prove that the fragment holds nothing else.
std::string texts(const model::ParagraphFragment& fragment) {
  std::string out;
  for (const model::InlineItem& item : fragment.items) {
    if (const auto* run = std::get_if<model::Run>(&item)) out += run->text;
  }
  return out;
}

// The baseline the direct tests vary: a visible shape with a size, placed from the page on both
// axes. The vertical offset is left out on purpose, and the record made from it must have no y.
ShapeAnchor page_anchor(double x, double width, double height) {
  ShapeAnchor a;
  a.width = width;
  a.height = height;
  a.horizontal = {x, "page", 255};
  a.vertical = {std::nullopt, "page", 0};
  a.shape = model::Shape{};
  return a;
}

// Eight anchors go in and two come out, in input order: the plain page anchor first and the column
// one last. Five of the rejected ones differ from the baseline in a single respect, so a wrong
// count points to one rule.
TEST(HeaderAnchoredObjects, OnlyPlaceableShapesBecomeRecords) {
  ShapeAnchor column = page_anchor(10, 100, 50);
  column.horizontal.relative_from = "column";
  column.vertical.relative_from = "paragraph";
  column.paragraph_index = 1;
  // The baseline keeps the default for wrapping, and its record has block set. Clearing no_wrap
  // here is what makes the linked record's block false.
  column.no_wrap = false;
  ShapeAnchor margin = page_anchor(0, 100, 50);
  margin.horizontal.relative_from = "margin";
  ShapeAnchor no_height = page_anchor(0, 100, 50);
  no_height.height.reset();
  ShapeAnchor hidden = page_anchor(0, 100, 50);
  hidden.hidden = true;
  ShapeAnchor no_shape = page_anchor(0, 100, 50);
  no_shape.shape.reset();
  // Copied after column has all its settings, so the two differ only in the paragraph index. This
  // shows that a shape placed from its column and paragraph needs a paragraph to link to before it
  // becomes a record.
  ShapeAnchor column_without_paragraph = column;
  column_without_paragraph.paragraph_index.reset();
  ShapeAnchor group = page_anchor(0, 100, 50);
  group.group = true;
  const std::vector<ShapeAnchor> anchors = {page_anchor(36, 100, 50), margin, no_height, hidden, no_shape,
                                            column_without_paragraph, group, column};

  const std::vector<model::AnchoredObject> objects = collect_anchored_objects(anchors);
  // Stops the test here, since the lines below index both records.
  ASSERT_EQ(objects.size(), 2u);
  const model::AnchoredObject& page = objects[0];
  EXPECT_EQ(page.placement.x, 36.0);
  EXPECT_FALSE(page.placement.y);
  EXPECT_EQ(page.placement.width, 100.0);
  EXPECT_EQ(page.placement.height, 50.0);
  EXPECT_EQ(page.placement.h_anchor, 0);
  EXPECT_EQ(page.placement.v_anchor, 0);
  EXPECT_EQ(page.placement.v_align, 0);
  EXPECT_TRUE(page.placement.block);  // no wrap
  EXPECT_FALSE(page.paragraph_link);
  EXPECT_EQ(page.width, 100.0);
  EXPECT_FALSE(page.table_without_position);
  const model::AnchoredObject& linked = objects[1];
  // Column and paragraph both come out as anchor code 2, where the page is 0, and the paragraph
  // index 1 is passed on as the link.
  EXPECT_EQ(linked.placement.h_anchor, 2);
  EXPECT_EQ(linked.placement.v_anchor, 2);
  EXPECT_EQ(linked.paragraph_link, 1u);
  EXPECT_FALSE(linked.placement.block);
}

// Each anchor already carries an empty shape from page_anchor, yet the third one gives no record
// and the other two show the scan's colours. When a scan is passed, its entry decides the look,
// not the anchor's own shape.
TEST(HeaderAnchoredObjects, TheShapeScanGivesFillsAndTextBoxFrames) {
  DrawingShapeScan looks;
  looks.entries.resize(3);
  model::PlacedShape red;
  red.shape.fill = model::Rgb{255, 0, 0};
  looks.entries[0].shape = red;
  TextBoxShape framed;
  framed.fill = model::Rgb{255, 255, 255};
  looks.entries[1].text_box = framed;
  looks.entries[2].text_box = TextBoxShape{};  // neither fill nor border: nothing to draw
  std::vector<ShapeAnchor> anchors(3, page_anchor(0, 100, 50));
  // The drawing number is the index into looks.entries. The anchors are otherwise identical, so
  // this alone gives them the red, framed and empty looks in that order.
  for (std::size_t i = 0; i < anchors.size(); ++i) anchors[i].drawing = i;

  const std::vector<model::AnchoredObject> objects = collect_anchored_objects(anchors, &looks);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(std::get<model::Shape>(objects[0].object).fill, (model::Rgb{255, 0, 0}));
  EXPECT_FALSE(objects[0].behind_text);
  EXPECT_EQ(std::get<model::Shape>(objects[1].object).fill, (model::Rgb{255, 255, 255}));
  EXPECT_TRUE(objects[1].behind_text);  // under the box's own text
}

// A text box is split in two: its words become a paragraph with a placement, listed after the
// paragraph that holds the box, and its frame becomes an anchored object. The rectangle has no
// words and adds only an anchored object.
TEST(HeaderTextBoxes, PageAnchoredBoxesBecomePlacedParagraphs) {
  Anchor box;
  box.h_position = offset(4572000);  // 360 pt
  box.v_position = offset(254000);   // 20 pt
  box.cx = 2540000;                  // 200 pt
  box.cy = 508000;                   // 40 pt
  Anchor rectangle;
  // At 12,700 EMU to the point these are 20 pt across and 10 pt down. No size is set, so the 72 by
  // 36 pt checked at the end come from the fixture.
  rectangle.h_position = offset(254000);
  rectangle.v_position = offset(127000);
  const model::HeaderFooter header =
      header_of(para(text("Left") + testing::floating_text_box(box, para(text("Confidential draft")) + para("")) +
                     testing::floating_rectangle(rectangle, "FF0000")) +
                para(text("Second")));

  ASSERT_EQ(header.paragraphs.size(), 3u);
  EXPECT_EQ(texts(header.paragraphs[0]), "Left");
  EXPECT_FALSE(header.paragraphs[0].placement);
  const model::ParagraphFragment& placed = header.paragraphs[1];
  EXPECT_EQ(texts(placed), "Confidential draft");  // the blank paragraph is dropped
  ASSERT_TRUE(placed.placement);
  const model::AnchorPlacement& p = *placed.placement;
  EXPECT_EQ(p.x, 360.0);
  EXPECT_EQ(p.y, 20.0);
  // The text is narrower than its box by the left and right insets: 200 - 7.2 - 7.2 = 185.6. The
  // height below stays the full 40 of the box.
  EXPECT_NEAR(*p.width, 185.6, 1e-9);
  EXPECT_EQ(p.height, 40.0);
  // x and y remain the box's own corner; the left and top insets travel separately as the shift.
  // Adding them to x as well would move the text in twice.
  EXPECT_EQ(p.shift, (std::array<double, 2>{7.2, 3.6}));
  EXPECT_FALSE(p.bottom);
  EXPECT_FALSE(p.block);  // the text wraps
  EXPECT_EQ(p.h_anchor, 0);
  EXPECT_EQ(p.v_anchor, 0);
  EXPECT_EQ(texts(header.paragraphs[2]), "Second");

  // The box's frame under its text, and the rectangle with its own fill.
  ASSERT_EQ(header.anchored.size(), 2u);
  // The objects follow the order of the drawings in the run, so the box's frame comes before the
  // rectangle. std::get throws, and so fails the test, if either is not a shape.
  const auto& frame = std::get<model::Shape>(header.anchored[0].object);
  EXPECT_EQ(frame.fill, (model::Rgb{255, 255, 255}));
  ASSERT_TRUE(frame.outline);
  EXPECT_EQ(frame.outline->width, 0.5);
  EXPECT_TRUE(header.anchored[0].behind_text);
  EXPECT_EQ(header.anchored[0].placement.x, 360.0);
  const auto& red = std::get<model::Shape>(header.anchored[1].object);
  EXPECT_EQ(red.fill, (model::Rgb{255, 0, 0}));
  EXPECT_FALSE(red.outline);
  EXPECT_EQ(header.anchored[1].placement.x, 20.0);
  EXPECT_EQ(header.anchored[1].placement.y, 10.0);
  EXPECT_EQ(header.anchored[1].width, 72.0);
  EXPECT_EQ(header.anchored[1].height, 36.0);
}

// With an empty colour the rectangle gets its look from its style, unlike the red one above, which
// has its own fill and no outline.
TEST(HeaderTextBoxes, AShapeAsWordInsertsItTakesItsStyle) {
  const model::HeaderFooter header = header_of(para(testing::floating_rectangle(Anchor{}, "")));
  ASSERT_EQ(header.anchored.size(), 1u);
  const auto& shape = std::get<model::Shape>(header.anchored[0].object);
  EXPECT_EQ(shape.fill, (model::Rgb{0x44, 0x72, 0xC4}));  // accent 1
  ASSERT_TRUE(shape.outline);  // the style's line, in accent 1 shaded
  // The shaded colour is not fixed to exact values: the line must stay bluish, with more blue than
  // red, and be darker than the fill's blue of 0xC4.
  EXPECT_GT(shape.outline->color.b, shape.outline->color.r);
  EXPECT_LT(shape.outline->color.b, 0xC4);
}

// The first paragraph holds three boxes, of which only the middle one is kept; the second holds
// one. The result is four records: the first paragraph, the column box, the second paragraph, then
// "Shown". If a skipped box did not use up its place, "Shown" would be given the position of
// another box.
TEST(HeaderTextBoxes, HiddenAndBlankBoxesStayOutAndLaterBoxesKeepInStep) {
  Anchor hidden;
  hidden.hidden = true;
  Anchor column;
  column.h_from = "column";
  column.v_from = "paragraph";
  Anchor shown;
  shown.h_position = offset(1270000);  // 100 pt
  shown.v_position = aligned("bottom");
  const model::HeaderFooter header = header_of(
      para(testing::floating_text_box(hidden, para(text("Hidden"))) +
           testing::floating_text_box(column, para(text("In the column"))) +
           testing::floating_text_box(Anchor{}, para(text("   ")))) +
      para(testing::floating_text_box(shown, para(text("Shown")), "wrap=\"none\" anchor=\"b\" bIns=\"127000\"")));
  ASSERT_EQ(header.paragraphs.size(), 4u);
  // The paragraph that held the boxes stays in the list although it has no text of its own.
  EXPECT_FALSE(header.paragraphs[0].placement);
  // A box in the column at its paragraph: its section puts it on the page, from the
  // left margin and the header's distance.
  const model::ParagraphFragment& column_box = header.paragraphs[1];
  EXPECT_EQ(texts(column_box), "In the column");
  ASSERT_TRUE(column_box.placement);
  EXPECT_FALSE(column_box.placement->section_relative);
  // The placement is already worked out to page coordinates: anchor codes 0 with a 72 pt left
  // margin and a 36 pt header distance. The column and paragraph origin is gone from the record.
  EXPECT_EQ(column_box.placement->h_anchor, 0);
  EXPECT_EQ(column_box.placement->v_anchor, 0);
  EXPECT_EQ(column_box.placement->x, 72.0);
  EXPECT_EQ(column_box.placement->y, 36.0);
  EXPECT_FALSE(header.paragraphs[2].placement);
  const model::ParagraphFragment& box = header.paragraphs[3];
  EXPECT_EQ(texts(box), "Shown");
  ASSERT_TRUE(box.placement);
  EXPECT_EQ(box.placement->x, 100.0);
  EXPECT_FALSE(box.placement->y);
  // An aligned box has no y; the code 2 stands for bottom. The next check is the bottom inset,
  // 127000 / 12700 = 10 pt.
  EXPECT_EQ(box.placement->v_align, 2);
  EXPECT_EQ(box.placement->bottom, 10.0);  // bottom-aligned box, text at its bottom
  // wrap="none" in the box's body properties sets block, the reverse of the wrapping box in the
  // earlier test.
  EXPECT_TRUE(box.placement->block);
}

TEST(HeaderTextBoxes, AlignedBoxesKeepTheirTextInsideTheFrame) {
  struct Case {
    const char* align;
    double shift;  // the writer aligns the text width, 185.6 of the 200 pt box
  };
  // Right alignment would put the text's edge on the box's edge, so it moves back by the 7.2 pt
  // inset. Left alignment moves in by the same amount, and centred text needs no move because both
  // insets are equal.
  for (const Case c : {Case{"right", -7.2}, Case{"center", 0.0}, Case{"left", 7.2}}) {
    Anchor box;
    box.h_position = aligned(c.align);
    box.cx = 2540000;
    const model::HeaderFooter header = header_of(para(testing::floating_text_box(box, para(text("Boxed")))));
    ASSERT_EQ(header.paragraphs.size(), 2u) << c.align;
    const model::AnchorPlacement& placement = *header.paragraphs[1].placement;
    EXPECT_FALSE(placement.x) << c.align;
    EXPECT_NEAR(placement.shift[0], c.shift, 1e-9) << c.align;
    EXPECT_NEAR(*placement.width, 185.6, 1e-9) << c.align;
  }
}

// Links count the records in header.paragraphs, not the paragraphs of the source. The first
// paragraph is 0, the box's text is 1 and "After" is 2, although "After" is only the second
// paragraph outside the table.
TEST(HeaderTextBoxes, ShapesLinkToTheRecordOfTheirParagraph) {
  Anchor linked;
  linked.h_from = "column";
  linked.v_from = "paragraph";
  const std::string table =
      "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p>" + text("cell") +
      "</w:p></w:tc></w:tr></w:tbl>";
  const model::HeaderFooter header = header_of(para(testing::floating_text_box(Anchor{}, para(text("Box")))) + table +
                                               para(testing::floating_rectangle(linked, "00FF00") + text("After")));
  ASSERT_EQ(header.paragraphs.size(), 3u);
  EXPECT_EQ(texts(header.paragraphs[1]), "Box");
  EXPECT_EQ(texts(header.paragraphs[2]), "After");
  const model::AnchoredObject* green = nullptr;
  const model::AnchoredObject* flow_table = nullptr;
  for (const model::AnchoredObject& object : header.anchored) {
    // The text box's frame is a shape too, so the green fill is what picks out the rectangle.
    if (const auto* shape = std::get_if<model::Shape>(&object.object); shape && shape->fill == model::Rgb{0, 255, 0}) {
      green = &object;
    }
    if (std::holds_alternative<model::Table>(object.object)) flow_table = &object;
  }
  ASSERT_TRUE(green);
  EXPECT_EQ(green->paragraph_link, 2u);
  ASSERT_TRUE(flow_table);
  EXPECT_EQ(flow_table->paragraph_link, 2u);  // before "After", past the box's paragraph
}

TEST(HeaderTextBoxes, TableCellDrawingsReadTheirOwnShapes) {
  // A shape in a header paragraph, then one in a table cell: the cell's must not take
  // the paragraph's look.
  Anchor cell_shape;
  // Placing the shape from its column and paragraph keeps it in the cell as a block. A shape
  // placed from the page would be moved out to the header's anchored objects, as a later test
  // shows.
  cell_shape.h_from = "column";
  cell_shape.v_from = "paragraph";
  const std::string table = "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc><w:p>" +
                            testing::floating_rectangle(cell_shape, "0000FF") + "</w:p></w:tc></w:tr></w:tbl>";
  const model::HeaderFooter header = header_of(para(testing::floating_rectangle(Anchor{}, "FF0000")) + table + para(""));
  const model::Table* cells = nullptr;
  for (const model::AnchoredObject& object : header.anchored) {
    if (const auto* t = std::get_if<model::Table>(&object.object)) cells = t;
  }
  ASSERT_TRUE(cells);
  const std::vector<model::Block>& blocks = cells->rows.at(0).cells.at(0).blocks;
  const model::PlacedShape* placed = nullptr;
  for (const model::Block& block : blocks) {
    if (const auto* shape = std::get_if<model::PlacedShape>(&block.kind)) placed = shape;
  }
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->shape.fill, (model::Rgb{0, 0, 255}));
}

// Each box made here has the same id and position, so only its words tell one from another. The
// words go into the markup unescaped.
std::string vml_box(const std::string& words) {
  return "<w:r><w:pict><v:shape id=\"b\" style=\"position:absolute;margin-left:0;margin-top:0;width:100pt;"
         "height:20pt\"><v:textbox><w:txbxContent><w:p><w:r><w:t>" + words +
         "</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
}

// Adds to out without clearing it, and calls itself for the blocks of a floating text box, so text
// nested in a box inside a cell is found as well. Blocks of other kinds are passed over.
void collect_texts(const std::vector<model::Block>& blocks, std::string& out) {
  for (const model::Block& block : blocks) {
    if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
      for (const model::Run& run : paragraph->runs) out += run.text;
    } else if (const auto* box = std::get_if<model::FloatingTextBox>(&block.kind)) {
      collect_texts(box->blocks, out);
    }
  }
}

// A rectangle placed from the page inside a cell must appear once as an anchored shape and not
// also as a block of the cell. Both checks are needed: either one alone would let a double or a
// lost shape pass.
TEST(HeaderTextBoxes, PagePlacedShapesInTableCellsAreDrawnOnce) {
  const std::string table = "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc><w:p>" +
                            testing::floating_rectangle(Anchor{}, "FF0000") + "</w:p></w:tc></w:tr></w:tbl>";
  const model::HeaderFooter header = header_of(table + para(""));
  std::size_t shapes = 0;
  for (const model::AnchoredObject& object : header.anchored) {
    if (std::holds_alternative<model::Shape>(object.object)) ++shapes;
    const auto* cells = std::get_if<model::Table>(&object.object);
    if (!cells) continue;
    for (const model::Block& block : cells->rows.at(0).cells.at(0).blocks) {
      EXPECT_FALSE(std::holds_alternative<model::PlacedShape>(block.kind));
    }
  }
  EXPECT_EQ(shapes, 1u);
}

// The header paragraph's box comes first in the part. If the cell's reading started again from the
// part's first box, the cell would show "Watermark". Comparing the whole string also catches text
// that is collected twice.
TEST(HeaderTextBoxes, TableCellVmlBoxesReadTheirOwnText) {
  const std::string table = "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc><w:p>" +
                            vml_box("Cell note") + "</w:p></w:tc></w:tr></w:tbl>";
  const model::HeaderFooter header = header_of(para(vml_box("Watermark")) + table + para(""));
  std::string cell;
  for (const model::AnchoredObject& object : header.anchored) {
    if (const auto* t = std::get_if<model::Table>(&object.object)) collect_texts(t->rows.at(0).cells.at(0).blocks, cell);
  }
  EXPECT_EQ(cell, "Cell note");
}

}  // namespace
}  // namespace header_drawings_test
}  // namespace kestrevane::parser::docx

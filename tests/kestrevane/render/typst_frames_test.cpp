/*
 * Takes a LayoutSnapshot of a laid-out document, checks what it describes, then edits it and turns
 * it back into a document. In the fixture, edits go to snapshot_ while document_ stays as
 * compiled, so a test can export both and compare. The result of apply() is examined through a
 * second snapshot or through the words pdftotext finds in its PDF. Items and frames refer to each
 * other by index, and positions and sizes are in raw units, kRawPerPoint to the point. The last
 * two tests compile their own markup for tags, values and nested frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kestrevane/render/typst_frames.h"
#include "test_support.h"

namespace kestrevane::render {
namespace {

using testing::compile_markup;

// With no margin, dx and dy are page coordinates. The pieces are placed absolutely, so moving one
// does not shift another.
constexpr const char* kTwoWords =
    "#set page(width: 300pt, height: 200pt, margin: 0pt)\n"
    "#set document(title: \"Kept title\")\n"
    "#place(top + left, dx: 20pt, dy: 20pt)[Alpha]\n"
    "#place(top + left, dx: 20pt, dy: 80pt)[Omega]\n"
    "#place(top + left, dx: 100pt, dy: 120pt, rect(width: 20pt, height: 10pt, fill: red))\n";

// An item's id is its index in items(). The first text item that matches as a whole is returned,
// so the texts looked up should be unique.
std::optional<std::size_t> find_text(const LayoutSnapshot& s, std::string_view text) {
  for (std::size_t id = 0; id < s.items().size(); ++id) {
    if (s.item(id).kind == ItemKind::Text && s.item(id).text == text) return id;
  }
  return std::nullopt;
}

// Returns the first exact match on any page.
std::optional<testing::Word> find_word(const std::vector<testing::Word>& words, std::string_view text) {
  for (const auto& w : words) {
    if (w.text == text) return w;
  }
  return std::nullopt;
}

// On failure this records an error and returns no bytes, which the PDF readers then fail on.
std::vector<std::uint8_t> pdf_of(const LaidOutDocument& document) {
  auto pdf = export_pdf(document, {});
  EXPECT_TRUE(pdf) << pdf.error();
  return pdf ? *pdf : std::vector<std::uint8_t>();
}

class TypstFrames : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so tests may dereference both optionals
  // without checking.
  void SetUp() override {
    auto compiled = compile_markup(kTwoWords);
    ASSERT_TRUE(compiled) << compiled.error();
    document_ = std::move(*compiled);
    auto taken = LayoutSnapshot::take(*document_);
    ASSERT_TRUE(taken) << taken.error();
    snapshot_ = std::move(*taken);
  }
  std::optional<LaidOutDocument> document_;
  std::optional<LayoutSnapshot> snapshot_;
};

TEST_F(TypstFrames, SnapshotDescribesPagesAndItems) {
  const LayoutSnapshot& s = *snapshot_;
  ASSERT_EQ(s.page_count(), 1u);
  const LayoutFrame& page = s.page_frame(0);
  // A page's frame belongs to no group item, unlike the frame inside a scaled box further down.
  EXPECT_FALSE(page.group);
  EXPECT_DOUBLE_EQ(page.width, 300 * kRawPerPoint);
  EXPECT_DOUBLE_EQ(page.height, 200 * kRawPerPoint);

  const auto alpha = find_text(s, "Alpha");
  ASSERT_TRUE(alpha);
  const LayoutItem& text = s.item(*alpha);
  EXPECT_NEAR(text.x, 20 * kRawPerPoint, 1e-6);
  // The markup sets no text size, so this is the engine's default of 11 pt.
  EXPECT_NEAR(text.size, 11 * kRawPerPoint, 1e-6);
  ASSERT_EQ(text.glyphs.size(), 5u);
  // A glyph's range is half open and points into the item's text: the l of Alpha is 1 to 2.
  EXPECT_EQ(text.glyphs[1].range_start, 1u);
  EXPECT_EQ(text.glyphs[1].range_end, 2u);
  EXPECT_EQ(s.font(text.font).info().family(), "Libertinus Serif");
  const auto advance = s.font(text.font).glyph_advance_em(text.glyphs[0].id);
  ASSERT_TRUE(advance);
  // Both advances are in em, so they compare without the text size.
  EXPECT_NEAR(text.glyphs[0].x_advance, *advance, 1e-9);

  const auto rect = std::find_if(s.items().begin(), s.items().end(), [](const LayoutItem& i) {
    return i.kind == ItemKind::Shape && i.geometry == ShapeGeometry::Rect && i.has_fill;
  });
  ASSERT_NE(rect, s.items().end());
  EXPECT_DOUBLE_EQ(rect->width, 20 * kRawPerPoint);
  EXPECT_DOUBLE_EQ(rect->height, 10 * kRawPerPoint);
  EXPECT_FALSE(rect->has_stroke);
}

TEST_F(TypstFrames, MovingATextItemMovesItInThePdf) {
  if (!testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  // The words before the edit come from document_, which edits to the snapshot leave alone.
  const auto before = testing::pdf_words(pdf_of(*document_));
  ASSERT_TRUE(before);

  const auto omega = find_text(*snapshot_, "Omega");
  ASSERT_TRUE(omega);
  const LayoutItem& item = snapshot_->item(*omega);
  // move_item takes the new position, not a distance, so the shift is added to the present x and y
  // is passed unchanged.
  ASSERT_TRUE(snapshot_->move_item(*omega, item.x + 10 * kRawPerPoint, item.y));
  auto edited = snapshot_->apply();
  ASSERT_TRUE(edited) << edited.error();
  const auto after = testing::pdf_words(pdf_of(*edited));
  ASSERT_TRUE(after);

  const auto o0 = find_word(*before, "Omega"), o1 = find_word(*after, "Omega");
  const auto a0 = find_word(*before, "Alpha"), a1 = find_word(*after, "Alpha");
  ASSERT_TRUE(o0 && o1 && a0 && a1);
  EXPECT_NEAR(o1->x_min - o0->x_min, 10.0, 0.01);
  EXPECT_NEAR(o1->y_min - o0->y_min, 0.0, 0.01);
  // Alpha is the control: an edit to one item must leave the others in place.
  EXPECT_NEAR(a1->x_min, a0->x_min, 0.001);
}

TEST_F(TypstFrames, ReorderingChangesNothingVisible) {
  if (!testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  std::vector<std::size_t> order = snapshot_->page_frame(0).items;
  ASSERT_GT(order.size(), 2u);
  std::reverse(order.begin(), order.end());
  // The page is frame 0 of this document, and the new order must name the ids the frame already
  // holds.
  ASSERT_TRUE(snapshot_->reorder_frame(0, order));
  auto edited = snapshot_->apply();
  ASSERT_TRUE(edited) << edited.error();

  const auto reordered = LayoutSnapshot::take(*edited);
  ASSERT_TRUE(reordered);
  // The items themselves are the same, now painted in reverse.
  const auto& new_items = reordered->items();
  const auto& old_items = snapshot_->items();
  const std::size_t n = order.size();
  // Painting order is reversed, so with n = 3 the new item 0 is the old item 2. The old ids still
  // apply because reordering does not renumber the snapshot it is called on.
  for (std::size_t k = 0; k < n; ++k) {
    EXPECT_EQ(new_items[k].kind, old_items[n - 1 - k].kind);
    EXPECT_EQ(new_items[k].x, old_items[n - 1 - k].x);
  }

  const auto before = testing::pdf_words(pdf_of(*document_));
  const auto after = testing::pdf_words(pdf_of(*edited));
  ASSERT_TRUE(before && after);
  ASSERT_EQ(before->size(), after->size());
  // Words are matched by text and not by position in the list, as pdftotext may list them in
  // another order after the change.
  for (const auto& w : *before) {
    const auto moved = find_word(*after, w.text);
    ASSERT_TRUE(moved) << w.text;
    EXPECT_DOUBLE_EQ(moved->x_min, w.x_min);
    EXPECT_DOUBLE_EQ(moved->y_min, w.y_min);
    EXPECT_DOUBLE_EQ(moved->x_max, w.x_max);
  }
}

TEST_F(TypstFrames, GlyphAdvanceAndResizeAreAppliedBack) {
  const auto alpha = find_text(*snapshot_, "Alpha");
  ASSERT_TRUE(alpha);
  const double first = snapshot_->item(*alpha).glyphs[0].x_advance;
  // The advance grows by 0.05 em, which is checked in the second snapshot and again as a width in
  // the PDF.
  ASSERT_TRUE(snapshot_->set_glyph_advance(*alpha, 0, first + 0.05));
  // The markup draws one shape, so the search ends with the id of the red rectangle.
  std::size_t rect = 0;
  for (std::size_t id = 0; id < snapshot_->items().size(); ++id) {
    if (snapshot_->item(id).kind == ItemKind::Shape) rect = id;
  }
  ASSERT_TRUE(snapshot_->resize_item(rect, 40 * kRawPerPoint, 15 * kRawPerPoint));
  auto edited = snapshot_->apply();
  ASSERT_TRUE(edited) << edited.error();

  const auto again = LayoutSnapshot::take(*edited);
  ASSERT_TRUE(again);
  // The order was not changed, so the ids from the first snapshot still name the same items in the
  // second.
  EXPECT_DOUBLE_EQ(again->item(*alpha).glyphs[0].x_advance, first + 0.05);
  // The neighbouring glyph keeps its own advance; it is shifted along by the first one.
  EXPECT_DOUBLE_EQ(again->item(*alpha).glyphs[1].x_advance, snapshot_->item(*alpha).glyphs[1].x_advance);
  EXPECT_DOUBLE_EQ(again->item(rect).width, 40 * kRawPerPoint);
  EXPECT_DOUBLE_EQ(again->item(rect).height, 15 * kRawPerPoint);

  if (!testing::tool_available("pdftotext") || !testing::tool_available("pdfinfo")) GTEST_SKIP();
  const auto before = testing::pdf_words(pdf_of(*document_));
  const auto after = testing::pdf_words(pdf_of(*edited));
  ASSERT_TRUE(before && after);
  const auto a0 = find_word(*before, "Alpha"), a1 = find_word(*after, "Alpha");
  ASSERT_TRUE(a0 && a1);
  // At 11 pt, 0.05 em is 0.55 pt, the amount by which the word's box has to widen.
  EXPECT_NEAR((a1->x_max - a1->x_min) - (a0->x_max - a0->x_min), 0.05 * 11, 0.01);
  // The rebuilt document keeps what the markup set about itself.
  const auto info = testing::pdf_info(pdf_of(*edited));
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("Title:           Kept title"), std::string::npos) << *info;
}

TEST_F(TypstFrames, InvalidEditsAreRefused) {
  LayoutSnapshot& s = *snapshot_;
  const std::size_t text = *find_text(s, "Alpha");
  const std::size_t count = s.items().size();
  // Ids run from 0 to count - 1, so count itself is the first invalid one.
  EXPECT_FALSE(s.move_item(count, 0, 0));
  EXPECT_FALSE(s.move_item(text, std::nan(""), 0));
  // A text item has no size to set; the size of a shape can be changed.
  EXPECT_FALSE(s.resize_item(text, 10, 10));
  // Alpha has five glyphs, 0 to 4, so index 5 is just past the end.
  EXPECT_FALSE(s.set_glyph_advance(text, 5, 0.1));
  EXPECT_FALSE(s.set_glyph_advance(text, 0, INFINITY));
  EXPECT_FALSE(s.reorder_frame(s.frames().size(), {}));
  std::vector<std::size_t> order = s.page_frame(0).items;
  // One id now appears twice and another not at all, though the length is still right.
  order.back() = order.front();
  EXPECT_FALSE(s.reorder_frame(0, order));
  // Without the duplicate the list is one id short, so an incomplete order is refused too.
  order.pop_back();
  EXPECT_FALSE(s.reorder_frame(0, order));
  // A refused edit leaves no trace, not even in the edited flag.
  EXPECT_FALSE(s.edited());
  auto same = s.apply();
  ASSERT_TRUE(same);
  // Without edits, apply() hands back the same underlying document instead of building a new one.
  EXPECT_EQ(same->handle(), document_->handle());
}

TEST(TypstFramesMarks, TagsCarryElementsLabelsAndValues) {
  auto document = compile_markup(
      "#metadata((\"kestrevane-pptx-paragraph-mark\", 1.5, none, (1, 2.5, \"x\")))\n"
      "#table(columns: 2, fill: red, [a], [b]) <zvk-excel-fill-1-0.75>\n"
      "#box(scale(x: 200%, y: 50%, reflow: false)[Scaled])\n");
  ASSERT_TRUE(document) << document.error();
  auto snapshot = LayoutSnapshot::take(*document);
  ASSERT_TRUE(snapshot) << snapshot.error();
  const auto& items = snapshot->items();

  // A metadata element draws nothing; its value is reached through the tag that marks its start.
  const auto meta = std::find_if(items.begin(), items.end(), [](const LayoutItem& i) {
    return i.kind == ItemKind::TagStart && i.element == "metadata";
  });
  ASSERT_NE(meta, items.end());
  ASSERT_TRUE(meta->value);
  const MetaValue& v = *meta->value;
  ASSERT_EQ(v.kind, MetaValue::Kind::Array);
  ASSERT_EQ(v.items.size(), 4u);
  EXPECT_EQ(v.items[0].kind, MetaValue::Kind::Str);
  EXPECT_EQ(v.items[0].text, "kestrevane-pptx-paragraph-mark");
  EXPECT_EQ(v.items[1].kind, MetaValue::Kind::Float);
  EXPECT_DOUBLE_EQ(v.items[1].number, 1.5);
  EXPECT_EQ(v.items[2].kind, MetaValue::Kind::None);
  // Arrays nest, and numbers keep their kind: 1 stays an integer while 2.5 is a float.
  ASSERT_EQ(v.items[3].items.size(), 3u);
  EXPECT_EQ(v.items[3].items[0].kind, MetaValue::Kind::Int);
  EXPECT_EQ(v.items[3].items[0].integer, 1);
  EXPECT_DOUBLE_EQ(v.items[3].items[1].number, 2.5);
  EXPECT_EQ(v.items[3].items[2].text, "x");

  const auto table = std::find_if(items.begin(), items.end(), [](const LayoutItem& i) {
    return i.kind == ItemKind::TagStart && i.element == "table";
  });
  ASSERT_NE(table, items.end());
  EXPECT_EQ(table->label, "zvk-excel-fill-1-0.75");
  // The table's tag carries a label but no value, unlike the metadata tag above.
  EXPECT_FALSE(table->value);
  // Checked first, so that the fills counted below match a real span and not a shared zero.
  EXPECT_NE(table->span, 0u);
  // Cell fills carry the table's source span; the end tag its location.
  const auto fills = std::count_if(items.begin(), items.end(), [&](const LayoutItem& i) {
    return i.kind == ItemKind::Shape && i.has_fill && i.span == table->span;
  });
  // The table has two cells, with one filled shape for each.
  EXPECT_EQ(fills, 2);
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const LayoutItem& i) {
    return i.kind == ItemKind::TagEnd && i.location == table->location;
  }));

  // The box is found by its horizontal scale: 200% arrives as 2.0, and 50% as 0.5 in the other
  // direction.
  const auto scaled = std::find_if(items.begin(), items.end(), [](const LayoutItem& i) {
    return i.kind == ItemKind::Group && i.transform.sx == 2.0;
  });
  ASSERT_NE(scaled, items.end());
  EXPECT_DOUBLE_EQ(scaled->transform.sy, 0.5);
  const LayoutFrame& child = snapshot->frames().at(scaled->child_frame);
  // The links run both ways: the group item names its child frame, and that frame names the group
  // by its index in items().
  EXPECT_EQ(child.group, static_cast<std::size_t>(scaled - items.begin()));
  for (std::size_t id : child.items) EXPECT_EQ(snapshot->item(id).frame, scaled->child_frame);
}

// A snapshot without text or values holds every other thing a whole one does.
TEST(TypstFramesMarks, PartsLeftOutLeaveTheRestAsTheWholeSnapshot) {
  auto document = compile_markup(
      "#metadata(\"kestrevane-docx-auto-space\")\n"
      "#table(columns: 2, fill: red, [Alpha], [b]) <zvk-excel-fill-1-0.75>\n");
  ASSERT_TRUE(document) << document.error();
  auto whole = LayoutSnapshot::take(*document);
  // Leaves out text and values, while glyphs, tags, labels and positions are still taken.
  auto lean = LayoutSnapshot::take(*document, SnapshotParts{.text = false, .values = false});
  ASSERT_TRUE(whole && lean);
  // Equal counts are required first, because the loop reads both snapshots with the same id.
  ASSERT_EQ(lean->items().size(), whole->items().size());
  ASSERT_EQ(lean->frames().size(), whole->frames().size());
  bool saw_text = false, saw_value = false;
  for (std::size_t id = 0; id < whole->items().size(); ++id) {
    const LayoutItem& w = whole->item(id);
    const LayoutItem& l = lean->item(id);
    EXPECT_EQ(l.kind, w.kind);
    EXPECT_EQ(l.x, w.x);
    EXPECT_EQ(l.y, w.y);
    EXPECT_EQ(l.width, w.width);
    EXPECT_EQ(l.span, w.span);
    EXPECT_EQ(l.element, w.element);
    EXPECT_EQ(l.label, w.label);
    EXPECT_EQ(l.location, w.location);
    EXPECT_EQ(l.font, w.font);
    ASSERT_EQ(l.glyphs.size(), w.glyphs.size());
    for (std::size_t g = 0; g < w.glyphs.size(); ++g) {
      EXPECT_EQ(l.glyphs[g].id, w.glyphs[g].id);
      EXPECT_EQ(l.glyphs[g].x_advance, w.glyphs[g].x_advance);
      // Glyph ranges point into the text, so without it they are left at zero.
      EXPECT_EQ(l.glyphs[g].range_end, 0u);
    }
    // Notes whether the whole snapshot had any text or value; without both, finding none in the
    // lean one would prove nothing.
    saw_text = saw_text || !w.text.empty();
    saw_value = saw_value || w.value.has_value();
    EXPECT_TRUE(l.text.empty());
    EXPECT_FALSE(l.value);
  }
  EXPECT_TRUE(saw_text && saw_value);
}

}  // namespace
}  // namespace kestrevane::render

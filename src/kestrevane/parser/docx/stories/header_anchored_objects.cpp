/*
 * Turns anchor records into placed objects: it picks a look for each visible anchor, copies the
 * anchor's geometry into the shared builder's input and leaves it to that builder to refuse
 * unsupported anchoring or a missing size. The results keep the order of the records. The table
 * test is independent of this and serves code that must tell floating tables from those in the
 * text flow.
 */
#include "kestrevane/parser/docx/stories/header_anchored_objects.h"

#include "kestrevane/parser/docx/stories/docx_import.h"

namespace kestrevane::parser::docx::inline stories {

namespace {

// What the anchor draws: the scanned look of its drawing where there is one, else the
// properties the anchor scan read. A frame of a text box goes under its text.
std::optional<model::Shape> drawn_shape(const ShapeAnchor& anchor, const DrawingShapeScan* looks,
                                        bool& under_text) {
  under_text = false;
  // One child's outline or line stretched over the whole group would be drawn.
  if (anchor.group) return std::nullopt;
  // With no scan, no drawing number or a number past the entries, the anchor's own properties
  // serve. The bounds test has to come before the indexing below.
  if (!looks || !anchor.drawing || *anchor.drawing >= looks->entries.size()) return anchor.shape;
  const DrawingShapeEntry& entry = looks->entries[*anchor.drawing];
  if (entry.shape) return entry.shape->shape;
  if (!entry.text_box) return anchor.shape;
  under_text = true;
  const TextBoxShape& box = *entry.text_box;
  // A box with neither fill nor border shows only its text, so it gets no frame object.
  if (!box.fill && !box.border) return std::nullopt;
  model::Shape frame;
  frame.fill = box.fill;
  frame.outline = box.border;
  frame.rotation = box.rotation;
  return frame;
}

}  // namespace

std::vector<model::AnchoredObject> collect_anchored_objects(std::span<const ShapeAnchor> anchors,
                                                            const DrawingShapeScan* looks) {
  std::vector<model::AnchoredObject> out;
  for (const ShapeAnchor& anchor : anchors) {
    if (anchor.hidden) continue;
    bool under_text = false;
    AnchoredDrawing drawing;
    drawing.shape = drawn_shape(anchor, looks, under_text);
    drawing.extent_width = anchor.width;
    drawing.extent_height = anchor.height;
    drawing.offset_x = anchor.horizontal.offset;
    drawing.offset_y = anchor.vertical.offset;
    drawing.h_relative_from = anchor.horizontal.relative_from;
    drawing.v_relative_from = anchor.vertical.relative_from;
    drawing.h_align = anchor.horizontal.align;
    drawing.v_align = anchor.vertical.align;
    drawing.anchor_paragraph = anchor.paragraph_index;
    drawing.behind_text = anchor.behind_doc || under_text;
    // Zero makes the builder leave table_without_position false, so the object is not taken for a
    // table in the flow.
    drawing.placement = 0;
    std::optional<model::AnchoredObject> object = build_anchored_shape_element(drawing);
    if (!object) continue;
    object->placement.block = anchor.no_wrap;
    out.push_back(std::move(*object));
  }
  return out;
}

bool has_float_position(const DocxTable& table) {
  if (!table.position) return false;
  const DocxTablePosition& p = *table.position;
  // Presence is tested, not value, so an offset stated as zero still makes the table a floating
  // one.
  return p.horizontal_anchor || p.vertical_anchor || p.x_alignment || p.y_alignment || p.x || p.y ||
         p.left_from_text || p.right_from_text || p.top_from_text || p.bottom_from_text;
}

}  // namespace kestrevane::parser::docx::stories

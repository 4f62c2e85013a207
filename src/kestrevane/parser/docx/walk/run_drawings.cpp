/*
 * Converts the drawings and VML shapes of a run into blocks and line boxes, sorted into the lists
 * of a `RunDrawings`. Drawing records are joined with the facts of the part's scans by order
 * alone: cursors move on as drawings are read, so drawings must be converted once and in document
 * order, even when nothing comes of them. `convert_run_drawing` picks the kind of drawing and
 * afterwards moves the cursors past whatever lies inside it. Text inside boxes goes back through
 * the caller's content converter. Pictures without text beside them wait in `pending_images` until
 * `flush_pending_images` gives them their paragraph's placement and groups neighbours.
 */
#include "kestrevane/parser/docx/walk/run_drawings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>
#include <utility>

#include "kestrevane/parser/docx/prescan/vml_rule.h"
#include "kestrevane/parser/docx/walk/anchor_stacking.h"
#include "kestrevane/parser/docx/walk/vml_text_box.h"

namespace kestrevane::parser::docx::inline walk {

namespace {

// Drawing records measure in EMU and the model in points: an `extent_cx` of 914400 becomes a width
// of 72 pt.
constexpr double kEmuPerPoint = 12700.0;

// A call uses up one wrap record, so it must be made exactly once for a floating drawing that
// reads its wrap here; a second call would take the next drawing's. When the records have run out
// the drawing counts as not wrapped.
model::WrapKind next_wrap(DrawingCursor<AnchorWrapInfo>& wraps) {
  const AnchorWrapInfo* entry = wraps.take();
  if (!entry) return model::WrapKind::None;
  // Behind the text is a z-order: only an object the text does not wrap stands behind it.
  // A square-, tight- or top-and-bottom-wrapped one keeps the text clear wherever it lies.
  if (entry->behind_text && entry->wrap == kWrapNone) return model::WrapKind::BehindText;
  if (entry->wrap > static_cast<std::uint8_t>(model::WrapKind::None)) return model::WrapKind::None;
  return static_cast<model::WrapKind>(entry->wrap);
}

// One picture becomes a plain image block, several become one group, and none adds nothing. The
// final clear is needed because the pictures were moved from: the caller goes on filling the same
// vector.
void flush_image_run(std::vector<model::Block>& blocks, std::vector<model::Image>& collected) {
  if (collected.size() == 1) {
    blocks.push_back(model::Block{std::move(collected.front())});
  } else if (collected.size() > 1) {
    blocks.push_back(model::Block{model::block::ImageGroup{std::move(collected)}});
  }
  collected.clear();
}

model::Run text_box_run(model::InlineTextBox box) {
  model::Run run;
  run.text_box = std::move(box);
  return run;
}

// A shape or group in the line: a box of the drawing's extent holding what it draws.
model::Run inline_drawing_run(std::vector<model::Block> blocks, const DocxDrawing& drawing) {
  model::InlineTextBox box;
  box.blocks = std::move(blocks);
  box.width = drawing.extent_cx / kEmuPerPoint;
  box.height = drawing.extent_cy / kEmuPerPoint;
  return text_box_run(std::move(box));
}

// `Insets` is filled in the order top, right, bottom, left. All four are plain numbers, so the
// compiler would not notice two of them swapped.
model::Insets wrap_distances(const PicturePlacement& placement) {
  return model::Insets{placement.dist_top, placement.dist_right, placement.dist_bottom, placement.dist_left};
}

// Where the anchor measures a floating text box from: the page, the margins or, for any
// other frame, the paragraph and the text's own start edge.
void place_text_box(model::FloatingTextBox& box, const PictureAnchorInfo* anchor) {
  box.horizontal_alignment = model::kCodeNotSet;
  box.vertical_anchor = 2;
  if (!anchor || !anchor->placement) return;
  box.wrap_distances = wrap_distances(*anchor->placement);
  box.wrap_side = anchor->placement->wrap_side;
  const AnchorAxis& h = anchor->placement->horizontal;
  const AnchorAxis& v = anchor->placement->vertical;
  if (h.relative_from == 0 || h.relative_from == 1) {
    box.relative_to_margins = h.relative_from == 1 ? 1 : 0;
    // Alignment 0 together with a kept offset measures from the start edge: 36 pt from the margins
    // with no alignment gives `relative_to_margins` 1, alignment 0 and `offset_x` 36. A stated
    // alignment decides the place alone, so the offset is set to 0.
    box.horizontal_alignment = h.align == kAnchorCodeNotSet ? 0 : h.align;
    if (h.align != kAnchorCodeNotSet) box.offset_x = 0.0;
  } else if (h.align != kAnchorCodeNotSet) {
    // A column of a one-column page is the margin box.
    box.relative_to_margins = 1;
    box.horizontal_alignment = h.align;
    box.offset_x = 0.0;
  }
  // A vertical reference other than page or margins leaves the paragraph anchor set above, and its
  // alignment is not taken over.
  if (v.relative_from == 0 || v.relative_from == 1) {
    box.vertical_anchor = v.relative_from;
    box.vertical_alignment = v.align == kAnchorCodeNotSet ? model::kCodeNotSet : static_cast<std::uint8_t>(v.align);
    // Top alignment is no shift; the generator reads only centre and bottom.
    if (v.align == 0) box.offset_y = 0.0;
  }
}

// An anchored diagram floats at its references with the anchor's wrap; an inline one,
// and one that text keeps clear of above and below, takes its extent in the line, as a
// shape group does.
void place_smartart(const SmartArtDrawing& smartart, const PictureAnchorInfo* anchor, RunDrawings& out) {
  model::WrapKind wrap = model::WrapKind::None;
  if (anchor && anchor->placement) {
    const PicturePlacement& placement = *anchor->placement;
    if (placement.behind_text) wrap = model::WrapKind::BehindText;
    else if (placement.wrap && *placement.wrap <= static_cast<std::uint8_t>(model::WrapKind::None))
      wrap = static_cast<model::WrapKind>(*placement.wrap);
  }
  // An anchored diagram with no anchor record still floats, with wrap `None`. Only top-and-bottom
  // wrap sends an anchored one into the line.
  const bool floating = smartart.anchored && wrap != model::WrapKind::TopAndBottom;
  model::Block group{model::Box<model::DrawingGroup>(
      smartart_drawing_group(smartart, floating ? std::optional<model::WrapKind>(wrap) : std::nullopt))};
  if (floating) {
    out.floating_blocks.push_back(std::move(group));
    return;
  }
  model::InlineTextBox box;
  box.blocks.push_back(std::move(group));
  box.width = smartart.width_pt;
  box.height = smartart.height_pt;
  if (!smartart.anchored) {
    out.inline_boxes.push_back(text_box_run(std::move(box)));
    return;
  }
  // Text keeps clear above and below: the diagram stands its offset down from the
  // paragraph, clear of its effects and distance below, and the paragraph's line follows.
  const bool from_paragraph = smartart.vertical_reference == 2 && smartart.y_align == 255;
  const double above = from_paragraph && std::isfinite(smartart.y_pt) ? std::max(0.0, smartart.y_pt) : 0.0;
  const double distance = anchor && anchor->placement ? anchor->placement->dist_bottom : 0.0;
  const double below = std::max(0.0, smartart.effect_bottom_pt + (std::isfinite(distance) ? distance : 0.0));
  box.insets.top = above;
  box.insets.bottom = std::isfinite(below) ? below : 0.0;
  // The insets add to the box's height, so the diagram keeps its own: at 100 pt high, 10 pt down,
  // with 2 pt of effects and 6 pt of distance below, the box is 10 + 100 + 8 = 118 pt.
  box.height += box.insets.top + box.insets.bottom;
  out.inline_boxes.push_back(text_box_run(std::move(box)));
  // The break ends the line the box stands in. Without it the paragraph's text would go on beside
  // the diagram instead of below it.
  model::Run line_break;
  line_break.text = "\n";
  out.inline_boxes.push_back(std::move(line_break));
}

// An anchored chart stands where its anchor puts it, wrapped as the anchor says, as a
// text box of the drawing's extent holding it would.
void place_chart(const model::Chart& chart, const DocxDrawing& drawing, const PictureAnchorInfo* anchor,
                 RunDrawings& out) {
  model::WrapKind wrap = model::WrapKind::None;
  if (anchor && anchor->placement) {
    const PicturePlacement& placement = *anchor->placement;
    // Being behind the text counts only when the wrap is absent or none, the same rule as in
    // `next_wrap`. The wrap is read from the placement here, so no wrap record is taken;
    // `convert_run_drawing` moves that cursor on.
    if (placement.behind_text && placement.wrap.value_or(kWrapNone) == kWrapNone) wrap = model::WrapKind::BehindText;
    else if (placement.wrap && *placement.wrap <= static_cast<std::uint8_t>(model::WrapKind::None))
      wrap = static_cast<model::WrapKind>(*placement.wrap);
  }
  model::FloatingTextBox box;
  box.width = drawing.extent_cx / kEmuPerPoint;
  box.height = drawing.extent_cy / kEmuPerPoint;
  box.offset_x = drawing.offset_x.value_or(0) / kEmuPerPoint;
  box.offset_y = drawing.offset_y.value_or(0) / kEmuPerPoint;
  box.wrap = static_cast<std::uint8_t>(wrap);
  box.content_anchor = 0;
  box.blocks.push_back(model::Block{model::Box<model::Chart>(chart)});
  // This comes after the offsets are set, since it clears those that an alignment replaces.
  place_text_box(box, anchor);
  out.floating_blocks.push_back(model::Block{std::move(box)});
}

// Codes other than 1 and 2 fall back to 0, so an unexpected value still gives a valid anchor.
std::uint8_t content_anchor_code(std::uint8_t text_anchor) {
  return text_anchor == 2 ? 2 : text_anchor == 1 ? 1 : 0;
}

// What the anchor measures its offsets from, for pictures and shapes: the page or the
// margins; anything else counts from the column and the paragraph.
std::pair<std::uint8_t, std::uint8_t> offset_origins(const PictureAnchorInfo* anchor) {
  if (!anchor || !anchor->placement) return {model::kCodeNotSet, model::kCodeNotSet};
  const auto origin = [](const AnchorAxis& axis) {
    // An aligned axis yields no origin even on the page or margins, because its offset does not
    // decide the place. `align_shape` and `convert_drawing` fill in the origin together with the
    // alignment for those.
    return axis.relative_from <= 1 && axis.align == kAnchorCodeNotSet ? axis.relative_from : model::kCodeNotSet;
  };
  return {origin(anchor->placement->horizontal), origin(anchor->placement->vertical)};
}

// A shape aligned on the page or its margins takes its place there; one behind the text
// keeps that.
void align_shape(model::PlacedShape& shape, const PictureAnchorInfo* anchor) {
  if (!anchor || !anchor->placement) return;
  const PicturePlacement& placement = *anchor->placement;
  shape.behind_text = placement.behind_text;
  const AnchorAxis& h = placement.horizontal;
  const AnchorAxis& v = placement.vertical;
  if (h.align <= 2 && h.relative_from <= 1) {
    shape.horizontal_from = h.relative_from;
    shape.horizontal_alignment = h.align;
  }
  if (v.align <= 2 && v.relative_from <= 1) {
    shape.vertical_from = v.relative_from;
    shape.vertical_alignment = v.align;
  }
}

// The members of a group count from where the group's anchor counts.
void place_group_members(std::vector<model::Block>& blocks, const PictureAnchorInfo* anchor) {
  // The members' offsets stay as they are; only what they count from changes. The codes are 0 for
  // the page and 1 for the margins, or unset when the group is aligned or counts from elsewhere.
  const auto [h, v] = offset_origins(anchor);
  for (model::Block& block : blocks) {
    if (auto* shape = std::get_if<model::PlacedShape>(&block.kind)) {
      shape->horizontal_from = h;
      shape->vertical_from = v;
    } else if (auto* box = std::get_if<model::FloatingTextBox>(&block.kind)) {
      // Unlike a shape, a box is touched only when there is an origin. Otherwise it keeps the
      // column and paragraph defaults that `convert_drawing_group` gave it.
      if (h != model::kCodeNotSet) {
        box->horizontal_alignment = 0;
        box->relative_to_margins = h;
      }
      if (v != model::kCodeNotSet) box->vertical_anchor = v;
    }
  }
}

template <class T>
void cut_back(std::vector<T>& list, std::size_t size) {
  // `erase` asks no default constructor of `T`, which `resize` would. A list that is already short
  // enough stays as it is.
  if (list.size() > size) list.erase(list.begin() + static_cast<std::ptrdiff_t>(size), list.end());
}

std::vector<model::Block> convert_content(const TextBoxContentConverter& content,
                                          const std::vector<DocxBodyElement>& elements) {
  // A missing converter or an empty body gives no blocks, so callers can pass on what they hold
  // without testing it first.
  if (!content || elements.empty()) return {};
  return content(elements);
}

void convert_text_box(const DocxDrawing& drawing, const DrawingShapeEntry* entry, const PictureAnchorInfo* anchor,
                      DocxPartScans& scans, RunDrawings& out, const TextBoxContentConverter& content) {
  // Without a scan entry the box takes the default look, so its text is still converted.
  const TextBoxShape look = entry && entry->text_box ? *entry->text_box : TextBoxShape{};
  // The anchor's wrap record comes before those of the drawings inside the box.
  const model::WrapKind wrap = drawing.floating ? next_wrap(scans.anchor_wraps) : model::WrapKind::None;
  std::vector<model::Block> blocks = convert_content(content, drawing.text_box);
  if (look.text_color) apply_default_text_color(blocks, *look.text_color);
  const model::Insets insets{look.inset_top, look.inset_right, look.inset_bottom, look.inset_left};
  const double width = drawing.extent_cx / kEmuPerPoint;
  const double height = drawing.extent_cy / kEmuPerPoint;
  // The inline box takes neither offsets nor wrap nor rotation, only its size, look and content,
  // and becomes a run in the paragraph's line.
  if (!drawing.floating) {
    model::InlineTextBox box;
    box.blocks = std::move(blocks);
    box.border = look.border;
    box.width = width;
    box.height = height;
    box.insets = insets;
    box.fill = look.fill;
    out.inline_boxes.push_back(text_box_run(std::move(box)));
    return;
  }
  model::FloatingTextBox box;
  box.rotation = look.rotation;
  box.blocks = std::move(blocks);
  box.border = look.border;
  box.width = width;
  box.height = height;
  box.insets = insets;
  box.offset_x = drawing.offset_x.value_or(0) / kEmuPerPoint;
  box.offset_y = drawing.offset_y.value_or(0) / kEmuPerPoint;
  box.fill = look.fill;
  box.wrap = static_cast<std::uint8_t>(wrap);
  box.content_anchor = content_anchor_code(look.text_anchor);
  place_text_box(box, anchor);
  out.floating_blocks.push_back(model::Block{std::move(box)});
}

}  // namespace

std::optional<model::Block> convert_drawing(const DocxDrawing& drawing, const std::map<std::string, model::Image>* images,
                                            DrawingCursor<AnchorWrapInfo>& wraps, const PictureAnchorInfo* anchor,
                                            const std::optional<std::pair<double, double>>& extra) {
  const model::Image* source = nullptr;
  if (images && drawing.image_id) {
    const auto found = images->find(*drawing.image_id);
    if (found != images->end()) source = &found->second;
  }
  // A picture that is not in the map yields no block, and the run goes on without it.
  if (!source) {
    // The anchor's wrap record is still this drawing's.
    if (drawing.floating) wraps.take();
    return std::nullopt;
  }
  model::Image image;
  image.data = source->data;
  image.format = source->format;
  image.text_families = source->text_families;
  if (drawing.rotation != 0) image.rotation = drawing.rotation;
  // An extent of 0 leaves that side unset. `convert_run_drawing` then cannot size a line box for
  // the picture and puts it among the pending images instead.
  if (drawing.extent_cx != 0) image.width = drawing.extent_cx / kEmuPerPoint;
  if (drawing.extent_cy != 0) image.height = drawing.extent_cy / kEmuPerPoint;
  if (anchor && anchor->crop) {
    image.crop = model::CropRect{anchor->crop->left, anchor->crop->top, anchor->crop->right, anchor->crop->bottom};
  }
  if (anchor) image.outline = anchor->outline;
  if (!drawing.floating) {
    // `extra` is the drawing's offset within a canvas. With one, an inline picture is placed at
    // those offsets and drawn without wrap; it takes no wrap record, as it has no anchor of its
    // own.
    if (!extra) return model::Block{std::move(image)};
    model::FloatingImage placed;
    placed.image = std::move(image);
    placed.offset_x = extra->first;
    placed.offset_y = extra->second;
    placed.wrap = model::WrapKind::None;
    placed.anchor = 5;
    return model::Block{std::move(placed)};
  }
  model::FloatingImage floating;
  floating.image = std::move(image);
  floating.offset_x = drawing.offset_x.value_or(0) / kEmuPerPoint;
  floating.offset_y = drawing.offset_y.value_or(0) / kEmuPerPoint;
  floating.wrap = next_wrap(wraps);
  // Gives the origins for axes placed by offset. The two blocks further down overwrite them for
  // aligned axes, so they have to come later.
  std::tie(floating.horizontal_from, floating.vertical_from) = offset_origins(anchor);
  if (anchor && anchor->placement) {
    floating.wrap_distances = wrap_distances(*anchor->placement);
    floating.wrap_side = anchor->placement->wrap_side;
  }
  if (anchor && anchor->placement && anchor->placement->horizontal.align <= 2) {
    const AnchorAxis& h = anchor->placement->horizontal;
    // Codes 0 to 2 align within the margins or column, and the same codes plus 3 on the page:
    // alignment 1 becomes 4 against the page and stays 1 against the margins.
    if (h.relative_from == 0) floating.horizontal_alignment = static_cast<std::uint8_t>(h.align + 3);
    if (h.relative_from == 1 || h.relative_from == 2) floating.horizontal_alignment = h.align;
    // The margins and the column differ in a section of columns.
    if (h.relative_from == 1) floating.horizontal_from = 1;
  }
  // Vertical alignment is taken over only against the page or margins. A picture aligned to
  // anything else keeps its offset from the paragraph.
  if (anchor && anchor->placement && anchor->placement->vertical.align <= 2 &&
      anchor->placement->vertical.relative_from <= 1) {
    floating.vertical_from = anchor->placement->vertical.relative_from;
    floating.vertical_alignment = anchor->placement->vertical.align;
  }
  return model::Block{std::move(floating)};
}

void convert_run_drawing(const DocxDrawing& drawing, const std::map<std::string, model::Image>* images,
                         DocxPartScans& scans, bool fragment_has_content, RunDrawings& out,
                         const TextBoxContentConverter& content, const SmartArtDrawing* smartart,
                         const model::Chart* chart) {
  // The lengths on entry mark where this drawing's output begins. They serve to take it out again
  // if the drawing is hidden and to give stacking keys to the new floating blocks only.
  const std::size_t floating_size = out.floating_blocks.size();
  const std::size_t pending_size = out.pending_images.size();
  const std::size_t boxes_size = out.inline_boxes.size();
  const std::size_t pictures_size = out.inline_pictures.size();

  DrawingShapeScan& shapes = scans.shapes;
  // `entries`, `groups` and `canvas_offsets` are read at the same index, each with its own bounds
  // check. `entry` and `group` point into the scan's vectors, so nothing may add to those while
  // the content is being converted.
  const std::size_t index = shapes.cursor;
  const DrawingShapeEntry* entry = index < shapes.entries.size() ? &shapes.entries[index] : nullptr;
  const std::vector<DrawingGroupItem>* group =
      index < shapes.groups.size() && shapes.groups[index] ? &*shapes.groups[index] : nullptr;
  std::optional<std::pair<double, double>> extra;
  if (index < shapes.canvas_offsets.size()) extra = shapes.canvas_offsets[index];
  // The cursor moves on before any content is converted, so that a drawing nested in this one
  // reads the entry after it and not this one again.
  if (index < shapes.entries.size()) shapes.cursor = index + 1;
  const PictureAnchorInfo* anchor = scans.picture_anchors.take();

  // The order of the cases matters: a diagram or chart handed in by the caller wins over what the
  // scan says, and a group wins over the drawing's own kind. An empty group falls through to the
  // text box, shape and picture cases.
  if (smartart) {
    place_smartart(*smartart, anchor, out);
  } else if (chart && drawing.floating) {
    place_chart(*chart, drawing, anchor, out);
  } else if (chart) {
    std::vector<model::Block> blocks;
    blocks.push_back(model::Block{model::Box<model::Chart>(*chart)});
    out.inline_boxes.push_back(inline_drawing_run(std::move(blocks), drawing));
  } else if (group && !group->empty()) {
    std::vector<model::Block> blocks = convert_drawing_group(*group, content, images);
    // Text keeps clear above and below a group wrapped top and bottom: it takes its
    // line, as an inline group does.
    const bool clears_text = anchor && anchor->placement && anchor->placement->wrap == kWrapTopAndBottom;
    if (drawing.floating && !clears_text) {
      place_group_members(blocks, anchor);
      for (model::Block& block : blocks) out.floating_blocks.push_back(std::move(block));
    } else if (!blocks.empty()) {
      out.inline_boxes.push_back(inline_drawing_run(std::move(blocks), drawing));
    }
  } else if (drawing.kind == DocxDrawingKind::TextBox) {
    convert_text_box(drawing, entry, anchor, scans, out, content);
  } else if (entry && entry->shape) {
    model::PlacedShape shape = *entry->shape;
    if (drawing.floating) {
      // The plain origins come first and the alignment second, since `align_shape` replaces the
      // origin of an aligned axis.
      std::tie(shape.horizontal_from, shape.vertical_from) = offset_origins(anchor);
      align_shape(shape, anchor);
      out.floating_blocks.push_back(model::Block{std::move(shape)});
    } else {
      // The line box around the shape is what takes a place in the line. The shape starts at the
      // box's corner, so an offset left in it would push it out of its own box.
      shape.x = 0.0;
      shape.y = 0.0;
      std::vector<model::Block> blocks;
      blocks.push_back(model::Block{std::move(shape)});
      out.inline_boxes.push_back(inline_drawing_run(std::move(blocks), drawing));
    }
  } else if (std::optional<model::Block> block = convert_drawing(drawing, images, scans.anchor_wraps, anchor, extra)) {
    auto* image = std::get_if<model::Image>(&block->kind);
    // With text beside it, a sized inline picture is wrapped in a box so that it shares the line.
    // Alone, or placed as a `FloatingImage`, it waits among the pending images, where it can join
    // its neighbours in a group.
    if (image && fragment_has_content && image->width && image->height) {
      model::InlineTextBox box;
      box.width = *image->width;
      box.height = *image->height;
      box.blocks.push_back(std::move(*block));
      out.inline_pictures.push_back(text_box_run(std::move(box)));
    } else {
      out.pending_images.push_back(std::move(*block));
    }
  }

  // Records of drawings inside this one that were not read (a group too deep, content
  // past the nesting bound) are passed over, so the next drawing reads its own.
  if (anchor) {
    DrawingCursor<PictureAnchorInfo>& pictures = scans.picture_anchors;
    if (anchor->subtree_end <= pictures.items.size()) pictures.position = std::max(pictures.position, anchor->subtree_end);
    DrawingCursor<AnchorWrapInfo>& wraps = scans.anchor_wraps;
    // The chart, SmartArt and shape cases take no wrap record themselves, so this step carries the
    // cursor past theirs. It never moves back, and it stops at the end of the list: position 4
    // with `anchors_end` 7 and 6 records gives 6.
    wraps.position = std::min(std::max(wraps.position, anchor->anchors_end), wraps.items.size());
  }
  if (entry && entry->subtree_end <= shapes.entries.size()) shapes.cursor = std::max(shapes.cursor, entry->subtree_end);

  // A hidden drawing is converted in full and only then cut out, because its conversion also moves
  // the cursors past its records. Returning early would leave those to the next drawing.
  if (anchor && anchor->hidden) {
    cut_back(out.floating_blocks, floating_size);
    cut_back(out.pending_images, pending_size);
    cut_back(out.inline_boxes, boxes_size);
    cut_back(out.inline_pictures, pictures_size);
  }
  // Keeps `floating_stack` as long as `floating_blocks`. The first call pads entries for blocks
  // added without a key, as `convert_run_vml_shape` adds them; the second gives this drawing's key
  // to its new blocks. With 2 blocks before and 3 added, entries 2 to 4 get the key.
  out.floating_stack.resize(floating_size);
  out.floating_stack.resize(out.floating_blocks.size(), stacking_key(anchor));
}

// Each text that is not empty becomes one paragraph with default style. If all are empty the
// result is empty too, and the caller then adds no box.
std::vector<model::Block> convert_vml_text_box(const std::vector<std::string>& texts) {
  std::vector<model::Block> blocks;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    model::Run run;
    run.text = text;
    blocks.push_back(model::Block{model::Paragraph{model::ParagraphStyle{}, {std::move(run)}}});
  }
  return blocks;
}

void convert_run_vml_shape(const DocxVmlShape& shape, const std::map<std::string, model::Image>* images,
                           DocxPartScans& scans, RunDrawings& out, const TextBoxContentConverter& content,
                           bool fragment_has_content) {
  // The view points into `shape.style`, which must outlive it. A shape without a style gives an
  // empty view, from which no position or size is taken.
  const std::string_view style = shape.style ? std::string_view(*shape.style) : std::string_view{};
  // Read once: the style is the pict's, whatever number of shapes it holds.
  const bool absolute = shape.style && vml_style_is_absolute(style);
  const auto width = vml_style_length(style, "width");
  const auto height = vml_style_length(style, "height");
  VmlShapeScan& vml = scans.vml_shapes;
  std::uint8_t vml_shape_wrap = 255;
  for (std::size_t i = 0; i < shape.text_boxes.size(); ++i) {
    // A shape the scan does not count, one inside a VML text box, has no wrap of its own.
    const VmlShapeText* entry = vml.cursor < vml.shapes.size() ? &vml.shapes[vml.cursor++] : nullptr;
    const std::uint8_t scanned_wrap = entry ? entry->wrap : 255;
    // Kept past the loop for the picture below, which takes the wrap of the last text box. Without
    // text boxes it stays 255.
    vml_shape_wrap = scanned_wrap;
    const DocxVmlTextBox* text_box = &shape.text_boxes[i];
    // The box's own paragraphs keep their styles; the scan's plain text stands in only
    // where the object model holds none.
    std::vector<model::Block> blocks;
    if (!text_box->content.empty()) blocks = convert_content(content, text_box->content);
    else if (entry) blocks = convert_vml_text_box(entry->paragraphs);
    // A frame needs an absolute position and both sides. If one is missing the text is passed on
    // as loose blocks, so that it is not lost.
    if (blocks.empty() || !absolute || !width || !height) {
      for (model::Block& block : blocks) out.floating_blocks.push_back(std::move(block));
      continue;
    }
    model::FloatingTextBox box;
    box.blocks = std::move(blocks);
    box.width = *width;
    box.height = *height;
    // `margin-left` wins over `left`, and 0 stands in when neither can be read: with 36 pt and 10
    // pt stated, the offset is 36. The vertical offset follows the same order.
    box.offset_x = vml_style_length(style, "margin-left").value_or(vml_style_length(style, "left").value_or(0.0));
    box.offset_y = vml_style_length(style, "margin-top").value_or(vml_style_length(style, "top").value_or(0.0));
    std::uint8_t wrap = scanned_wrap;
    // 255 means the scan gave no wrap, so the style's keyword decides. A missing or unknown
    // keyword ends up as 0.
    if (wrap == 255) {
      std::string keyword(style_property(style, "mso-wrap-style").value_or(""));
      // `tolower` is undefined for negative values, which a plain `char` may hold, hence the cast
      // to `unsigned char`.
      for (char& c : keyword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      wrap = keyword == "none"                                           ? 5
             : keyword == "tight" || keyword == "through"                ? 1
             : keyword == "topandbottom" || keyword == "top-and-bottom" ? 2
                                                                         : 0;
    }
    box.wrap = wrap;
    box.horizontal_alignment = model::kCodeNotSet;
    box.vertical_anchor = 2;
    // The insets depend on the kind of shape and its size as well as on the stated inset, so width
    // and height must already be set.
    box.insets = vml_shape_text_insets(text_box->kind, vml_text_box_insets(text_box->inset), box.width, box.height,
                                       text_box->arc_size);
    box.content_anchor = vml_text_anchor(style);
    if (shape.fill_color) box.fill = parse_vml_color(*shape.fill_color);
    box.border = vml_stroke(text_box->stroked, text_box->stroke_color, text_box->stroke_weight);
    if (text_box->kind == "oval") box.outline_shape = 1;
    if (text_box->kind == "roundrect") {
      box.outline_shape = 2;
      box.corner_radius = vml_corner_radius(text_box->arc_size, box.width, box.height);
    }
    out.floating_blocks.push_back(model::Block{std::move(box)});
  }
  // A shape may hold text boxes, a picture or both; the text is already in `out` by now, so
  // leaving here loses none of it.
  if (!images || !shape.image_id) return;
  const auto found = images->find(*shape.image_id);
  if (found == images->end()) return;
  model::Image image;
  image.data = found->second.data;
  image.format = found->second.format;
  image.text_families = found->second.text_families;
  image.width = style_length_pt(style, "width");
  image.height = style_length_pt(style, "height");
  const auto lowered = [&](std::string_view property) {
    std::string value(style_property(style, property).value_or(""));
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
  };
  // An absolutely placed picture floats at its offsets from the column and the paragraph
  // (or the page or margins it names); without a wrap of its own the text runs over it.
  if (lowered("position") != "absolute" || !image.width || !image.height) {
    // In the line, as an embedded object's preview stands: it shares the line with the
    // text beside it and sets its height.
    if (fragment_has_content && image.width && image.height) {
      model::InlineTextBox box;
      box.width = *image.width;
      box.height = *image.height;
      box.blocks.push_back(model::Block{std::move(image)});
      out.inline_pictures.push_back(text_box_run(std::move(box)));
      return;
    }
    out.pending_images.push_back(model::Block{std::move(image)});
    return;
  }
  model::FloatingImage floating;
  floating.image = std::move(image);
  floating.offset_x = vml_style_length(style, "margin-left").value_or(vml_style_length(style, "left").value_or(0.0));
  floating.offset_y = vml_style_length(style, "margin-top").value_or(vml_style_length(style, "top").value_or(0.0));
  const std::uint8_t wrap = vml_shape_wrap;
  // Codes 0 to 2 carry over as they are. Anything higher, including the 255 of a shape without a
  // scanned wrap, becomes `None`.
  floating.wrap = wrap <= 2 ? static_cast<model::WrapKind>(wrap) : model::WrapKind::None;
  const auto origin = [](const std::string& from) -> std::uint8_t {
    return from == "page" ? 0 : from == "margin" ? 1 : model::kCodeNotSet;
  };
  floating.horizontal_from = origin(lowered("mso-position-horizontal-relative"));
  floating.vertical_from = origin(lowered("mso-position-vertical-relative"));
  // A floating VML picture also goes to `pending_images`, not `floating_blocks`.
  // `flush_pending_images` passes it through in its place among the others.
  out.pending_images.push_back(model::Block{std::move(floating)});
}

std::vector<model::Block> convert_drawing_group(const std::vector<DrawingGroupItem>& items,
                                                const TextBoxContentConverter& content,
                                                const std::map<std::string, model::Image>* images) {
  std::vector<model::Block> out;
  for (const DrawingGroupItem& item : items) {
    // Text keeps clear of the children of a square- or tight-wrapped group; any other
    // group is drawn over the text.
    const std::uint8_t wrap = item.wrap == kWrapSquare || item.wrap == kWrapTight
                                  ? item.wrap
                                  : static_cast<std::uint8_t>(model::WrapKind::None);
    if (item.picture_id) {
      // Without a map the iterator is a default one that must not be compared. The test for
      // `images` on the next line comes first and ends the check before that happens.
      const auto found = images ? images->find(*item.picture_id) : std::map<std::string, model::Image>::const_iterator{};
      // An item whose picture is unknown or has no positive size is skipped whole. The negated
      // comparisons catch NaN as well.
      if (!images || found == images->end() || !(item.width > 0) || !(item.height > 0)) continue;
      model::Image image;
      image.data = found->second.data;
      image.format = found->second.format;
      image.text_families = found->second.text_families;
      image.width = item.width;
      image.height = item.height;
      if (item.picture_crop) {
        const PictureCrop& crop = *item.picture_crop;
        image.crop = model::CropRect{crop.left, crop.top, crop.right, crop.bottom};
      }
      model::FloatingTextBox box;
      box.rotation = item.rotation;
      box.blocks.push_back(model::Block{std::move(image)});
      box.width = item.width;
      box.height = item.height;
      // Zero insets let the picture fill the box, since both measure `item.width` by
      // `item.height`.
      box.insets = model::Insets{0, 0, 0, 0};
      box.offset_x = item.x;
      box.offset_y = item.y;
      box.wrap = wrap;
      // Column and paragraph are only the starting point. For a floating group
      // `place_group_members` replaces them where the anchor counts from the page or margins.
      box.horizontal_alignment = model::kCodeNotSet;
      box.vertical_anchor = 2;
      box.content_anchor = 0;
      out.push_back(model::Block{std::move(box)});
      continue;
    }
    // An item with both a shape and text gives two blocks at the item's place, the shape first and
    // its text box after it. The box takes no border or fill here, as the shape is drawn
    // separately.
    if (item.shape) {
      model::PlacedShape shape = *item.shape;
      shape.wrap = wrap;
      out.push_back(model::Block{std::move(shape)});
    }
    std::vector<model::Block> blocks = convert_content(content, item.content);
    if (item.text_color) apply_default_text_color(blocks, *item.text_color);
    // Tested after the shape has been added, so an item without text still keeps its outline.
    if (blocks.empty()) continue;
    model::FloatingTextBox box;
    box.rotation = item.rotation;
    box.blocks = std::move(blocks);
    box.width = item.width;
    box.height = item.height;
    box.insets = model::Insets{item.inset_top, item.inset_right, item.inset_bottom, item.inset_left};
    box.offset_x = item.x;
    box.offset_y = item.y;
    box.wrap = wrap;
    box.horizontal_alignment = model::kCodeNotSet;
    box.vertical_anchor = 2;
    box.content_anchor = content_anchor_code(item.text_anchor);
    out.push_back(model::Block{std::move(box)});
  }
  return out;
}

// Fills in the colour only where a run has none, so a colour of the run's own, or one set by an
// earlier call for a nested box, stays. It descends into table cells and floating text boxes by
// calling itself; list items hold paragraphs and are coloured directly.
void apply_default_text_color(std::vector<model::Block>& blocks, model::Rgb color) {
  const auto colour_runs = [&](std::vector<model::Run>& runs) {
    for (model::Run& run : runs) {
      if (!run.style.color) run.style.color = color;
    }
  };
  for (model::Block& block : blocks) {
    if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
      colour_runs(paragraph->runs);
    } else if (auto* table = std::get_if<model::Table>(&block.kind)) {
      for (model::TableRow& row : table->rows) {
        for (model::TableCell& cell : row.cells) apply_default_text_color(cell.blocks, color);
      }
    } else if (auto* box = std::get_if<model::FloatingTextBox>(&block.kind)) {
      apply_default_text_color(box->blocks, color);
    } else if (auto* list = std::get_if<model::List>(&block.kind)) {
      for (model::ListItem& item : list->items) {
        for (model::Paragraph& item_paragraph : item.paragraphs) colour_runs(item_paragraph.runs);
      }
    }
  }
}

PictureParagraphPlacement picture_paragraph_placement(const model::ParagraphStyle& merged) {
  PictureParagraphPlacement placement;
  placement.alignment = merged.alignment;
  // One stated side is enough to record the spacing; the other stays unset and does not turn into
  // 0.
  if (merged.space_before || merged.space_after) {
    placement.spacing = model::ImageSpacing{merged.space_before, merged.space_after};
  }
  // An indent that is absent or not finite counts as 0. A left indent of 36 pt alone gives {36, 0,
  // 0}, while all zeros leave `placement.indent` unset.
  const auto finite = [](const std::optional<double>& value) {
    return value && std::isfinite(*value) ? *value : 0.0;
  };
  const model::ImageIndent indent{finite(merged.indent_left), finite(merged.indent_right),
                                  finite(merged.first_line_indent)};
  if (indent.start != 0.0 || indent.end != 0.0 || indent.first_line != 0.0) placement.indent = indent;
  return placement;
}

// Keeps the order of the pending blocks and joins only pictures that follow each other: two
// images, a floating one and a third image give a group, the floating block and a single image.
void flush_pending_images(std::vector<model::Block>& blocks, std::vector<model::Block>& pending,
                          const PictureParagraphPlacement& placement) {
  std::vector<model::Image> collected;
  for (model::Block& block : pending) {
    if (auto* image = std::get_if<model::Image>(&block.kind)) {
      // The paragraph's values fill only what the picture leaves open, so an indent, alignment or
      // spacing set on it earlier is kept.
      if (!image->indent) image->indent = placement.indent;
      if (image->alignment == model::kCodeNotSet) image->alignment = placement.alignment;
      if (!image->spacing) image->spacing = placement.spacing;
      collected.push_back(std::move(*image));
      continue;
    }
    // The pictures gathered so far must go out before this block; otherwise they would land after
    // it and join those that follow.
    flush_image_run(blocks, collected);
    blocks.push_back(std::move(block));
  }
  // Puts out the pictures after the last other block. The pending blocks have been moved from, so
  // the list is cleared for the caller to fill again.
  flush_image_run(blocks, collected);
  pending.clear();
}

}  // namespace kestrevane::parser::docx::walk

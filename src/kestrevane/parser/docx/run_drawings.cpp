/*
 * Turns the drawings of a run into model blocks while keeping the picture-anchor and wrap cursors
 * in step with the drawings. convert_run_drawing takes the anchor record, has convert_drawing
 * build the image and take a wrap record if the drawing floats, then files the result as an inline
 * picture or a pending one. flush_pending_images later moves the pending ones into the block list.
 * Drawings must come in document order, because the records are matched by cursor position alone.
 */
#include "kestrevane/parser/docx/run_drawings.h"

#include <utility>

namespace kestrevane::parser::docx {

namespace {

constexpr double kEmuPerPoint = 12700.0;

model::WrapKind next_wrap(DrawingCursor<AnchorWrapInfo>& wraps) {
  const AnchorWrapInfo* entry = wraps.take();
  // Used-up records and codes beyond None both give None; the range test keeps the cast within the
  // enum. Behind-text wins over any wrap code.
  if (!entry) return model::WrapKind::None;
  if (entry->behind_text) return model::WrapKind::BehindText;
  if (entry->wrap > static_cast<std::uint8_t>(model::WrapKind::None)) return model::WrapKind::None;
  return static_cast<model::WrapKind>(entry->wrap);
}

void flush_image_run(std::vector<model::Block>& blocks, std::vector<model::Image>& collected) {
  if (collected.size() == 1) {
    blocks.push_back(model::Block{std::move(collected.front())});
  } else if (collected.size() > 1) {
    blocks.push_back(model::Block{model::block::ImageGroup{std::move(collected)}});
  }
  // The elements were moved out; clearing makes the vector empty again for the next run of images.
  collected.clear();
}

}  // namespace

std::optional<model::Block> convert_drawing(const DocxDrawing& drawing, const std::map<std::string, model::Image>* images,
                                            DrawingCursor<AnchorWrapInfo>& wraps, const PictureAnchorInfo* anchor) {
  const model::Image* source = nullptr;
  if (images && drawing.image_id) {
    const auto found = images->find(*drawing.image_id);
    if (found != images->end()) source = &found->second;
  }
  if (!source) {
    // The anchor's wrap record is still this drawing's.
    if (drawing.floating) wraps.take();
    return std::nullopt;
  }
  model::Image image;
  image.data = source->data;
  image.format = source->format;
  if (drawing.rotation != 0) image.rotation = drawing.rotation;
  // A zero extent leaves the size unset instead of 0, which convert_run_drawing relies on.
  // Example: 914400 EMU / 12700 = 72 pt.
  if (drawing.extent_cx != 0) image.width = drawing.extent_cx / kEmuPerPoint;
  if (drawing.extent_cy != 0) image.height = drawing.extent_cy / kEmuPerPoint;
  if (anchor && anchor->crop) {
    image.crop = model::CropRect{anchor->crop->left, anchor->crop->top, anchor->crop->right, anchor->crop->bottom};
  }
  if (!drawing.floating) return model::Block{std::move(image)};
  model::FloatingImage floating;
  floating.image = std::move(image);
  floating.offset_x = drawing.offset_x.value_or(0) / kEmuPerPoint;
  floating.offset_y = drawing.offset_y.value_or(0) / kEmuPerPoint;
  // Together with the take on the path without a picture, this uses exactly one wrap record per
  // floating drawing.
  floating.wrap = next_wrap(wraps);
  return model::Block{std::move(floating)};
}

void convert_run_drawing(const DocxDrawing& drawing, const std::map<std::string, model::Image>* images,
                         DocxPartScans& scans, bool fragment_has_content, RunDrawings& out) {
  const PictureAnchorInfo* anchor = scans.picture_anchors.take();
  // Records of pictures inside this drawing's text boxes are not read here.
  if (anchor && anchor->subtree_end > scans.picture_anchors.position &&
      anchor->subtree_end <= scans.picture_anchors.items.size()) {
    // The cursor moves only forward and at most to the end of the list: with subtree_end 6, the
    // next drawing reads record 6.
    scans.picture_anchors.position = anchor->subtree_end;
  }
  std::optional<model::Block> block = convert_drawing(drawing, images, scans.anchor_wraps, anchor);
  // Hidden pictures are dropped only after the conversion, so that their wrap record has been used
  // up too.
  if (!block || (anchor && anchor->hidden)) return;
  auto* image = std::get_if<model::Image>(&block->kind);
  // The text box needs both sizes, so an image lacking one goes to the pending list. A floating
  // image holds another block kind and also goes there.
  if (image && fragment_has_content && image->width && image->height) {
    model::InlineTextBox box;
    box.width = *image->width;
    box.height = *image->height;
    box.blocks.push_back(std::move(*block));
    model::Run run;
    run.text_box = model::Box<model::InlineTextBox>(std::move(box));
    out.inline_pictures.push_back(std::move(run));
    return;
  }
  out.pending_images.push_back(std::move(*block));
}

void flush_pending_images(std::vector<model::Block>& blocks, std::vector<model::Block>& pending) {
  std::vector<model::Image> collected;
  for (model::Block& block : pending) {
    if (auto* image = std::get_if<model::Image>(&block.kind)) {
      collected.push_back(std::move(*image));
      continue;
    }
    // A block that is not a plain image ends the run, which keeps the order: image, image,
    // floating, image gives a group, the floating one, then a single image.
    flush_image_run(blocks, collected);
    blocks.push_back(std::move(block));
  }
  // The last run has no block after it to close it.
  flush_image_run(blocks, collected);
  pending.clear();
}

}  // namespace kestrevane::parser::docx

// The drawings and VML shapes of a run: pictures, shapes, shape groups and text boxes.
// Each drawing takes its own records from the part's scans, and the drawings nested in
// its text boxes take theirs in document order, so later drawings read their own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/image.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/parser/docx/prescan/scan_part.h"
#include "kestrevane/parser/docx/prescan/smartart.h"
#include "kestrevane/parser/docx/objects/docx_records.h"

namespace kestrevane::parser::docx::inline walk {

// What the drawings of one run segment give.
struct RunDrawings {
  std::vector<model::Block> pending_images;   // placed around the fragment
  std::vector<model::Block> floating_blocks;  // text boxes, shapes and groups after the text so far
  // The stacking key of each floating block (`stacking_key`); shorter when the last have none.
  std::vector<std::optional<std::uint64_t>> floating_stack;
  std::vector<model::Run> inline_boxes;       // text boxes, shapes and groups in the line
  std::vector<model::Run> inline_pictures;    // pictures that flow with the text
};

// Converts the paragraphs and tables of a text box into blocks, on the same context so
// that their cursors advance in document order.
using TextBoxContentConverter = std::function<std::vector<model::Block>(const std::vector<DocxBodyElement>&)>;

// `wraps` is advanced for an anchored picture only; none when the drawing has no picture
// or its relationship is not among `images`. `extra` places an inline picture as a
// floating one (a picture inside a drawing canvas).
std::optional<model::Block> convert_drawing(const DocxDrawing& drawing, const std::map<std::string, model::Image>* images,
                                            DrawingCursor<AnchorWrapInfo>& wraps, const PictureAnchorInfo* anchor,
                                            const std::optional<std::pair<double, double>>& extra = std::nullopt);

// One drawing child of a run: takes the drawing's records, converts the content of its
// text boxes through `content`, and leaves every cursor past the drawing's own subtree.
// `smartart` or `chart`, when given, is what the drawing draws.
void convert_run_drawing(const DocxDrawing& drawing, const std::map<std::string, model::Image>* images,
                         DocxPartScans& scans, bool fragment_has_content, RunDrawings& out,
                         const TextBoxContentConverter& content = nullptr,
                         const SmartArtDrawing* smartart = nullptr, const model::Chart* chart = nullptr);

// One w:pict or w:object child of a run: one VML record per v:shape of it; `content`
// converts the paragraphs and tables of their text boxes. A picture in the line stands in
// it as a run where its fragment holds text (`fragment_has_content`), as a block otherwise.
void convert_run_vml_shape(const DocxVmlShape& shape, const std::map<std::string, model::Image>* images,
                           DocxPartScans& scans, RunDrawings& out, const TextBoxContentConverter& content = nullptr,
                           bool fragment_has_content = false);

// The text-box paragraphs of a VML shape as plain paragraphs; empty texts give none.
std::vector<model::Block> convert_vml_text_box(const std::vector<std::string>& texts);

// The blocks of a shape group's children: each shape, then its text box when it has text;
// a picture in a box of its own, from `images` by relationship id.
std::vector<model::Block> convert_drawing_group(const std::vector<DrawingGroupItem>& items,
                                                const TextBoxContentConverter& content,
                                                const std::map<std::string, model::Image>* images = nullptr);

// Every run without a colour of its own gets `color`; captions are left alone.
void apply_default_text_color(std::vector<model::Block>& blocks, model::Rgb color);

// How the paragraph places the pictures that stand alone in it.
struct PictureParagraphPlacement {
  std::uint8_t alignment = model::kCodeNotSet;  // the paragraph's, its style's included
  std::optional<model::ImageSpacing> spacing;
  std::optional<model::ImageIndent> indent;
};

// The placement a paragraph gives, from its merged style: Word centres a picture whose
// paragraph style alone is centred.
PictureParagraphPlacement picture_paragraph_placement(const model::ParagraphStyle& merged);

// Pending pictures join `blocks`: one picture alone, two or more in a row as a group;
// each takes from `placement` what it does not state itself.
void flush_pending_images(std::vector<model::Block>& blocks, std::vector<model::Block>& pending,
                          const PictureParagraphPlacement& placement = {});

}  // namespace kestrevane::parser::docx::walk

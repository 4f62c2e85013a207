// The pictures of a run's w:drawing children, each drawing taking its own picture-anchor
// and anchor-wrap records so that later drawings read theirs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/image.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/parser/docx/scan_part.h"
#include "kestrevane/parser/docx_records.h"

namespace kestrevane::parser::docx {

// What the drawings of one run segment give: pictures placed around the fragment, and
// pictures that flow with its text.
struct RunDrawings {
  std::vector<model::Block> pending_images;
  std::vector<model::Run> inline_pictures;
};

// `wraps` is advanced for an anchored picture only; none when the drawing has no picture
// or its relationship is not among `images`.
std::optional<model::Block> convert_drawing(const DocxDrawing& drawing, const std::map<std::string, model::Image>* images,
                                            DrawingCursor<AnchorWrapInfo>& wraps, const PictureAnchorInfo* anchor);

// One drawing child of a run: advances the context's drawing cursors exactly once.
void convert_run_drawing(const DocxDrawing& drawing, const std::map<std::string, model::Image>* images,
                         DocxPartScans& scans, bool fragment_has_content, RunDrawings& out);

// Pending pictures join `blocks`: one picture alone, two or more in a row as a group.
void flush_pending_images(std::vector<model::Block>& blocks, std::vector<model::Block>& pending);

}  // namespace kestrevane::parser::docx

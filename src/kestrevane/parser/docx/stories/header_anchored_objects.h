// Shapes and text-box frames anchored in a header or footer, as placed objects.
#pragma once

#include <span>
#include <vector>

#include "kestrevane/model/header_footer.h"
#include "kestrevane/parser/docx/stories/drawing_anchor.h"
#include "kestrevane/parser/docx/prescan/scan_shapes.h"
#include "kestrevane/parser/docx/objects/docx_records.h"

namespace kestrevane::parser::docx::inline stories {

// One record per visible anchor that carries a shape, has a size and is anchored to the
// page, or to a column and a paragraph; shape groups and canvases give none. `looks`, the part's shape scan, gives a shape its
// fill and style outline, and a text box its frame, drawn under the box's text.
std::vector<model::AnchoredObject> collect_anchored_objects(std::span<const ShapeAnchor> anchors,
                                                            const DrawingShapeScan* looks = nullptr);

// The table states a floating position (tblpPr) of its own.
bool has_float_position(const DocxTable& table);

}  // namespace kestrevane::parser::docx::stories

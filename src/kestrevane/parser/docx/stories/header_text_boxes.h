// Text boxes anchored to the page in a header or footer: their paragraphs become placed
// paragraphs of the part, right after the paragraph that holds them.
#pragma once

#include <span>
#include <vector>

#include "kestrevane/model/header_footer.h"
#include "kestrevane/parser/docx/stories/drawing_anchor.h"
#include "kestrevane/parser/docx/walk/paragraphs.h"

namespace kestrevane::parser::docx::inline stories {

// `drawing_anchors`: for each drawing of the paragraph's runs, in order, the anchor record
// the part's walk found for it (null for none). Pictures and floating objects inside the
// boxes are dropped, and so are boxes whose paragraphs are all blank.
std::vector<model::ParagraphFragment> convert_header_footer_text_boxes(
    const DocxParagraph& paragraph, std::span<const ShapeAnchor* const> drawing_anchors,
    const ConversionTables& tables);

}  // namespace kestrevane::parser::docx::stories

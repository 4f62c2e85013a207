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

// The filled or outlined VML shapes of the paragraph's runs that stand on the page: each as
// an anchored shape, under its own text (and so behind the text) when it has a text box or
// a negative z-index. Those placed from the margins or the paragraph keep their
// placement's `section_relative` for the section to resolve.
std::vector<model::AnchoredObject> convert_header_footer_vml_shapes(const DocxParagraph& paragraph);

}  // namespace kestrevane::parser::docx::stories

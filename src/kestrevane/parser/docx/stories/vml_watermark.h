// Word's text watermark: a VML shape of a header whose text follows a text path, drawn
// behind the page's text, turned and faded as Word prints it.
#pragma once

#include <optional>

#include "kestrevane/model/header_footer.h"
#include "kestrevane/parser/docx/objects/docx_records.h"

namespace kestrevane::parser::docx::inline stories {

// None unless the shape is absolutely placed, has a size and a text path with text, and
// counts from the page or the margins.
std::optional<model::AnchoredObject> vml_text_watermark(const DocxVmlShape& shape);

}  // namespace kestrevane::parser::docx::stories

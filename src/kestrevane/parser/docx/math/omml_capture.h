// Word equations copied out of the document part as they are read: each `m:oMath` and
// `m:oMathPara` written back out as an XML fragment and converted on its own into Typst
// math text.
#pragma once

#include <string>
#include <string_view>

#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::math {

// The reader is just after the start tag of the element named `name` (local name); appends
// the element's content, without its own tags, and leaves the reader after its end tag.
// Stops at the end of the input or a reader error, keeping what it wrote.
void serialize_element_xml(std::string& out, xml::Reader& reader, std::string_view name);

// The trimmed Typst math text of a fragment; empty when nothing converts.
std::string convert_omml_fragment(std::string_view fragment);

}  // namespace kestrevane::parser::docx::math

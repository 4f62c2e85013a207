// Word equations captured from the raw document part: each `m:oMath` and `m:oMathPara`
// of the body written back out as an XML fragment and converted on its own into the
// Typst math text of a `MathBlock`.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::math {

struct CapturedEquation {
  std::string math;  // never empty
  std::uint64_t body_index = 0;
  bool display = false;
  bool operator==(const CapturedEquation&) const = default;
};

// The reader is just after the start tag of the element named `name` (local name); appends
// the element's content, without its own tags, and leaves the reader after its end tag.
// Stops at the end of the input or a reader error, keeping what it wrote.
void serialize_element_xml(std::string& out, xml::Reader& reader, std::string_view name);

// The trimmed Typst math text of a fragment; empty when nothing converts.
std::string convert_omml_fragment(std::string_view fragment);

// Every equation of the body of a document part, each with the index of the body element
// that holds it, in the DOCX reader's numbering of body elements (an element written as an
// empty-element tag counts too). Nothing outside `w:body` is captured, and an equation
// inside an `m:oMathPara` belongs to that display equation alone.
std::vector<CapturedEquation> capture_equations(std::string_view document_xml);

// The blocks to append after each body element, in document order.
std::map<std::uint64_t, std::vector<model::MathBlock>> group_equations(std::vector<CapturedEquation> equations);

}  // namespace kestrevane::parser::docx::math

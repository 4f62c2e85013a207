// VML shapes of the body (v:shape inside w:pict): their text-box paragraphs as plain
// text and the wrap of the w:pict that holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrevane/xml/event.h"

namespace kestrevane::parser::docx::inline prescan {

struct VmlShapeText {
  std::vector<std::string> paragraphs;
  std::uint8_t wrap = 255;  // wrap code, 255 when the w:pict gives none
  bool operator==(const VmlShapeText&) const = default;
};

struct VmlShapeScan {
  std::vector<VmlShapeText> shapes;  // in the order the shapes end
  std::uint64_t cursor = 0;
};

VmlShapeScan scan_vml_wraps(const std::string* part_xml);
std::uint8_t vml_wrap_kind(const xml::Event& tag);

}  // namespace kestrevane::parser::docx::prescan

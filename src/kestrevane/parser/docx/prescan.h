// The raw pre-scan of a DOCX package: what the object model does not carry, read from
// the parts' XML beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/document.h"
#include "kestrevane/parser/docx/paragraphs.h"
#include "kestrevane/parser/docx/style_table.h"
#include "kestrevane/parser/theme_fonts.h"

namespace kestrevane::parser::docx {

// One entry per section of the body, in document order.
struct SectionPrescan {
  std::uint8_t vertical_alignment = 255;  // 0 top, 1 centre, 2 bottom, 3 both, 255 not set
  std::optional<model::LineNumbering> line_numbering;
  std::optional<SectionColumns> columns;
  std::optional<model::PageNumbering> page_numbering;
  bool operator==(const SectionPrescan&) const = default;
};

struct CoreProperties {
  std::optional<std::string> title;
  std::optional<std::string> subject;
  std::optional<std::string> creator;
  std::optional<std::string> description;
  std::optional<std::string> created;
  std::optional<std::string> modified;
};

struct DocumentPrescan {
  std::vector<SectionPrescan> sections;
  ThemeFonts theme_fonts;
  StylePrescan styles;
  CoreProperties core;
  std::optional<model::DocumentLanguage> language;
  std::vector<ConversionWarning> warnings;
};

// The qualifying sections of a document part: a sectPr directly under the body or a
// paragraph's pPr, not inside a cell, a text box or a tracked change.
std::vector<SectionPrescan> scan_sections(std::string_view document_xml);

ThemeFonts read_theme_fonts(std::string_view theme_xml);

DocumentPrescan prescan_docx_document(std::span<const std::uint8_t> package);

}  // namespace kestrevane::parser::docx

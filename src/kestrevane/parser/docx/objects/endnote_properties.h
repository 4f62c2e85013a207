// Where Word sets endnotes and how it numbers them: the settings' w:endnotePr, overridden
// section by section by the sections' own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/parser/docx/objects/docx_records.h"

namespace kestrevane::parser::docx::inline objects {

// One child of a w:endnotePr (local name, w:val) into `properties`; other children
// change nothing.
void read_endnote_property(DocxEndnoteProperties& properties, std::string_view name,
                           const std::optional<std::string>& value);

// The endnotes of one section: Word's defaults where neither part says otherwise.
struct EndnoteScheme {
  bool at_section_end = false;
  std::string number_format = "lowerRoman";
  std::uint32_t number_start = 1;
  bool restart_each_section = false;
};

EndnoteScheme endnote_scheme(const DocxEndnoteProperties& settings,
                             const std::optional<DocxEndnoteProperties>& section);

}  // namespace kestrevane::parser::docx::objects

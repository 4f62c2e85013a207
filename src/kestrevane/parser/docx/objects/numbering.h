// Numbering instances resolved into level tables, each level's number pattern parsed
// from its level text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/list.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/docx/objects/docx_styles.h"
#include "kestrevane/parser/theme_fonts.h"

namespace kestrevane::parser::docx::inline objects {

struct NumberingLevel {
  model::ParagraphStyle paragraph_style;
  model::ListLevel list_style;  // marker style, pattern, bullet text and flag
  std::string level_text;
  std::string number_format;
  std::optional<std::uint32_t> restart_after;
  std::uint32_t start = 0;
  std::uint8_t start_companion = 0;
  bool start_present = false;
  bool restart_on_num_change = false;
  bool is_legal = false;
  bool references_lower_level = false;
  bool operator==(const NumberingLevel&) const = default;
};

struct NumberingDefinition {
  std::uint64_t abstract_id = 0;
  std::map<std::uint32_t, NumberingLevel> levels;
  bool operator==(const NumberingDefinition&) const = default;
};

using NumberingDefinitions = std::map<std::uint64_t, NumberingDefinition>;

struct LevelPattern {
  std::optional<model::NumberingFormat> pattern;
  bool references_lower_level = false;
  // The text names every level from the first down to its own, in order ("%1.%2."):
  // the marker then needs the numbers of the enclosing items too.
  bool whole_path = false;
};

// `formats` is the number format of every level of the table, by level index.
LevelPattern parse_level_text(std::string_view level_text, std::uint32_t level, bool legal,
                              const std::map<std::uint32_t, std::string>& formats);

NumberingDefinitions build_numbering_definitions(const DocxNumbering& numbering,
                                                 const CharacterStyleMap& character_styles,
                                                 const ThemeFonts& theme_fonts,
                                                 const std::vector<DocxStyle>* styles = nullptr);

}  // namespace kestrevane::parser::docx::objects

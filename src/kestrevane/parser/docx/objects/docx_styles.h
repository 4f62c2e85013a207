// WordprocessingML formatting records turned into the model's paragraph and text styles,
// numbering levels and style inheritance chains. Nothing here fails: values that are
// missing or malformed leave their fields unset.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/model/text_style.h"
#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/docx/objects/heading_style.h"
#include "kestrevane/parser/theme_fonts.h"

namespace kestrevane::parser::docx::inline objects {

// A character style's id to its resolved text style.
using CharacterStyleMap = std::map<std::string, model::TextStyle>;

// A style's id to its record.
using StyleIdMap = std::map<std::string, DocxStyle>;

// A style's id to the style, which the styles it is read from hold; of two styles with
// one id the later wins.
using StyleIndex = std::map<std::string_view, const DocxStyle*>;

StyleIndex index_styles(const DocxStyles& styles);

// The leader code of a tab entry that clears stops instead of setting one.
inline constexpr std::uint8_t kClearTabLeader = 255;

struct DocxIndents {
  std::optional<double> left;
  std::optional<double> right;
  std::optional<double> first_line;  // negative: hanging
};

struct DocxLineSpacing {
  std::optional<double> before;
  std::optional<double> after;
  // In lines, in place of the points: the line's height is known only where the
  // paragraph stands.
  std::optional<double> before_lines;
  std::optional<double> after_lines;
  std::uint8_t rule = model::kCodeNotSet;  // 0 multiple, 1 exact, 2 at least
  double value = 0.0;
};

struct DocxNumberingLevel {
  model::ParagraphStyle paragraph_style;
  std::optional<model::TextStyle> marker_style;
  std::string number_format = "decimal";
  std::string level_text;
  std::optional<std::uint32_t> restart_level;
  std::uint32_t start = 0;
  std::uint8_t reserved = 0;
  std::uint8_t marker_alignment = 0;  // as model::ListLevel's
  bool legal_numbering = false;
};

std::uint8_t parse_docx_justification(std::string_view justification);
DocxIndents convert_docx_indent(const std::optional<DocxIndent>& indent);
DocxLineSpacing read_line_spacing_json(const DocxSpacing& spacing);
std::optional<model::TabStop> convert_docx_tab(const DocxTab& tab);
std::vector<model::TabStop> convert_docx_tab_stops(std::span<const DocxTab> tabs);
void merge_tab_stops(std::vector<model::TabStop>& stops, std::span<const model::TabStop> changes);
std::optional<model::LineStyle> read_border_side_json(const std::optional<DocxBorder>& side);
model::ParagraphStyle convert_docx_paragraph_properties(const DocxParagraphProperties& properties);

model::TextStyle read_run_style_json(const DocxRunProperties& properties);
model::TextStyle read_docx_run_properties(const DocxRunProperties& properties);
// The face a run's East Asian theme slot ("minorEastAsia", "majorEastAsia") names, which
// stands before an "eastAsia" face given beside it; none without such a slot or a face for it.
std::optional<std::string> theme_east_asian_family(const DocxRunProperties& properties, const ThemeFonts& theme);
// Lays the run's East Asian theme face over what its own properties gave.
void take_theme_east_asian_family(model::TextStyle& style, const DocxRunProperties& properties,
                                  const ThemeFonts& theme);
model::TextStyle resolve_docx_run_style(const DocxRunProperties& properties, bool small_caps,
                                        const std::optional<HeadingInfo>& heading,
                                        const CharacterStyleMap& character_styles,
                                        const ThemeFonts& theme_fonts);

DocxNumberingLevel convert_numbering_level(const DocxLevel& level,
                                           const CharacterStyleMap& character_styles,
                                           const ThemeFonts& theme_fonts);

// '1', 'a', 'A', 'i' or 'I'.
std::optional<char> docx_number_format_symbol(std::string_view format);

}  // namespace kestrevane::parser::docx::objects

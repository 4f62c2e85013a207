// Document defaults and the resolved style table every DOCX converter looks styles up in.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/text_style.h"
#include "kestrevane/parser/docx/objects/complex_script.h"
#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/docx/objects/docx_styles.h"
#include "kestrevane/parser/theme_fonts.h"

namespace kestrevane::parser::docx::inline objects {

inline constexpr std::string_view kDocDefaultsStyleId = "__kestrevane_doc_defaults";

struct StyleRecord {
  model::TextStyle text_style;
  model::ParagraphStyle paragraph_style;
  std::optional<std::vector<model::TabStop>> tab_stops;
  std::optional<std::uint8_t> heading_level;  // 0 to 5
  bool heading_run = false;
  bool states_space_after = false;
  bool states_line_spacing = false;  // a style of the chain, not the document defaults
  bool states_space_before = false;
  bool states_indent_left = false;
  bool states_indent_right = false;
  bool states_first_line = false;
  // The space before and after are Word's automatic spacing.
  bool before_automatic = false;
  bool after_automatic = false;
  bool fallback_size = false;
  bool contents_entry = false;   // "toc 1" to "toc 9", or a style based on one
  bool hyperlink_style = false;  // the "Hyperlink" character style, or one based on it
  std::optional<bool> page_break_before;
  std::optional<double> position;  // half-points the text stands above its baseline
  ComplexScriptStyle complex;
  bool operator==(const StyleRecord&) const = default;
};

using StyleTable = std::map<std::string, StyleRecord, std::less<>>;

// What the pre-scan hands the style table.
struct StylePrescan {
  bool has_style_part = false;
  std::optional<std::string> default_paragraph_style_id;
  model::Kerning default_kerning = model::kerning::Off{};  // off when the defaults set none
  model::LigatureSet default_ligatures;
  std::map<std::string, model::Kerning> style_kerning;
  std::map<std::string, model::LigatureSet> style_ligatures;
  std::map<std::string, model::Rgb> style_shading;
  std::map<std::string, bool> style_word_wrap;
  bool default_paragraph_style_defined = false;
};

struct DefaultTextStyle {
  model::TextStyle style;
  bool size_defaulted = false;
};

// The theme's minor font (or "Aptos"), 12 pt and 278/240 line spacing, for a package
// without a styles part, defaults or styles; otherwise nothing changes.
void apply_builtin_doc_defaults(DocxStyles& styles, bool has_style_part, const ThemeFonts& theme_fonts);

DefaultTextStyle build_document_default_text_style(const DocxDocDefaults& defaults, const ThemeFonts& theme_fonts,
                                                   const model::Kerning& kerning,
                                                   const model::LigatureSet& ligatures);

model::ParagraphStyle document_default_paragraph_style(const DocxDocDefaults& defaults);

// The direct properties over the style entry's, tab stops merged.
model::ParagraphStyle merge_paragraph_style(const model::ParagraphStyle& direct,
                                            const std::optional<std::vector<model::TabStop>>& direct_tabs,
                                            const StyleRecord* style);

StyleTable build_style_table(const DocxStyles& styles, const ThemeFonts& theme_fonts, const StylePrescan& prescan);

// Character styles of the table as the run resolver takes them.
CharacterStyleMap character_style_map(const DocxStyles& styles, const StyleTable& table);

}  // namespace kestrevane::parser::docx::objects

// The character formatting a table style gives the text of its cells, under what the
// paragraph's own style states.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/text_style.h"
#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/docx/objects/docx_styles.h"
#include "kestrevane/parser/docx/prescan/table_styles.h"
#include "kestrevane/parser/theme_fonts.h"

namespace kestrevane::parser::docx::inline walk {

// The whole-table run properties of the style `id` and the table styles it is based on,
// nearest last; none when the chain states none.
std::optional<model::TextStyle> table_style_text(const std::vector<DocxStyle>& styles, const std::string& id,
                                                 const CharacterStyleMap& character_styles,
                                                 const ThemeFonts& theme_fonts);

// The whole-table text with the cell's conditional parts over it.
model::TextStyle cell_style_text(const std::optional<model::TextStyle>& table_text, const TableCellFormat& format);

// Lays the table style's text under a paragraph style's: each field the paragraph's style
// chain leaves at the document's default (or unset) takes the table's, as Word ranks the
// table style above the document defaults and below the paragraph style.
void lay_table_text_under(model::TextStyle& paragraph_text, const model::TextStyle& table_text,
                          const model::TextStyle* document_defaults);

}  // namespace kestrevane::parser::docx::walk

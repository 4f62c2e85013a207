// Header and footer paragraphs: the paragraph's runs, with PAGE and NUMPAGES fields as
// placeholders the page writer fills in on every page.
#pragma once

#include <optional>
#include <string_view>

#include "kestrevane/model/header_footer.h"
#include "kestrevane/parser/docx/paragraphs.h"

namespace kestrevane::parser::docx {

enum class PlaceholderField : std::uint8_t { None, PageNumber, PageCount };

// PAGE or NUMPAGES as the instruction's first word, in any letter case.
PlaceholderField placeholder_field_kind(std::string_view instruction);

model::ParagraphFragment convert_header_footer_paragraph(const DocxParagraph& paragraph,
                                                         const ConversionTables& tables);

}  // namespace kestrevane::parser::docx

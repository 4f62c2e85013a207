// A second reading of a PDF with the text-showing operators taken out of its pages'
// content, to render page pictures that the laid-out text can sit on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/pdf_word/pdf_document.h"

namespace qv::convert::pdf_word {

// Content with every Tj, TJ, ' and " operation (operands included) removed; all else,
// the text objects' colour, line and clip operators among it, stays byte for byte.
// None when the content can't be parsed.
std::optional<std::string> drop_text_showing(std::string_view content);

// None when the copy can't be made, saved or opened.
std::optional<PdfDocument> make_text_free_copy(std::span<const std::uint8_t> pdf);

}  // namespace qv::convert::pdf_word

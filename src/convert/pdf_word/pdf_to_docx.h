// PDF to Word: every page read through the content device, its text laid out as
// positioned paragraphs, with page pictures and crops where the text alone falls short.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "convert/pdf_word/docx_package.h"

namespace qv::convert::pdf_word {

inline constexpr std::string_view kNoText = "no text";

struct WordDocument {
  Bytes docx;
  std::string text;  // the document's text as a reader of it gets it back
};

base::Result<WordDocument> pdf_to_word_document(std::span<const std::uint8_t> pdf);

// The DOCX bytes, or a message ("no text" when nothing readable was laid out).
base::Result<Bytes> pdf_to_docx(std::span<const std::uint8_t> pdf);

// Letters and numerals of any script.
std::uint64_t alphanumeric_count(std::string_view text);

}  // namespace qv::convert::pdf_word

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
  bool text_found = true;
  bool has_pictures = false;
};

// What a PDF without text gives: the message "no text", or a document of its pages and
// pictures, which a scan converted to Word is expected to be.
enum class WithoutText { fail, keep_pages };

base::Result<WordDocument> pdf_to_word_document(std::span<const std::uint8_t> pdf,
                                                WithoutText without_text = WithoutText::fail);

// The DOCX bytes, or a message ("no text" when nothing readable was laid out).
base::Result<Bytes> pdf_to_docx(std::span<const std::uint8_t> pdf);

// Letters and numerals of any script.
std::uint64_t alphanumeric_count(std::string_view text);

}  // namespace qv::convert::pdf_word

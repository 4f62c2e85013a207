// What the PDF to Word and PDF to Text routes share: the guard around each attempt and
// the plain-text attempt that runs when the layout conversion fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "convert/common/message.h"
#include "convert/pdf_word/pdf_to_docx.h"

namespace qv::convert::richdoc {

inline constexpr std::string_view kUnexpectedFailure =
    "{} failed: this file uses features the built-in converter can't handle yet";

// Runs one attempt; anything it throws is dropped and becomes the label's failure.
template <class T, class Attempt>
base::Result<T> guarded_attempt(std::string_view label, Attempt&& attempt) {
  try {
    return attempt();
  } catch (...) {
    return base::fail(message(kUnexpectedFailure, label));
  }
}

// The text a reader gets back from the Word document that text_to_docx makes of `text`:
// a line feed after every line, control characters other than the tab left out.
std::string text_docx_reading(std::string_view text);

// The PDF's plain text as a text-only Word document, with that document's text.
base::Result<pdf_word::WordDocument> pdf_text_word_document(std::span<const std::uint8_t> pdf);

}  // namespace qv::convert::richdoc

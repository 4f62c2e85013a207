/*
 * Builds the text-only Word document for a PDF: the text is extracted, made into a docx and paired
 * with the text that document reads back as. A failure in either of the first two steps is
 * returned as it is.
 */
#include "convert/richdoc/pdftext/pdf_fallback.h"

#include "base/utf8.h"
#include "convert/pdf_word/text_docx.h"
#include "convert/richdoc/pdftext/pdf_text.h"

namespace qv::convert::richdoc {

std::string text_docx_reading(std::string_view text) {
  std::string reading;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    for (const char32_t c : base::utf8_code_points(line)) {
      if (c != U'\t' && (c < 0x20 || (c >= 0x7F && c <= 0x9F))) continue;
      base::append_utf8(reading, c);
    }
    reading += '\n';
    // A last line without a line feed still gets one, so "a" and "a\n" both read "a\n", while
    // empty text stays empty.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return reading;
}

base::Result<pdf_word::WordDocument> pdf_text_word_document(std::span<const std::uint8_t> pdf) {
  auto text = extract_pdf_text(pdf);
  if (!text) return std::move(text).take_error();
  auto docx = pdf_word::text_to_docx(*text);
  if (!docx) return std::move(docx).take_error();
  return pdf_word::WordDocument{std::move(*docx), text_docx_reading(*text)};
}

}  // namespace qv::convert::richdoc

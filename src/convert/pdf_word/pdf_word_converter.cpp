// The dispatcher's PDF to Word route.
#include <exception>
#include <string>

#include "convert/converters.h"
#include "convert/output.h"
#include "convert/pdf_word/pdf_to_docx.h"
#include "convert/pdf_word/readable_text.h"
#include "convert/read_file.h"
#include "convert/security.h"

namespace qv::convert {

base::Result<void> pdf_to_word_with_fallback(const path& source, const path& staging) {
  if (auto size = check_file_size(source, kMaxSourceBytes, "PDF"); !size) return size;
  auto bytes = read_whole_file_bytes(source);
  if (!bytes) return std::move(bytes).take_error();
  base::Result<pdf_word::WordDocument> document = base::fail("");
  try {
    document = pdf_word::pdf_to_word_document(*bytes);
  } catch (...) {
    return base::fail("PDF to Word failed: this file uses features the built-in converter can't handle yet");
  }
  if (!document) {
    // A layout that found no text ends as a scan would after any text extraction.
    if (document.error() == pdf_word::kNoText) return base::fail(std::string(pdf_word::kNoReadableText));
    return std::move(document).take_error();
  }
  if (!pdf_word::has_readable_text(document->text)) return base::fail(std::string(pdf_word::kNoReadableText));
  return write_staging_bytes(staging, document->docx);
}

}  // namespace qv::convert

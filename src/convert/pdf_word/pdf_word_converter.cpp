// The dispatcher's PDF to Word route.
#include <string>

#include "convert/converters.h"
#include "convert/common/output.h"
#include "convert/pdf_word/pdf_to_docx.h"
#include "convert/pdf_word/readable_text.h"
#include "convert/common/read_file.h"
#include "convert/richdoc/pdftext/pdf_fallback.h"
#include "convert/guards/security.h"

namespace qv::convert {

base::Result<void> pdf_to_word_with_fallback(const path& source, const path& staging) {
  if (auto size = guards::check_file_size(source, guards::kMaxSourceBytes, "PDF"); !size) return size;
  auto bytes = read_whole_file_bytes(source);
  if (!bytes) return std::move(bytes).take_error();
  auto document = richdoc::guarded_attempt<pdf_word::WordDocument>(
      "PDF to Word", [&] { return pdf_word::pdf_to_word_document(*bytes); });
  if (!document) {
    // A limit stays the answer; any other failure, "no text" included, tries the text alone.
    if (pdf_word::is_limit_error(document.error())) return std::move(document).take_error();
    document = richdoc::guarded_attempt<pdf_word::WordDocument>(
        "PDF to Word fallback", [&] { return richdoc::pdf_text_word_document(*bytes); });
    if (!document) return std::move(document).take_error();
  }
  if (!pdf_word::has_readable_text(document->text)) return base::fail(std::string(pdf_word::kNoReadableText));
  return write_staging_bytes(staging, document->docx);
}

}  // namespace qv::convert

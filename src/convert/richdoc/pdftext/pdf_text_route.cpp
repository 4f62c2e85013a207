// The dispatcher's PDF to Text route.
#include <string>

#include "convert/converters.h"
#include "convert/common/output.h"
#include "convert/pdf_word/pdf_to_docx.h"
#include "convert/pdf_word/readable_text.h"
#include "convert/common/read_file.h"
#include "convert/richdoc/pdftext/pdf_fallback.h"
#include "convert/richdoc/pdftext/pdf_text.h"
#include "convert/guards/security.h"

namespace qv::convert {

// Tries the layout conversion first and the plain text extraction second, both over the same bytes
// in memory, so the source is read once. Nothing is written to staging until one of them has given
// readable text.
base::Result<void> pdf_to_text_with_fallback(const path& source, const path& staging) {
  if (auto size = guards::check_file_size(source, guards::kMaxSourceBytes, "PDF"); !size) return size;
  auto bytes = read_whole_file_bytes(source);
  if (!bytes) return std::move(bytes).take_error();
  auto text = richdoc::guarded_attempt<std::string>("PDF to Text", [&]() -> base::Result<std::string> {
    auto document = pdf_word::pdf_to_word_document(*bytes);
    if (!document) return std::move(document).take_error();
    return std::move(document->text);
  });
  if (!text) {
    // A limit error ends the route here, since the fallback is meant for other failures.
    if (pdf_word::is_limit_error(text.error())) return std::move(text).take_error();
    text = richdoc::guarded_attempt<std::string>("PDF to Text fallback",
                                                 [&] { return richdoc::extract_pdf_text(*bytes); });
    if (!text) return std::move(text).take_error();
  }
  // Text from either attempt passes through this test, so an extraction that succeeds but finds
  // nothing readable still ends as an error.
  if (!pdf_word::has_readable_text(*text)) return base::fail(std::string(pdf_word::kNoReadableText));
  return write_staging_bytes(staging, std::string_view(*text));
}

}  // namespace qv::convert

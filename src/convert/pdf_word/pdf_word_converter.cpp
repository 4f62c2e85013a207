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
namespace {

std::string no_text_note(const pdf_word::WordDocument& document) {
  return document.has_pictures ? "No text was found in this PDF: the document holds its pictures only"
                               : "No text was found in this PDF: its pages are empty";
}

}  // namespace

base::Result<std::optional<std::string>> pdf_to_word_noted(const path& source, const path& staging) {
  if (auto size = guards::check_file_size(source, guards::kMaxSourceBytes, "PDF"); !size) {
    return std::move(size).take_error();
  }
  auto bytes = read_whole_file_bytes(source);
  if (!bytes) return std::move(bytes).take_error();
  auto document = richdoc::guarded_attempt<pdf_word::WordDocument>("PDF to Word", [&] {
    return pdf_word::pdf_to_word_document(*bytes, pdf_word::WithoutText::keep_pages);
  });
  if (!document) {
    // A limit stays the answer; any other failure tries the text alone.
    if (pdf_word::is_limit_error(document.error())) return std::move(document).take_error();
    document = richdoc::guarded_attempt<pdf_word::WordDocument>(
        "PDF to Word fallback", [&] { return richdoc::pdf_text_word_document(*bytes); });
    if (!document) return std::move(document).take_error();
  } else if (!document->text_found) {
    // The text alone may still read what the layout could not; else the pages stand as
    // they are, pictures and all, and the note says why there is no text.
    auto text_only = richdoc::guarded_attempt<pdf_word::WordDocument>(
        "PDF to Word fallback", [&] { return richdoc::pdf_text_word_document(*bytes); });
    if (!text_only || !pdf_word::has_readable_text(text_only->text)) {
      const std::string note = no_text_note(*document);
      if (auto written = write_staging_bytes(staging, document->docx); !written) return std::move(written).take_error();
      return std::optional<std::string>(note);
    }
    document = std::move(text_only);
  }
  if (!pdf_word::has_readable_text(document->text)) return base::fail(std::string(pdf_word::kNoReadableText));
  if (auto written = write_staging_bytes(staging, document->docx); !written) return std::move(written).take_error();
  return std::optional<std::string>();
}

}  // namespace qv::convert

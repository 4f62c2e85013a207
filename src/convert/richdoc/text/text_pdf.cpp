#include "convert/richdoc/text/text_pdf.h"

#include <string>

#include "convert/converters.h"
#include "convert/common/output.h"
#include "convert/pdf_word/text_docx.h"
#include "convert/richdoc/text/compact_pdf.h"
#include "convert/richdoc/text/compact_text.h"
#include "convert/text_file.h"

namespace qv::convert::richdoc {

base::Result<bool> text_to_pdf(const OfficeEngine& engine, const std::filesystem::path& source,
                               const std::filesystem::path& staging, bool compress) {
  auto text = read_text_file_lossy(source);
  if (!text) return std::move(text).take_error();
  if (compress) {
    if (const auto lines = compact_text_lines(*text)) {
      const std::string pdf = write_compact_text_pdf(*lines);
      if (auto written = write_staging_bytes(staging, std::string_view(pdf)); !written) {
        return std::move(written).take_error();
      }
      return true;
    }
  }
  auto docx = pdf_word::text_to_docx(*text);
  if (!docx) return std::move(docx).take_error();
  auto pdf = office_bytes_to_pdf(engine, *docx, kestrevane::Format::Docx, "Text to PDF");
  if (!pdf) return std::move(pdf).take_error();
  if (auto written = write_staging_bytes(staging, *pdf); !written) return std::move(written).take_error();
  return false;
}

}  // namespace qv::convert::richdoc

namespace qv::convert {

base::Result<bool> text_to_pdf(const path& source, const path& staging, bool compress) {
  return richdoc::text_to_pdf(richdoc::installed_office_engine(), source, staging, compress);
}

}  // namespace qv::convert

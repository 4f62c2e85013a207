#include "convert/richdoc/text/text_pdf.h"

#include <string>
#include <string_view>

#include "convert/converters.h"
#include "convert/common/output.h"
#include "convert/pdf_word/text_docx.h"
#include "convert/richdoc/text/compact_pdf.h"
#include "convert/richdoc/text/compact_text.h"
#include "convert/text_file.h"

namespace qv::convert::richdoc {
namespace {

// The engine sets a paragraph in time that grows with the square of its length (a line of
// 200,000 characters took half a minute) and 100,000 lines took it 40 s: a text past
// either bound is set in the compact layout, which wraps long lines at the margin.
constexpr std::size_t kMaxTypesetLines = 20'000;
constexpr std::size_t kMaxTypesetLineBytes = 16'384;

bool beyond_typesetting(std::string_view text) {
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size(); ++lines) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (end - at > kMaxTypesetLineBytes || lines >= kMaxTypesetLines) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

base::Result<bool> text_to_pdf(const OfficeEngine& engine, const std::filesystem::path& source,
                               const std::filesystem::path& staging, bool compress) {
  auto text = read_text_file_lossy(source);
  if (!text) return std::move(text).take_error();
  if (compress || beyond_typesetting(*text)) {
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

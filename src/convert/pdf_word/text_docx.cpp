#include "convert/pdf_word/text_docx.h"

#include <string>

#include "base/utf8.h"
#include "convert/converters.h"
#include "convert/markup_escape.h"
#include "convert/text_file.h"
#include "convert/output.h"

namespace qv::convert::pdf_word {
namespace {

// Control characters (C0 and C1) are left out; the tab never reaches here.
std::string segment_text(std::string_view segment) {
  std::string kept;
  for (const char32_t c : base::utf8_code_points(segment)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    base::append_utf8(kept, c);
  }
  return escape_markup_text(kept);
}

void append_line(std::string& body, std::string_view line) {
  body += "<w:p><w:r>";
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    body += "<w:t xml:space=\"preserve\">";
    body += segment_text(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    body += "</w:t>";
    if (tab == std::string_view::npos) break;
    body += "<w:tab/>";
    start = tab + 1;
  }
  body += "</w:r></w:p>";
}

}  // namespace

base::Result<Bytes> text_to_docx(std::string_view text) {
  std::string body;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    append_line(body, line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  const std::string declaration(kXmlDeclaration);
  std::string document = declaration + R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)";
  document += body.empty() ? "<w:body/>" : "<w:body>" + body + "</w:body>";
  document += "</w:document>";
  zip::Writer writer;
  if (auto r = add_package_frame(writer, PackageMedia::none); !r) return std::move(r).take_error();
  if (auto r = add_package_part(writer, "word/document.xml", document); !r) return std::move(r).take_error();
  return finish_package(writer);
}

}  // namespace qv::convert::pdf_word

namespace qv::convert {

base::Result<void> text_file_to_docx(const path& source, const path& staging) {
  auto text = read_text_file_lossy(source);
  if (!text) return std::move(text).take_error();
  auto docx = pdf_word::text_to_docx(*text);
  if (!docx) return std::move(docx).take_error();
  return write_staging_bytes(staging, *docx);
}

}  // namespace qv::convert

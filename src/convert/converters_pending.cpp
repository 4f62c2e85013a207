// Converters whose engines are not part of this build yet. Each refuses with one plain
// message, so that no route ever produces a stand-in file.
#include <string>
#include <string_view>

#include "convert/converters.h"
#include "convert/message.h"

namespace qv::convert {
namespace {

base::Error not_available(std::string_view conversion) {
  return base::fail(message("{} isn't available in this build yet.", conversion));
}

}  // namespace

base::Result<void> convert_office_to_pdf(const path&, const path&, std::string_view label) {
  return not_available(label);
}
base::Result<void> csv_to_pdf(const path&, const path&, std::string_view) { return not_available("CSV to PDF"); }
base::Result<bool> text_to_pdf(const path&, const path&, bool) { return not_available("Text to PDF"); }
base::Result<void> docx_to_text(const path&, const path&) { return not_available("Word to Text"); }
base::Result<void> docx_to_html(const path&, const path&) { return not_available("Word to HTML"); }
base::Result<void> docx_to_markdown(const path&, const path&) { return not_available("Word to Markdown"); }
base::Result<void> docx_tables_to_xlsx(const path&, const path&) { return not_available("Word to Excel"); }
base::Result<void> docx_to_pdf(const path&, const path&) { return not_available("Word to PDF"); }
base::Result<void> pptx_to_text(const path&, const path&) { return not_available("PowerPoint to Text"); }
base::Result<void> pdf_to_text_with_fallback(const path&, const path&) { return not_available("PDF to Text"); }

}  // namespace qv::convert

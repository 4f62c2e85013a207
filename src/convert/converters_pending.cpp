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

std::string_view format_name(std::string_view ext) {
  if (ext == "pdf") return "PDF";
  if (ext == "docx") return "Word";
  if (ext == "xlsx" || ext == "xlsm" || ext == "xls" || ext == "xlsb") return "Excel";
  if (ext == "ods") return "OpenDocument spreadsheet";
  if (ext == "pptx") return "PowerPoint";
  if (ext == "csv") return "CSV";
  if (ext == "txt") return "Text";
  if (ext == "json") return "JSON";
  if (ext == "html") return "HTML";
  if (ext == "md") return "Markdown";
  return ext;
}

base::Error not_available(std::string_view from, std::string_view to) {
  return not_available(message("{} to {}", format_name(from), format_name(to)));
}

}  // namespace

base::Result<void> convert_table_data(const path&, const path&, std::string_view kind, std::string_view target) {
  return not_available(kind, target);
}
base::Result<void> convert_office_to_pdf(const path&, const path&, std::string_view label) {
  return not_available(label);
}
base::Result<void> spreadsheet_to_delimited(const path&, const path&, std::string_view target) {
  return not_available(message("Spreadsheet to {}", format_name(target)));
}
base::Result<void> convert_delimited_text(const path&, const path&, std::string_view kind) {
  return not_available(kind, kind == "csv" ? "txt" : "csv");
}
base::Result<void> delimited_file_to_xlsx(const path&, const path&, std::string_view kind) {
  return not_available(kind, "xlsx");
}
base::Result<void> csv_to_pdf(const path&, const path&, std::string_view) { return not_available("CSV to PDF"); }
base::Result<bool> text_to_pdf(const path&, const path&, bool) { return not_available("Text to PDF"); }
base::Result<void> text_file_to_docx(const path&, const path&) { return not_available("Text to Word"); }
base::Result<void> docx_to_text(const path&, const path&) { return not_available("Word to Text"); }
base::Result<void> docx_to_html(const path&, const path&) { return not_available("Word to HTML"); }
base::Result<void> docx_to_markdown(const path&, const path&) { return not_available("Word to Markdown"); }
base::Result<void> docx_tables_to_xlsx(const path&, const path&) { return not_available("Word to Excel"); }
base::Result<void> docx_to_pdf(const path&, const path&) { return not_available("Word to PDF"); }
base::Result<void> pptx_to_text(const path&, const path&) { return not_available("PowerPoint to Text"); }
base::Result<void> pdf_to_word_with_fallback(const path&, const path&) { return not_available("PDF to Word"); }
base::Result<void> pdf_to_text_with_fallback(const path&, const path&) { return not_available("PDF to Text"); }

}  // namespace qv::convert

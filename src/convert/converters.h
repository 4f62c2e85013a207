// The document, text, table, office and PDF-to-Word converters the dispatcher routes to.
// Each reads the source and writes the whole result to the existing staging file at
// `staging`; each returns success or one message for the user.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::convert {

using std::filesystem::path;

// What a table conversion tells the user beside its result, if anything.
using TableNote = std::optional<std::string>;
// `kind` is "json" or the source's spreadsheet, "csv" or "txt" extension; `target` one of
// "csv", "json", "html", "md", "xlsx".
base::Result<TableNote> convert_table_data(const path& source, const path& staging, std::string_view kind,
                                           std::string_view target);
// `label` is "Excel to PDF" or "PowerPoint to PDF".
base::Result<void> convert_office_to_pdf(const path& source, const path& staging, std::string_view label);
// `target` is "csv" (comma-separated) or "txt" (tab-separated).
base::Result<void> spreadsheet_to_delimited(const path& source, const path& staging, std::string_view target);
// When a workbook holds more than one sheet, the note that only its first was exported.
std::optional<std::string> other_sheets_note(const path& source);
// Comma-separated to tab-separated text or the reverse; `kind` is "csv" or "txt".
base::Result<void> convert_delimited_text(const path& source, const path& staging, std::string_view kind);
base::Result<void> delimited_file_to_xlsx(const path& source, const path& staging, std::string_view kind);
base::Result<void> csv_to_pdf(const path& source, const path& staging, std::string_view kind);
// True when the PDF was written with its streams already compressed (`compress`).
base::Result<bool> text_to_pdf(const path& source, const path& staging, bool compress);
base::Result<void> text_file_to_docx(const path& source, const path& staging);
base::Result<void> docx_to_text(const path& source, const path& staging);
base::Result<void> docx_to_html(const path& source, const path& staging);
base::Result<void> docx_to_markdown(const path& source, const path& staging);
base::Result<void> docx_tables_to_xlsx(const path& source, const path& staging);
base::Result<void> docx_to_pdf(const path& source, const path& staging);
base::Result<void> pptx_to_text(const path& source, const path& staging);
// The layout conversion first, the text alone when it fails for any reason but a limit; the
// result is the note of a PDF in which no text was found.
base::Result<std::optional<std::string>> pdf_to_word_noted(const path& source, const path& staging);
base::Result<void> pdf_to_text_with_fallback(const path& source, const path& staging);

}  // namespace qv::convert

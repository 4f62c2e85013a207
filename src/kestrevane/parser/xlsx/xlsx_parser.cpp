#include "kestrevane/parser/xlsx/xlsx_parser.h"

#include <algorithm>

#include "kestrevane/parser/xlsx/xlsx_sheet_page.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_rows.h"
#include "kestrevane/parser/xlsx/xlsx_workbook.h"

namespace kestrevane::parser::xlsx {
namespace {

bool sheet_selected(const SheetModel& sheet, const ConvertOptions& options) {
  return sheet_selected_by_options(sheet.name, sheet.state, options);
}

}  // namespace

ConvertOutcome<ParsedDocument> parse_xlsx(std::span<const std::uint8_t> input, const ConvertOptions& options) {
  if (auto too_long = check_shared_string_lengths(input)) return ConvertError::parse(std::move(*too_long));
  auto [loaded, failure] = load_workbook(input);
  if (!loaded) return ConvertError::parse(std::move(failure));
  const Workbook& book = *loaded;
  if (auto beyond = check_excel_grid(book)) return ConvertError::parse(std::move(*beyond));

  ParsedDocument parsed;
  model::Document& document = parsed.document;
  document.title = book.metadata.title;
  document.author = book.metadata.author;
  document.subject = book.metadata.subject;
  document.description = book.metadata.description;
  document.created = book.metadata.created;
  document.modified = book.metadata.modified;

  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    const SheetModel& sheet = book.sheets[i];
    // Chart sheets need the chart reader; until then they give no page of their own.
    if (!sheet_selected(sheet, options) || sheet.chartsheet) continue;
    SheetPageOutcome page = convert_sheet(book, i, parsed.warnings);
    if (auto* refused = std::get_if<std::string>(&page)) return ConvertError::parse(std::move(*refused));
    for (model::SheetPage& built : std::get<std::vector<model::SheetPage>>(page)) {
      document.pages.push_back(model::Page{std::move(built)});
    }
  }
  if (document.pages.empty()) {
    for (const SheetModel& sheet : book.sheets) {
      if (!sheet_selected(sheet, options)) continue;
      document.pages.push_back(model::Page{empty_sheet_page(sheet)});
      break;
    }
  }
  return parsed;
}

ConvertOutcome<ParsedDocument> XlsxParser::parse(std::span<const std::uint8_t> input,
                                                 const ConvertOptions& options) const {
  return parse_xlsx(input, options);
}

}  // namespace kestrevane::parser::xlsx

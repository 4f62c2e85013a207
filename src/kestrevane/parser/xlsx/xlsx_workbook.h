// The workbook model of an XLSX package: sheets, cells with one shared style per cell
// format, rows, columns, merges, names, page set-up, theme colours and core properties.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_color.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"
#include "kestrevane/parser/xlsx/xlsx_rich_text.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_shared_strings.h"

namespace kestrevane::parser::xlsx {

struct DefinedName {
  std::string name;
  std::string formula;
  std::optional<std::uint32_t> local_sheet;  // 0-based position in the workbook
};

struct SharedString {
  std::string text;  // without phonetic runs
  std::vector<workbook::XlsxRichTextRun> runs;  // empty for plain text
  std::shared_ptr<const workbook::XlsxRichText> rich;  // the runs, for the cells that show them
};

struct SheetModel {
  std::string name;
  std::optional<workbook::SheetState> state;
  bool chartsheet = false;
  workbook::Worksheet sheet;
  std::map<workbook::CellKey, std::uint32_t> rich_text;  // cell to its shared-string index
  std::optional<double> default_column_width;  // characters
  std::optional<double> base_column_width;
  // Manual breaks: a page ends after each of these rows, or columns.
  std::vector<std::uint32_t> manual_row_breaks;
  std::vector<std::uint32_t> manual_column_breaks;
  std::optional<std::string> odd_header;
  std::optional<std::string> odd_footer;
  // Asked for by `differentOddEven` and `differentFirst`: the even pages' and the first page's own.
  std::optional<std::string> even_header;
  std::optional<std::string> even_footer;
  std::optional<std::string> first_header;
  std::optional<std::string> first_footer;
  bool different_odd_even = false;
  bool different_first = false;
  workbook::PageSetup page_setup;
  workbook::MarginsInches margins;
  std::optional<workbook::PageMarginPresence> margin_presence;  // none when the part could not be read
  workbook::PrintOptions print_options;
  // The print scale of the sheet's own `pageSetup` (outside custom views) and fit-to-page.
  std::optional<std::uint32_t> print_scale;
  std::optional<std::uint32_t> fit_to_width;
  std::optional<std::uint32_t> fit_to_height;
  bool fit_to_page = false;
  bool over_then_down = false;  // page order: across the sheet first, then down
  bool scale_with_doc = true;
  bool has_page_setup = false;    // `pageSetup` or `pageMargins` directly under the root
  bool has_sheet_format = false;  // `sheetFormatPr` directly under the root
  std::uint32_t max_column = 0;   // over every cell of the part, stored or not
  std::uint32_t max_row = 0;
  std::uint32_t min_row = UINT32_MAX;  // the first row a cell or a row record names
  // The part the sheet's relationship names, when the package holds no such part (a
  // target outside the package among them).
  std::optional<std::string> missing_part;
};

struct DocumentMetadata {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> subject;
  std::optional<std::string> description;
  std::optional<std::string> created;
  std::optional<std::string> modified;
};

struct Workbook {
  std::vector<SheetModel> sheets;  // workbook order
  std::vector<DefinedName> defined_names;
  std::vector<SharedString> shared_strings;
  std::vector<std::shared_ptr<const workbook::XlsxCellStyle>> styles;  // by `xf` index
  std::optional<SheetDefaultFont> default_font;
  workbook::WorkbookColorScheme scheme{};
  bool has_scheme = false;
  bool date1904 = false;
  DocumentMetadata metadata;
  std::map<std::string, std::uint64_t> face_classes;  // the fonts' declared kinds, as a style map

  const workbook::WorkbookColorScheme* color_scheme() const { return has_scheme ? &scheme : nullptr; }
};

// The message of the first string item past the cell limit; none when all fit.
std::optional<std::string> check_shared_string_lengths(std::span<const std::uint8_t> bytes);

// The model, or the message "Failed to parse XLSX (kestrevane): " and the failure.
// `max_stored_cells` bounds the cells kept per sheet.
// `theme_latin_fonts` picks the theme's Latin typefaces, else its East Asian ones.
// Loading stops at the first listing past `max_listed_sheets`, or whose rows bring the
// printed sheets (those `prints` selects, each listing counted) past `max_printed_rows`.
struct LoadLimits {
  std::uint64_t max_stored_cells = 5'000'000;
  bool theme_latin_fonts = true;
  std::uint64_t max_listed_sheets = UINT64_MAX;
  std::uint64_t max_printed_rows = UINT64_MAX;
  std::function<bool(std::string_view name, std::optional<workbook::SheetState> state)> prints;
};
std::pair<std::optional<Workbook>, std::string> load_workbook(std::span<const std::uint8_t> bytes,
                                                              const LoadLimits& limits = {});

// The rows of the sheet that hold a cell.
std::uint64_t held_rows(const workbook::Worksheet& sheet);

// The refusal of printed sheets whose rows pass `limit` together.
std::string printed_rows_message(std::uint64_t limit);

// The message for the first sheet with cells beyond 16,384 columns or 1,048,576 rows.
std::optional<std::string> check_excel_grid(const Workbook& workbook);

}  // namespace kestrevane::parser::xlsx

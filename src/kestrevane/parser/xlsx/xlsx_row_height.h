// Row heights of a sheet as the spreadsheet application shows them, and the sums of
// column widths and row heights that place drawings.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"
#include "kestrevane/parser/xlsx/xlsx_merged_rows.h"

namespace kestrevane::parser::xlsx {

// The largest grid the format allows; anchors naming cells past it are clamped to it.
inline constexpr std::uint32_t kSheetMaxRows = 1'048'576;
inline constexpr std::uint32_t kSheetMaxColumns = 16'384;

// The measurement context of one sheet.
struct SheetLayout {
  std::vector<double> column_widths;  // for first_column ... last_column, pt
  std::uint32_t first_column = 1;
  std::uint32_t last_column = 0;
  // The first printed row: drawings stand relative to the grid's top left corner.
  std::uint32_t first_row = 1;
  double default_column_width = 0.0;
  std::optional<SheetDefaultFont> default_font;
  std::map<std::uint32_t, std::uint8_t> row_border_allowance;  // whole points by row
};

std::optional<double> font_row_height(std::string_view family, double size);
std::optional<double> default_font_row_height(const SheetDefaultFont& font, double size);
// The height of a row without a record or larger cells: the default font's, else the
// sheet's own `defaultRowHeight`.
std::optional<double> sheet_default_row_height(const workbook::Worksheet& sheet, const SheetDefaultFont& font);
// A row `stored` points high as Excel prints it.
double printed_row_height(double stored, const SheetDefaultFont* font);
bool is_calibri_or_aptos(std::string_view family);

// `merged_rows`, when given, stands at `row` and answers for the sheet's merges; without
// it every merge is looked at for every wrapped cell.
double xlsx_row_height(const workbook::Worksheet& sheet, std::uint32_t row, const SheetDefaultFont* font,
                       const std::map<std::uint32_t, std::uint8_t>& allowance, bool add_tenth,
                       const MergedRowCursor* merged_rows = nullptr);

// The width of 1-based column `n`.
double column_width(const SheetLayout& layout, std::uint32_t n);

// The 0-based columns a ... b - 1; 0 when a >= b.
double sum_layout_column_widths(const SheetLayout& layout, std::uint32_t a, std::uint32_t b);

// The rows a + 1 ... b; 0 when a >= b.
double sum_row_heights(const workbook::Worksheet& sheet, const SheetLayout& layout, std::uint32_t a,
                       std::uint32_t b);

}  // namespace kestrevane::parser::xlsx

// The rows of a sheet's table: one cell per grid position outside merged ranges, each with
// its look, its text and how far that text may run into its empty neighbours.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/table.h"
#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/parser/xlsx/xlsx_cell_overlay.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_color.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"
#include "kestrevane/parser/xlsx/xlsx_merged_rows.h"

namespace kestrevane::parser::xlsx {

// What the row builder knows of one sheet before its rows are built.
struct SheetCellContext {
  std::vector<double> column_widths;  // pt, from `first_column`
  // The same columns' pixels at the printed pixel size, before they are cut to whole dots;
  // empty where they are the widths above.
  std::vector<double> pixel_column_widths;
  std::vector<SheetTableRegion> table_regions;
  std::optional<SheetDefaultFont> default_font;
  std::optional<std::vector<std::optional<model::Rgb>>> indexed_palette;
  std::map<CellCoordinate, std::pair<std::uint32_t, std::uint32_t>> merges;  // anchor: (col_span, row_span)
  // The merged ranges themselves: a cell is covered when it lies in one and is not its
  // anchor. Kept as rectangles, so a range as large as the sheet costs one entry.
  std::vector<MergedArea> merged_areas;
  ConditionalFormatMap conditional_formats;
  std::map<CellCoordinate, model::Sparkline> sparklines;
  std::map<CellCoordinate, std::uint32_t> indents;
  std::map<std::uint32_t, std::uint8_t> row_height_input;  // border allowance by row
  std::uint64_t column_count = 0;
  const workbook::WorkbookColorScheme* theme_colors = nullptr;
  double indent_unit = 6.0;
  // What fits a column is judged on the screen's grid, which Excel prints wider: the
  // screen's width over the printed one.
  double fit_scale = 1.0;
  // The print scale the sheet's own setup gives, which cell padding is set at.
  double padding_scale = 1.0;
  std::uint32_t first_column = 1;
  std::uint32_t last_column = 0;
  const workbook::XlsxNumberFormatter* number_formatter = nullptr;
  // A cell of one plain run keeps its text and a shared look instead of its paragraph.
  bool hold_text = false;

  // Records the range as an anchor and a covered rectangle.
  void add_merge(const MergedArea& area);
};

// The most cells one call builds; more is refused.
inline constexpr std::uint64_t kMaxSheetCells = 5'000'000;

// The fewest rows a thread builds when a range is built on several.
inline constexpr std::uint32_t kMinRowsPerBuildBlock = 1'024;

// One row per sheet row first_row ... last_row; none when the rows times `column_count`
// pass `max_cells`. `spent`, when given, is `sheet.cells` itself: the built rows' cells are
// let go, for a caller that builds no row twice. A range of at least twice
// `min_rows_per_block` rows and at most a million cells is built in blocks side by side,
// with the same rows.
std::optional<std::vector<model::TableRow>> build_cell_format(const workbook::Worksheet& sheet,
                                                              const SheetCellContext& context,
                                                              std::uint32_t first_row, std::uint32_t last_row,
                                                              std::uint64_t max_cells = kMaxSheetCells,
                                                              workbook::XlsxCellMap* spent = nullptr,
                                                              std::uint32_t min_rows_per_block = kMinRowsPerBuildBlock);

// The listed sheets by exact name, else the visible ones.
bool sheet_selected_by_options(std::string_view name, std::optional<workbook::SheetState> state,
                               const ConvertOptions& options);

// The characters that follow "_" in the section, outside quotes and brackets.
std::string number_format_reserve_chars(std::string_view section);

// Points of the text in the style's face, whole points per character.
double measure_cell_text(std::string_view text, const model::TextStyle& style, const SheetDefaultFont* default_font);

}  // namespace kestrevane::parser::xlsx

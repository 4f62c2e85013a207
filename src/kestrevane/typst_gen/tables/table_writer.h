// One Typst "#table(" call per model table: the table-level arguments, the row
// sections, the border model of painted sheet borders and the fill label; the cells are
// written section by section with shared row-span counters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/table.h"
#include "kestrevane/typst_gen/context.h"
#include "kestrevane/typst_gen/tables/sheet_layer.h"
#include "kestrevane/typst_gen/tables/table_state.h"

namespace kestrevane::typst_gen {

// The border sides a cell paints inside itself, already resolved against its neighbours.
struct BorderBand {
  std::optional<model::LineStyle> top;
  std::optional<model::LineStyle> bottom;
  std::optional<model::LineStyle> left;
  std::optional<model::LineStyle> right;
  bool nothing_to_paint = true;
  // The widest line under the cell, its own or the top of the cell below.
  double foot_width = 0.0;
};

// Where a model cell lands in the grid; spans clamped to the grid.
struct CellPlacement {
  std::size_t row = 0;
  std::size_t cell = 0;
  std::size_t column = 0;
  std::uint64_t row_span = 1;
  std::uint64_t col_span = 1;
};

// The same walk the cell writer makes, so that both agree on every cell's position.
std::vector<CellPlacement> place_table_cells(const model::Table& table, std::size_t columns);

// The border bands of every model cell, for paint modes 1 and 2.
std::vector<std::vector<BorderBand>> resolve_border_bands(const model::Table& table, std::size_t columns,
                                                          std::span<const std::size_t> boundary_lines);

// What every section call of one table shares.
struct CellGrid {
  std::span<const std::vector<BorderBand>> bands;  // empty without painted borders
  std::optional<std::uint8_t> paint_mode;          // 1 or 2 when bands are given
  std::span<const double> column_widths;
  std::size_t columns = 0;
  std::span<std::uint64_t> counters;  // rows still covered from above, per column
  model::Insets padding;
  bool explicit_row_heights = true;
  std::size_t first_row = 0;   // of this call, in the table
  std::size_t total_rows = 0;  // of the table: spans never reach past it
  // Set where every row top and column left is fixed: the cells' fills and painted lines
  // go there instead of into the cells.
  SheetLayer* layer = nullptr;
};

ConvertOutcome<void> write_table(std::string& out, const model::Table& table, TypstGenContext& context);

ConvertOutcome<void> write_table_cells(std::string& out, std::span<const model::TableRow> rows,
                                       const CellGrid& grid, std::string_view indent, TableCellState& state,
                                       TypstGenContext& context);

}  // namespace kestrevane::typst_gen

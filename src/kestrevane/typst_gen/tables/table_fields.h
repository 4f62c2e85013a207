// The table writer's names for the model's table, row and cell fields, so that each
// mapping is stated once.
#pragma once

#include <cstdint>
#include <optional>

#include "kestrevane/model/sheet_grid.h"
#include "kestrevane/model/table.h"

namespace kestrevane::typst_gen {

// 0: borders as cell strokes (word-processor and slide tables), 1: painted lines (the
// sheet grid), 2: painted bands.
inline std::uint8_t table_paint_mode(const model::Table& table) {
  switch (table.tri_state) {
    case model::TriState::On: return 1;
    case model::TriState::Off: return 2;
    default: return 0;
  }
}
inline std::uint64_t table_header_offset(const model::Table& table) { return table.reserved_a; }
inline bool table_omits_row_heights(const model::Table& table) { return table.flags[0] != 0; }
inline bool table_pixel_snapped(const model::Table& table) { return table.flags[1] != 0; }
inline bool table_prints_gridlines(const model::Table& table) { return model::sheet_grid::prints_grid_lines(table); }
inline bool table_prints_headings(const model::Table& table) { return model::sheet_grid::prints_headings(table); }
// Points per device pixel of a sheet table.
inline std::optional<double> table_pixel_size(const model::Table& table) { return table.width; }

inline bool row_cant_split(const model::TableRow& row) { return row.row_flag != 0; }

inline std::uint8_t cell_centring_parity(const model::TableCell& cell) { return cell.cell_flags[0]; }
inline std::uint8_t cell_pixel_metrics_mode(const model::TableCell& cell) { return cell.cell_flags[1]; }
inline bool cell_spill_continuation(const model::TableCell& cell) { return cell.spill_left.has_value(); }
inline double cell_spill_offset(const model::TableCell& cell) { return cell.spill_left.value_or(0.0); }
inline std::optional<std::uint8_t> cell_v_align(const model::TableCell& cell) {
  if (cell.vertical_alignment > 2) return std::nullopt;
  return cell.vertical_alignment;
}

}  // namespace kestrevane::typst_gen

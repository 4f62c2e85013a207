// The table settings and per-cell state that the table writers lend to the cell content
// writers. A record of its own, so that a cell's width never shadows the section's
// `content_width` in the generator context.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "kestrevane/typst_gen/context.h"
#include "kestrevane/typst_gen/tables/cell_metrics.h"

namespace kestrevane::typst_gen {

// The border drawings of a sheet's cells, each distinct one bound once before the table:
// nearly every cell repeats the same few, and the engine parses, builds and lays out a
// bound value once where it would do so per cell for the same markup written out.
struct SheetPieces {
  std::unordered_map<std::string, std::string> names;
  std::string definitions;
};

struct TableCellState {
  // The table's, for the duration of one table.
  bool pixel_snapped = false;
  SheetPieces* sheet_pieces = nullptr;  // sheet tables only; shared by the cell copies
  std::optional<double> pixel_size;
  std::optional<std::uint8_t> table_v_align;
  bool table_aligned = false;
  bool slide_table = false;
  bool pad_cell_shift = false;
  // The current cell's.
  std::optional<double> content_width;
  double cell_width = 0.0;
  double left_inset = 0.0;
  double right_inset = 0.0;
  std::uint8_t centring_parity = 2;  // 2: no sheet cell
  std::optional<CellFont> cell_font;
  PixelMetrics pixel_metrics;
  double default_tab_interval = 36.0;
  std::uint8_t vertical_alignment = 255;
  bool bottom_in_fixed_row = false;
  bool spill_content = false;
  bool cjk_text_row = false;
  bool cjk_line_factor = false;
  bool line_boxes_allowed = false;
};

// The measuring settings of the current cell.
inline MeasureSettings measure_settings(const TableCellState& state, const TypstGenContext& context) {
  MeasureSettings settings;
  settings.grid_line_pitch = context.line_grid;
  settings.cjk_text_row = state.cjk_text_row;
  settings.cjk_line_factor = state.cjk_line_factor;
  settings.vertical_alignment = state.vertical_alignment;
  settings.bottom_in_fixed_row = state.bottom_in_fixed_row;
  settings.cell_font = state.cell_font;
  settings.pixel_metrics = state.pixel_metrics;
  settings.pixel_snapped = state.pixel_snapped;
  settings.pixel_size = state.pixel_snapped ? state.pixel_size.value_or(1.0) : 1.0;
  settings.in_text_frame = context.in_text_box;
  settings.slide_table = state.slide_table;
  return settings;
}

}  // namespace kestrevane::typst_gen

// Cell fills of spreadsheet tables: each filled cell rectangle moves by Excel's fill inset to
// the right and down and grows by a printer dot, and a table's fills are painted row by row. Tables are recognised by the label the sheet writer gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "kestrevane/render/layout_tree.h"

namespace kestrevane::render {

// Excel's printed fills start 4 dots of 600 to the inch past their cell's grid lines, at any
// scale, and end a dot past the next ones.
inline constexpr double kExcelDot = 72.0 / 600.0;
inline constexpr double kExcelFillInset = 4.0 * kExcelDot;

// Table source span to grid step in points.
using ExcelFillMap = std::map<std::uint64_t, double>;

// The number after the last "-" of a "zvk-excel-fill-" label when it is finite and
// above 0; none otherwise.
std::optional<double> excel_label_step(std::string_view label);

void collect_excel_fill_labels(const LayoutTree& tree, std::size_t frame, ExcelFillMap& map);
void paint_excel_cell_fills(LayoutTree& tree, std::size_t frame, const ExcelFillMap& map);

}  // namespace kestrevane::render

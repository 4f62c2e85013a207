// Cell fills of spreadsheet tables: each filled cell rectangle moves by Excel's fill inset to
// the right and down and grows by a printer dot, and a table's fills are painted row by row. Tables are recognised by the label the sheet writer gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "kestrevane/render/excel_glyph_pacing.h"
#include "kestrevane/render/layout_tree.h"

namespace kestrevane::render {

// Excel's printed fills start 4 dots of 600 to the inch past their cell's grid lines, at any
// scale, and end a dot past the next ones (a dot of Excel for Mac's 300 to the inch on its pages).
inline constexpr double kExcelFillInset = 4.0 * kExcelPrinterDot;

struct ExcelFillTable {
  double step = 1.0;        // grid step in points
  double reach = kExcelPrinterDot;  // how far past the next grid lines a fill ends
};

// Table source span to its fills' geometry.
using ExcelFillMap = std::map<std::uint64_t, ExcelFillTable>;

// The number after the last "-" of a "zvk-excel-fill-" label when it is finite and
// above 0; none otherwise.
std::optional<double> excel_label_step(std::string_view label);

// The reach a label names as "-rREACH" before its step; a dot of 600 to the inch otherwise.
double excel_label_reach(std::string_view label);

void collect_excel_fill_labels(const LayoutTree& tree, std::size_t frame, ExcelFillMap& map);
void paint_excel_cell_fills(LayoutTree& tree, std::size_t frame, const ExcelFillMap& map);

}  // namespace kestrevane::render

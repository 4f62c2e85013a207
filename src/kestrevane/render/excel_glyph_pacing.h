// Spreadsheet text whose characters advance by their natural widths rounded to the
// sheet's grid step. The writer gives each text a uniform letter spacing with the same
// total; this pass replaces it by the exact per-character rounding.
#pragma once

#include <cstddef>
#include <string_view>

#include "kestrevane/render/layout_tree.h"

namespace kestrevane::render {

// Whether the frame holds, at any depth, the start of a labelled spreadsheet table.
bool page_has_sheet_tables(const LayoutTree& tree, std::size_t frame);

// The label of the block that holds the sheet text the writer placed itself, at its
// natural advances: its glyphs take the letter spacing the writer leaves out.
inline constexpr std::string_view kExcelPlacedTextLabel = "zvk-excel-placed-text";

void pace_excel_glyphs(LayoutTree& tree, std::size_t frame, bool active, double step, bool placed = false);

}  // namespace kestrevane::render

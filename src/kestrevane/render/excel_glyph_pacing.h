// Spreadsheet text whose characters advance by their natural widths rounded to the
// printer's dots. The writer gives each text a uniform letter spacing with the same
// total; this pass replaces it by the exact per-character rounding.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "kestrevane/render/layout_tree.h"

namespace kestrevane::render {

// Whether the frame holds, at any depth, the start of a labelled spreadsheet table.
bool page_has_sheet_tables(const LayoutTree& tree, std::size_t frame);

// A dot of Excel's printer, 600 to the inch: glyph advances, lines and fills fall on whole
// dots whatever the print scale.
inline constexpr double kExcelPrinterDot = 72.0 / 600.0;

// The letter spacing that gives text of these advances (em, at `size` pt) the width Excel
// prints: every glyph but the last takes an even share of what rounding the advances to
// printer dots adds. The writer spaces sheet text by it, and the pacing gives it to the
// text the writer left at its natural advances. 0 for fewer than two glyphs.
double excel_dot_tracking(std::span<const double> em, double size);

// The label of the block that holds the sheet text the writer placed itself, at its
// natural advances: its glyphs take the letter spacing the writer leaves out. A row of
// such cells is one text, the cells apart by a separator each; the block's metadata lists
// the gaps its separators stand for, in order, as an array or a string of numbers each
// followed by a space.
inline constexpr std::string_view kExcelPlacedTextLabel = "zvk-excel-placed-text";
inline constexpr std::string_view kPlacedRowSeparator = "\u00A0";

void pace_excel_glyphs(LayoutTree& tree, std::size_t frame, bool active, double step);

}  // namespace kestrevane::render

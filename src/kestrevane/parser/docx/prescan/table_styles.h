// What a table style gives one cell: its base formatting and the conditional parts the
// table's look switches on, and the default cell margins the style implies.
#pragma once

#include <cstdint>
#include <optional>

#include "kestrevane/model/common.h"
#include "kestrevane/parser/docx/prescan/scan_tables.h"

namespace kestrevane::parser::docx::inline prescan {

using TableCellFormat = DocxTableStylePart;

// A side the format states as a line.
inline bool format_side_set(const model::LineStyle& side) { return side.cap != kNoBorder.cap; }
inline std::optional<model::LineStyle> format_side(const model::LineStyle& side) {
  return format_side_set(side) ? std::optional<model::LineStyle>(side) : std::nullopt;
}

struct ResolvedTableStyle {
  const DocxTableStyle* style = nullptr;
  model::Insets cell_margins;
  TableStyleRef look;
};

// "Normal Table" keeps Word's 5.4 pt sides unless its base part sets all four.
model::Insets resolve_style_cell_margins(const DocxTableStyle& style, const model::Insets& fallback);

// The table's style with its margins, or none when no style id resolves.
std::optional<ResolvedTableStyle> resolve_table_style(const std::optional<TableStyleRef>& reference,
                                                      const TableStyleScan& scan);

// Fields the upper format sets win over the lower's.
TableCellFormat overlay_cell_format(const TableCellFormat& lower, const TableCellFormat& upper);

// Base part, then bands, firstRow, lastRow, firstCol, lastCol as the look allows.
TableCellFormat resolve_cell_format(const ResolvedTableStyle& style, std::uint64_t row, std::uint64_t row_count,
                                    std::uint64_t grid_column, std::uint64_t grid_span, std::uint64_t column_count);

}  // namespace kestrevane::parser::docx::prescan

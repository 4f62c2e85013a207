/*
 * Tests whether a cell lies in a merged range, and supplies the style used where none is set.
 */
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"

namespace kestrevane::parser::xlsx::workbook {

bool XlsxMergedRange::contains(std::uint32_t column, std::uint32_t row) const {
  const std::uint32_t c0 = first_column.value_or(1);
  const std::uint32_t r0 = first_row.value_or(1);
  // Bounds are inclusive, so a range with only its first bounds covers one cell.
  const std::uint32_t c1 = last_column.value_or(c0);
  const std::uint32_t r1 = last_row.value_or(r0);
  return column >= c0 && column <= c1 && row >= r0 && row <= r1;
}

}  // namespace kestrevane::parser::xlsx::workbook

namespace kestrevane::parser::xlsx::workbook {

const XlsxCellStyle& SharedCellStyle::empty() {
  // A static object keeps the returned reference valid after the call.
  static const XlsxCellStyle none;
  return none;
}

}  // namespace kestrevane::parser::xlsx::workbook

/*
 * Sends rows on while cells still arrive, holding one row at a time, for a column range given
 * beforehand. add sends the held row when a later one starts, and finish sends the last. A refusal
 * can come after rows have already reached the sink.
 */
#include "convert/richdoc/tables/sheet_rows.h"

#include <algorithm>

namespace qv::convert::richdoc {

// last_col must not be below first_col, or the unsigned width wraps.
StreamedSheetRows::StreamedSheetRows(std::uint32_t first_col, std::uint32_t last_col, RowSink sink)
    : first_col_(first_col),
      last_col_(last_col),
      sink_(std::move(sink)),
      cells_(std::size_t{last_col} - first_col + 1),
      row_(cells_.size(), nullptr) {}

base::Result<void> StreamedSheetRows::refuse() {
  // Tells a refusal from a sink failure, which leaves the flag set.
  fits_ = false;
  return base::fail("The worksheet's cells need the whole grid.");
}

base::Result<void> StreamedSheetRows::emit() {
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    row_[i] = is_blank(cells_[i]) ? nullptr : &cells_[i];
  }
  base::Result<void> sent = sink_(row_);
  // The pointers just sent lead into these cells, so they serve the sink only during its call.
  std::fill(cells_.begin(), cells_.end(), SheetCell());
  return sent;
}

base::Result<void> StreamedSheetRows::add(std::uint32_t row, std::uint32_t col, SheetCell cell) {
  if (std::holds_alternative<SheetUnread>(cell)) unread_ = true;
  if (is_blank(cell)) return base::ok();
  if (!fits_) return refuse();
  if (col < first_col_ || col > last_col_) return refuse();
  if (started_ && (row < row_at_ || (row == row_at_ && col <= col_at_))) return refuse();
  if (started_ && row > row_at_) {
    if (auto sent = emit(); !sent) return sent;
    // Rows between hold no value.
    for (std::uint32_t gap = row_at_ + 1; gap < row; ++gap) {
      if (auto sent = emit(); !sent) return sent;
    }
  }
  started_ = true;
  row_at_ = row;
  col_at_ = col;
  min_used_ = std::min(min_used_, col);
  max_used_ = std::max(max_used_, col);
  cells_[col - first_col_] = std::move(cell);
  return base::ok();
}

base::Result<void> StreamedSheetRows::finish() {
  if (!fits_) return refuse();
  // Nothing but unread cells: the whole grid tells that from an empty sheet.
  if (!started_) return unread_ ? refuse() : base::ok();
  // With columns 1 to 4 given but values only in 1 to 3, the rows sent were wider than the used
  // range.
  if (min_used_ != first_col_ || max_used_ != last_col_) return refuse();
  return emit();
}

}  // namespace qv::convert::richdoc

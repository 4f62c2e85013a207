/*
 * Gathers cells in whatever order they come and replays them as full rows of the used rectangle.
 * add widens the bounds and notes any break in order, finish sorts only after such a break, and
 * for_each_row walks the list with a single cursor, so it relies on finish having run.
 */
#include "convert/richdoc/tables/sheet_grid.h"

#include <algorithm>

namespace qv::convert::richdoc {

void SheetGrid::add(std::uint32_t row, std::uint32_t col, SheetCell cell) {
  if (std::holds_alternative<SheetUnread>(cell)) unread_ = true;
  if (is_blank(cell)) return;
  if (!cells_.empty()) {
    const Placed& last = cells_.back();
    // An equal column clears the flag too, since a repeated place also needs the pass in finish.
    if (row < last.row || (row == last.row && col <= last.col)) ordered_ = false;
  }
  first_row_ = std::min(first_row_, row);
  last_row_ = std::max(last_row_, row);
  first_col_ = std::min(first_col_, col);
  last_col_ = std::max(last_col_, col);
  cells_.push_back(Placed{row, col, std::move(cell)});
}

void SheetGrid::finish() {
  if (ordered_) return;
  // Stability keeps cells of one place in the order they were added, which the overwriting below
  // depends on.
  std::stable_sort(cells_.begin(), cells_.end(),
                   [](const Placed& a, const Placed& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
  // Of cells at one place the last one written stands.
  std::vector<Placed> unique;
  unique.reserve(cells_.size());
  for (Placed& placed : cells_) {
    if (!unique.empty() && unique.back().row == placed.row && unique.back().col == placed.col) {
      unique.back() = std::move(placed);
    } else {
      unique.push_back(std::move(placed));
    }
  }
  cells_ = std::move(unique);
  ordered_ = true;
}

base::Result<void> SheetGrid::for_each_row(const RowVisitor& visit) const {
  if (cells_.empty()) return base::ok();
  std::vector<const SheetCell*> row(col_count(), nullptr);
  std::size_t next = 0;
  // The 64-bit counter can step past a last row of UINT32_MAX, where a 32-bit one would wrap and
  // loop on.
  for (std::uint64_t r = first_row_; r <= last_row_; ++r) {
    std::fill(row.begin(), row.end(), nullptr);
    while (next < cells_.size() && cells_[next].row == r) {
      row[cells_[next].col - first_col_] = &cells_[next].cell;
      ++next;
    }
    if (auto visited = visit(row); !visited) return visited;
  }
  return base::ok();
}

}  // namespace qv::convert::richdoc

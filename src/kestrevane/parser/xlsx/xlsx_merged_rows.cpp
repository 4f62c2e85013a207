/*
 * Turns a sheet's merged ranges into closed rectangles and sweeps down them row by row, keeping a
 * list of those over the current row for the column questions.
 */
#include "kestrevane/parser/xlsx/xlsx_merged_rows.h"

#include <algorithm>

namespace kestrevane::parser::xlsx {

std::vector<MergedArea> merged_areas_of(const workbook::Worksheet& sheet) {
  std::vector<MergedArea> out;
  out.reserve(sheet.merged.size());
  for (const workbook::XlsxMergedRange& m : sheet.merged) {
    // A missing start becomes 1; a missing end, or one before the start, becomes the start.
    const std::uint32_t c0 = m.first_column.value_or(1);
    const std::uint32_t r0 = m.first_row.value_or(1);
    out.push_back({c0, r0, std::max(m.last_column.value_or(c0), c0), std::max(m.last_row.value_or(r0), r0)});
  }
  return out;
}

// Keeps a reference to `areas`, which must outlive the cursor and stay unchanged, as the sorted
// order holds indices into it.
MergedRowCursor::MergedRowCursor(const std::vector<MergedArea>& areas) : areas_(areas) {
  order_.resize(areas.size());
  for (std::size_t i = 0; i < areas.size(); ++i) order_[i] = i;
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::size_t a, std::size_t b) { return areas[a].first_row < areas[b].first_row; });
}

// Ranges dropped here never come back, so rows must not go down. A range that ended within skipped
// rows is passed over.
void MergedRowCursor::move_to(std::uint32_t row) {
  std::erase_if(active_, [&](std::size_t i) { return areas_[i].last_row < row; });
  while (next_ < order_.size() && areas_[order_[next_]].first_row <= row) {
    const std::size_t i = order_[next_++];
    if (areas_[i].last_row >= row) active_.push_back(i);
  }
  row_ = row;
}

// With overlapping ranges, the anchor of one is still covered if another holds it.
bool MergedRowCursor::covered(std::uint32_t column) const {
  for (const std::size_t i : active_) {
    const MergedArea& a = areas_[i];
    if (column < a.first_column || column > a.last_column) continue;
    if (column == a.first_column && row_ == a.first_row) continue;
    return true;
  }
  return false;
}

bool MergedRowCursor::merged(std::uint32_t column) const {
  for (const std::size_t i : active_) {
    if (column >= areas_[i].first_column && column <= areas_[i].last_column) return true;
  }
  return false;
}

}  // namespace kestrevane::parser::xlsx

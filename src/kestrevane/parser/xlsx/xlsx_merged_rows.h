// Merged ranges as rectangles, and the question "is this cell in one" asked row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"

namespace kestrevane::parser::xlsx {

// One merged range, inclusive, 1-based.
struct MergedArea {
  std::uint32_t first_column = 1;
  std::uint32_t first_row = 1;
  std::uint32_t last_column = 1;
  std::uint32_t last_row = 1;
};

// The sheet's ranges with their open ends closed: a missing corner is the other one.
std::vector<MergedArea> merged_areas_of(const workbook::Worksheet& sheet);

// Answers "covered by a merged range" for one row at a time, the rows visited in rising
// order; the work per answer follows the ranges over that row.
class MergedRowCursor {
 public:
  explicit MergedRowCursor(const std::vector<MergedArea>& areas);
  void move_to(std::uint32_t row);
  // Inside a range of the current row and not its anchor.
  bool covered(std::uint32_t column) const;
  // Inside a range of the current row, anchor included.
  bool merged(std::uint32_t column) const;

 private:
  const std::vector<MergedArea>& areas_;
  std::vector<std::size_t> order_;
  std::vector<std::size_t> active_;
  std::size_t next_ = 0;
  std::uint32_t row_ = 0;
};

}  // namespace kestrevane::parser::xlsx

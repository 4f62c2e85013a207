// A one-sheet XLSX package built in memory, for routes that hand the workbook on rather
// than save it. The same cells always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::convert::richdoc {

class XlsxMemoryWriter {
 public:
  // Cells go in row order and, within a row, left to right; rows and columns count from 0.
  base::Result<void> number(std::uint64_t row, std::uint64_t col, double value);
  // Ill-formed UTF-8 becomes U+FFFD and characters XML cannot carry are dropped. An empty
  // text is still a text cell.
  base::Result<void> text(std::uint64_t row, std::uint64_t col, std::string_view value);

  // The package: content types, relationships, a workbook with the one sheet "Sheet1",
  // the sheet with inline strings, and the minimal styles.
  base::Result<std::vector<std::uint8_t>> package() const;

 private:
  base::Result<void> place(std::uint64_t row, std::uint64_t col);

  std::string cells_;  // the finished rows of sheetData and the open one
  bool row_open_ = false;
  std::uint64_t row_ = 0;
  std::uint64_t next_col_ = 0;
};

}  // namespace qv::convert::richdoc

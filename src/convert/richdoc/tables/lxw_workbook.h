// The libxlsxwriter workbook behind XlsxBook and XlsxOutput, with the cell writes both
// make. Included only by their sources, which link the library.
#pragma once

#include <xlsxwriter.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace qv::convert::richdoc {

inline base::Error lxw_failure(lxw_error code) { return base::fail(lxw_strerror(code)); }

inline base::Result<void> lxw_checked(lxw_error code) {
  if (code != LXW_NO_ERROR) return lxw_failure(code);
  return base::ok();
}

struct LxwWorkbook {
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  std::string path;

  LxwWorkbook() = default;
  LxwWorkbook(const LxwWorkbook&) = delete;
  LxwWorkbook& operator=(const LxwWorkbook&) = delete;
  // An unsaved workbook is still closed to free it, which writes what it has; the engine
  // discards that file along with the failed conversion.
  ~LxwWorkbook() {
    if (workbook != nullptr) workbook_close(workbook);
  }

  base::Result<void> place(std::uint64_t row, std::uint64_t col) const {
    if (row >= LXW_ROW_MAX || col >= LXW_COL_MAX) return lxw_failure(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    return base::ok();
  }

  base::Result<void> number(std::uint64_t row, std::uint64_t col, double value) const {
    if (auto placed = place(row, col); !placed) return placed;
    return lxw_checked(
        worksheet_write_number(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value, nullptr));
  }

  // An empty text leaves the cell blank.
  base::Result<void> text(std::uint64_t row, std::uint64_t col, std::string_view value) const {
    if (auto placed = place(row, col); !placed) return placed;
    if (value.empty()) return base::ok();
    const std::string owned(value);
    return lxw_checked(worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                              owned.c_str(), nullptr));
  }

  base::Result<void> save() { return lxw_checked(workbook_close(std::exchange(workbook, nullptr))); }
};

}  // namespace qv::convert::richdoc

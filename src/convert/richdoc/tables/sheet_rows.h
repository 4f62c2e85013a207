// Rows of a worksheet's used range built from cells as they stream in, for sheets whose
// cells come in order and whose columns are known beforehand (the size guard's box).
// Anything else is refused with `fits()` false, and the caller reads the whole grid.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/result.h"
#include "convert/richdoc/tables/sheet_grid.h"
#include "convert/guards/sheet_guard.h"

namespace qv::convert::richdoc {

class StreamedSheetRows {
 public:
  // One entry per column of [first_col, last_col], null for a blank place.
  using RowSink = std::function<base::Result<void>(const std::vector<const SheetCell*>&)>;

  StreamedSheetRows(std::uint32_t first_col, std::uint32_t last_col, RowSink sink);

  // Fails, with fits() false, at a cell out of order or outside the columns.
  base::Result<void> add(std::uint32_t row, std::uint32_t col, SheetCell cell);
  // Writes the last row; fails, with fits() false, when the columns were not all used
  // or every cell was unread.
  base::Result<void> finish();
  bool fits() const { return fits_; }

 private:
  base::Result<void> refuse();
  base::Result<void> emit();

  std::uint32_t first_col_;
  std::uint32_t last_col_;
  RowSink sink_;
  std::vector<SheetCell> cells_;
  std::vector<const SheetCell*> row_;
  bool started_ = false;
  bool fits_ = true;
  bool unread_ = false;
  std::uint32_t row_at_ = 0;
  std::uint32_t col_at_ = 0;
  std::uint32_t min_used_ = UINT32_MAX;
  std::uint32_t max_used_ = 0;
};

// Hands the rows of an XLSX or XLSM's first worksheet to `sink` as they are read, within
// the columns of `extent`; false when the sheet does not fit that, and the rows handed on
// so far are to be dropped for read_first_sheet's.
base::Result<bool> stream_first_sheet_rows(const std::filesystem::path& path, const guards::SheetExtent& extent,
                                           const StreamedSheetRows::RowSink& sink);

}  // namespace qv::convert::richdoc

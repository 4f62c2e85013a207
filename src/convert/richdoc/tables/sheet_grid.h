// The cells of one worksheet as a spreadsheet reader gives them, and their used range:
// the smallest rectangle that holds every cell with a value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

namespace qv::convert::richdoc {

struct SheetDate {
  double serial = 0;  // days since the workbook's epoch, the fraction the time of day
  bool epoch_1904 = false;
};
struct SheetIsoText {
  std::string text;  // an ISO 8601 date, time or duration as the file stores it
};
struct SheetError {
  std::string text;  // "#DIV/0!", "#N/A", ...
};
// A cell that stores a value the reader cannot read (a shared string that is not there,
// a text that does not decode): empty in a table, but the sheet is not an empty one.
struct SheetUnread {};

// Empty, integer, floating-point number, boolean, text, date, ISO text, error or unread.
using SheetCell = std::variant<std::monostate, std::int64_t, double, bool, std::string, SheetDate, SheetIsoText,
                               SheetError, SheetUnread>;

inline bool is_blank(const SheetCell& cell) {
  return std::holds_alternative<std::monostate>(cell) || std::holds_alternative<SheetUnread>(cell);
}

class SheetGrid {
 public:
  // Empty and unread cells are dropped; a later cell at the same place replaces an
  // earlier one.
  void add(std::uint32_t row, std::uint32_t col, SheetCell cell);
  void note_unread() { unread_ = true; }
  // Whether a cell was dropped as unread: a sheet without a value then lost its data.
  bool had_unread() const { return unread_; }
  // Puts the cells in order; call once, after the last add.
  void finish();

  std::uint64_t row_count() const { return cells_.empty() ? 0 : std::uint64_t{last_row_} - first_row_ + 1; }
  std::uint64_t col_count() const { return cells_.empty() ? 0 : std::uint64_t{last_col_} - first_col_ + 1; }

  // Each row of the used range in order, one entry per column, null for a blank place.
  using RowVisitor = std::function<base::Result<void>(const std::vector<const SheetCell*>&)>;
  base::Result<void> for_each_row(const RowVisitor& visit) const;

 private:
  struct Placed {
    std::uint32_t row;
    std::uint32_t col;
    SheetCell cell;
  };
  std::vector<Placed> cells_;
  bool ordered_ = true;
  bool unread_ = false;
  std::uint32_t first_row_ = UINT32_MAX, last_row_ = 0, first_col_ = UINT32_MAX, last_col_ = 0;
};

// Opens the workbook by the file's extension (xlsx, xlsm, xlsb, ods, xls) and reads its
// first worksheet.
base::Result<SheetGrid> read_first_sheet(const std::filesystem::path& path);

// How many sheets the workbook lists, chart sheets included.
base::Result<std::size_t> workbook_sheet_count(const std::filesystem::path& path);

}  // namespace qv::convert::richdoc

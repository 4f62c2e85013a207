// Delimited rows of a worksheet written as its cells stream in, before the sheet's used
// range is known. Each row goes out as wide as the range seen so far; when a later cell
// widens the range, the rows already written are padded in place at the end, so the file
// comes out as if the range had been known from the start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "convert/richdoc/tables/csv_writer.h"

namespace qv::convert::richdoc {

class SheetCsvRows {
 public:
  // `writer` must be open for reading back (CsvWriter::open with `readable`).
  explicit SheetCsvRows(CsvWriter& writer) : writer_(writer) {}

  // A cell with a value; false, with nothing changed, when it does not come after the
  // previous one in row and column order.
  base::Result<bool> add(std::uint32_t row, std::uint32_t col, std::string_view text);
  // Writes the last row and pads the earlier ones to the final range.
  base::Result<void> finish();

 private:
  struct Placed {
    std::uint32_t col;
    std::size_t at;  // in text_
    std::size_t size;
  };
  // Rows written with one range, from `first` on.
  struct Span {
    std::size_t first;
    std::uint32_t lo;
    std::uint32_t hi;
  };

  base::Result<void> write_row();
  base::Result<void> write_blank_rows(std::uint32_t count);
  void note_row_end();
  base::Result<void> pad_rows();

  CsvWriter& writer_;
  bool started_ = false;
  std::uint32_t row_ = 0;
  std::uint32_t last_col_ = 0;
  std::uint32_t lo_ = 0;
  std::uint32_t hi_ = 0;
  std::vector<Placed> cells_;
  std::string text_;
  std::vector<std::string_view> fields_;
  std::string record_;
  std::vector<std::uint64_t> row_ends_;
  std::vector<Span> spans_;
};

}  // namespace qv::convert::richdoc

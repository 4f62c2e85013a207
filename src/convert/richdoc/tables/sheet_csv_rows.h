// Delimited rows of a worksheet written as its cells stream in, before the sheet's used
// range is known. Each row goes out as wide as the range seen so far; when a later cell
// widens the range, the rows already written are padded in place at the end, so the file
// comes out as if the range had been known from the start.
//
// A run of rows can be made apart, in memory, and moved in after the rows already there,
// which gives the same file as adding its cells one by one.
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
  // Rows for the file; `writer` must be new and open for reading back (CsvWriter::open
  // with `readable`).
  explicit SheetCsvRows(CsvWriter& writer) : writer_(&writer), delimiter_(writer.delimiter()) {}
  // Rows kept in memory, to be moved into another.
  explicit SheetCsvRows(char delimiter) : delimiter_(delimiter) {}

  // A cell with a value; false, with nothing changed, when it does not come after the
  // previous one in row and column order.
  base::Result<bool> add(std::uint32_t row, std::uint32_t col, std::string_view text);
  // The rows of `run`, which must be in memory, after these; false, with nothing changed,
  // when its first row does not come after the last one here.
  base::Result<bool> append(SheetCsvRows&& run);
  // Writes the last row and pads the earlier ones to the final range.
  base::Result<void> finish();
  // Whether any cell with a value came.
  bool holds_cells() const { return started_; }

 private:
  // Rows written with one range, from `first` on.
  struct Span {
    std::size_t first;
    std::uint32_t lo;
    std::uint32_t hi;
  };

  std::uint64_t position() const { return flushed_ + out_.size(); }
  void open_row(std::uint32_t row, std::uint32_t col);
  void close_row();
  void write_blank_rows(std::uint32_t count);
  void note_row_end(std::uint32_t lo, std::uint32_t hi);
  base::Result<void> append_padded(const SheetCsvRows& run, std::uint32_t lo, std::uint32_t hi);
  base::Result<void> flush_if_large();
  base::Result<void> pad_rows();

  CsvWriter* writer_ = nullptr;  // none: in memory
  char delimiter_;
  bool started_ = false;
  std::uint32_t row_ = 0;  // the row being written, its end not yet
  std::uint32_t first_row_ = 0;
  std::uint32_t row_lo_ = 0;  // the range's low end when that row began
  std::uint32_t last_col_ = 0;
  std::uint32_t lo_ = 0;
  std::uint32_t hi_ = 0;
  std::string out_;  // not yet in the file
  std::uint64_t flushed_ = 0;
  std::vector<std::uint64_t> row_ends_;
  std::vector<Span> spans_;
};

}  // namespace qv::convert::richdoc

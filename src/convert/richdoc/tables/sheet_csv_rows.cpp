#include "convert/richdoc/tables/sheet_csv_rows.h"

#include <algorithm>

namespace qv::convert::richdoc {
namespace {

// Rows are moved in pieces of about this size during padding.
constexpr std::uint64_t kPadBlock = 1 << 20;

}  // namespace

base::Result<bool> SheetCsvRows::add(std::uint32_t row, std::uint32_t col, std::string_view text) {
  if (started_ && (row < row_ || (row == row_ && col <= last_col_))) return false;
  if (!started_) {
    started_ = true;
    row_ = row;
    lo_ = hi_ = col;
  }
  lo_ = std::min(lo_, col);
  hi_ = std::max(hi_, col);
  if (row > row_) {
    if (auto written = write_row(); !written) return std::move(written).take_error();
    if (auto blank = write_blank_rows(row - row_ - 1); !blank) return std::move(blank).take_error();
    row_ = row;
  }
  last_col_ = col;
  cells_.push_back(Placed{col, text_.size(), text.size()});
  text_ += text;
  return true;
}

void SheetCsvRows::note_row_end() {
  if (spans_.empty() || spans_.back().lo != lo_ || spans_.back().hi != hi_) {
    spans_.push_back(Span{row_ends_.size(), lo_, hi_});
  }
  row_ends_.push_back(writer_.file().size());
}

base::Result<void> SheetCsvRows::write_row() {
  fields_.assign(std::size_t{hi_} - lo_ + 1, std::string_view());
  for (const Placed& cell : cells_) fields_[cell.col - lo_] = std::string_view(text_).substr(cell.at, cell.size);
  record_.clear();
  CsvWriter::append_record(record_, fields_, writer_.delimiter());
  if (auto written = writer_.file().write(record_); !written) return written;
  note_row_end();
  cells_.clear();
  text_.clear();
  return base::ok();
}

base::Result<void> SheetCsvRows::write_blank_rows(std::uint32_t count) {
  const std::string blank = std::string(hi_ - lo_, writer_.delimiter()) + '\n';
  for (std::uint32_t i = 0; i < count; ++i) {
    if (auto written = writer_.file().write(blank); !written) return written;
    note_row_end();
  }
  return base::ok();
}

base::Result<void> SheetCsvRows::finish() {
  if (started_) {
    if (auto written = write_row(); !written) return written;
    if (auto padded = pad_rows(); !padded) return padded;
  }
  return writer_.finish();
}

// Rows are moved back to front: each lands at or after where it was, so a piece is read
// before anything is written over it.
base::Result<void> SheetCsvRows::pad_rows() {
  const auto extra_of = [&](const Span& s) -> std::uint64_t { return (s.lo - lo_) + (hi_ - s.hi); };
  std::uint64_t total = 0;
  for (std::size_t s = 0; s < spans_.size(); ++s) {
    const std::size_t end = s + 1 < spans_.size() ? spans_[s + 1].first : row_ends_.size();
    total += extra_of(spans_[s]) * (end - spans_[s].first);
  }
  if (total == 0) return base::ok();
  const char delimiter = writer_.delimiter();
  const auto start_of = [&](std::size_t row) -> std::uint64_t { return row == 0 ? 0 : row_ends_[row - 1]; };
  std::string old_bytes;
  std::string new_bytes;
  std::size_t span = spans_.size() - 1;  // the span of the piece's first row, moving back
  std::size_t last = row_ends_.size();   // one past the piece's last row
  std::uint64_t shift = total;           // added before row `last`
  while (last > 0 && shift > 0) {
    std::size_t first = last - 1;
    while (first > 0 && row_ends_[last - 1] - start_of(first - 1) <= kPadBlock) --first;
    const std::uint64_t from = start_of(first);
    old_bytes.resize(static_cast<std::size_t>(row_ends_[last - 1] - from));
    if (auto read = writer_.file().read_at(from, old_bytes); !read) return read;
    while (spans_[span].first > first) --span;
    new_bytes.clear();
    std::uint64_t piece_extra = 0;
    for (std::size_t row = first, s = span; row < last; ++row) {
      while (s + 1 < spans_.size() && spans_[s + 1].first <= row) ++s;
      const auto begin = static_cast<std::size_t>(start_of(row) - from);
      const auto end = static_cast<std::size_t>(row_ends_[row] - from);
      new_bytes.append(spans_[s].lo - lo_, delimiter);
      new_bytes.append(old_bytes, begin, end - begin - 1);  // without its line feed
      new_bytes.append(hi_ - spans_[s].hi, delimiter);
      new_bytes += '\n';
      piece_extra += extra_of(spans_[s]);
    }
    shift -= piece_extra;
    if (auto written = writer_.file().write_at(from + shift, new_bytes); !written) return written;
    last = first;
  }
  return base::ok();
}

}  // namespace qv::convert::richdoc

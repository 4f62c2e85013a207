#include "convert/richdoc/tables/sheet_csv_rows.h"

#include <algorithm>

namespace qv::convert::richdoc {
namespace {

// Rows are moved in pieces of about this size during padding.
constexpr std::uint64_t kPadBlock = 1 << 20;
// What is written is handed to the file in pieces of about this size.
constexpr std::size_t kFlushBytes = 1 << 20;

}  // namespace

void SheetCsvRows::note_row_end(std::uint32_t lo, std::uint32_t hi) {
  if (spans_.empty() || spans_.back().lo != lo || spans_.back().hi != hi) {
    spans_.push_back(Span{row_ends_.size(), lo, hi});
  }
  row_ends_.push_back(position());
}

// A row's fields go out as its cells come: first the empty ones before it in the range.
void SheetCsvRows::open_row(std::uint32_t row, std::uint32_t col) {
  row_ = row;
  row_lo_ = lo_;
  out_.append(col - lo_, delimiter_);
}

void SheetCsvRows::close_row() {
  out_.append(hi_ - last_col_, delimiter_);
  out_ += '\n';
  note_row_end(row_lo_, hi_);
}

void SheetCsvRows::write_blank_rows(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    out_.append(hi_ - lo_, delimiter_);
    out_ += '\n';
    note_row_end(lo_, hi_);
  }
}

base::Result<void> SheetCsvRows::flush_if_large() {
  if (writer_ == nullptr || out_.size() < kFlushBytes) return base::ok();
  if (auto written = writer_->file().write(out_); !written) return written;
  flushed_ += out_.size();
  out_.clear();
  return base::ok();
}

base::Result<bool> SheetCsvRows::add(std::uint32_t row, std::uint32_t col, std::string_view text) {
  if (started_ && (row < row_ || (row == row_ && col <= last_col_))) return false;
  if (!started_) {
    started_ = true;
    first_row_ = row;
    lo_ = hi_ = col;
    open_row(row, col);
  } else if (row > row_) {
    close_row();
    write_blank_rows(row - row_ - 1);
    lo_ = std::min(lo_, col);
    hi_ = std::max(hi_, col);
    open_row(row, col);
  } else {
    hi_ = std::max(hi_, col);
    out_.append(col - last_col_, delimiter_);
  }
  CsvWriter::append_field(out_, text, delimiter_);
  last_col_ = col;
  if (auto flushed = flush_if_large(); !flushed) return std::move(flushed).take_error();
  return true;
}

// The run's rows as they would have been written here: as wide as [lo, hi], which holds
// every range they were written with.
base::Result<void> SheetCsvRows::append_padded(const SheetCsvRows& run, std::uint32_t lo, std::uint32_t hi) {
  const std::size_t rows = run.row_ends_.size();
  const std::uint64_t tail_at = rows == 0 ? 0 : run.row_ends_.back();
  const bool as_wide = run.row_lo_ == lo && std::all_of(run.spans_.begin(), run.spans_.end(), [&](const Span& s) {
                         return s.lo == lo && s.hi == hi;
                       });
  if (as_wide) {
    const std::uint64_t base = position();
    if (rows > 0 && (spans_.empty() || spans_.back().lo != lo || spans_.back().hi != hi)) {
      spans_.push_back(Span{row_ends_.size(), lo, hi});
    }
    for (const std::uint64_t end : run.row_ends_) row_ends_.push_back(base + end);
    if (writer_ == nullptr || run.out_.size() < kFlushBytes / 4) {
      out_ += run.out_;
      return base::ok();
    }
    // Straight to the file, without a copy here.
    if (auto written = writer_->file().write(out_); !written) return written;
    flushed_ += out_.size();
    out_.clear();
    if (auto written = writer_->file().write(run.out_); !written) return written;
    flushed_ += run.out_.size();
    return base::ok();
  }
  for (std::size_t row = 0, s = 0; row < rows; ++row) {
    while (s + 1 < run.spans_.size() && run.spans_[s + 1].first <= row) ++s;
    const auto begin = static_cast<std::size_t>(row == 0 ? 0 : run.row_ends_[row - 1]);
    const auto end = static_cast<std::size_t>(run.row_ends_[row]);
    out_.append(run.spans_[s].lo - lo, delimiter_);
    out_.append(run.out_, begin, end - begin - 1);  // without its line feed
    out_.append(hi - run.spans_[s].hi, delimiter_);
    out_ += '\n';
    note_row_end(lo, hi);
  }
  out_.append(run.row_lo_ - lo, delimiter_);
  out_.append(run.out_, static_cast<std::size_t>(tail_at));
  return base::ok();
}

base::Result<bool> SheetCsvRows::append(SheetCsvRows&& run) {
  if (!run.started_) return true;
  if (started_ && run.first_row_ <= row_) return false;
  if (started_) {
    lo_ = std::min(lo_, run.lo_);
    hi_ = std::max(hi_, run.hi_);
    close_row();
    write_blank_rows(run.first_row_ - row_ - 1);
  } else {
    started_ = true;
    first_row_ = run.first_row_;
    lo_ = run.lo_;
    hi_ = run.hi_;
  }
  if (auto appended = append_padded(run, lo_, hi_); !appended) return std::move(appended).take_error();
  row_ = run.row_;
  row_lo_ = lo_;
  last_col_ = run.last_col_;
  if (auto flushed = flush_if_large(); !flushed) return std::move(flushed).take_error();
  return true;
}

base::Result<void> SheetCsvRows::finish() {
  if (started_) close_row();
  if (writer_ == nullptr) return base::ok();
  if (auto written = writer_->file().write(out_); !written) return written;
  flushed_ += out_.size();
  out_.clear();
  if (started_) {
    if (auto padded = pad_rows(); !padded) return padded;
  }
  return writer_->finish();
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
  OutputFile& file = writer_->file();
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
    if (auto read = file.read_at(from, old_bytes); !read) return read;
    while (spans_[span].first > first) --span;
    new_bytes.clear();
    std::uint64_t piece_extra = 0;
    for (std::size_t row = first, s = span; row < last; ++row) {
      while (s + 1 < spans_.size() && spans_[s + 1].first <= row) ++s;
      const auto begin = static_cast<std::size_t>(start_of(row) - from);
      const auto end = static_cast<std::size_t>(row_ends_[row] - from);
      new_bytes.append(spans_[s].lo - lo_, delimiter_);
      new_bytes.append(old_bytes, begin, end - begin - 1);  // without its line feed
      new_bytes.append(hi_ - spans_[s].hi, delimiter_);
      new_bytes += '\n';
      piece_extra += extra_of(spans_[s]);
    }
    shift -= piece_extra;
    if (auto written = file.write_at(from + shift, new_bytes); !written) return written;
    last = first;
  }
  return base::ok();
}

}  // namespace qv::convert::richdoc

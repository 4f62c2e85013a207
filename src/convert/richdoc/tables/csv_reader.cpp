/*
 * Splits delimited text into records with one small state machine used in two ways. CsvReader
 * pulls bytes from a file or from memory through peek and get and builds the fields, while
 * csv_record_run only counts records and finds where a run of them ends. Both change state through
 * step and skip plain bytes with field_run_end, so a change to the quoting rules there reaches
 * both; their handling of line ends is written out twice and must be kept alike.
 */
#include "convert/richdoc/tables/csv_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/long_path.h"
#include "platform/sys_error.h"

namespace qv::convert::richdoc {
namespace {

// quote_in_quoted follows a quote met inside quotes: only the next byte tells whether it closed
// the field or was the first of a doubled pair.
enum class State { field_start, unquoted, quoted, quote_in_quoted };

constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

// Where a run of bytes that only extend the current field stops: in quotes at the next
// quote, elsewhere at the next delimiter or line end.
const char* field_run_end(const char* p, const char* end, State state, char delimiter) {
  if (state == State::quoted) {
    const void* quote = std::memchr(p, '"', static_cast<std::size_t>(end - p));
    return quote == nullptr ? end : static_cast<const char*>(quote);
  }
  while (p < end && *p != delimiter && *p != '\n' && *p != '\r') ++p;
  return p;
}

// The state after `ch`, which is no line end outside quotes.
State step(State state, char ch, char delimiter) {
  switch (state) {
    case State::field_start:
    case State::unquoted:
      if (ch == delimiter) return State::field_start;
      // A quote opens quoting only as the first byte of a field; in a"b it is plain text.
      if (ch == '"' && state == State::field_start) return State::quoted;
      return State::unquoted;
    case State::quoted:
      return ch == '"' ? State::quote_in_quoted : State::quoted;
    case State::quote_in_quoted:
      if (ch == '"') return State::quoted;
      if (ch == delimiter) return State::field_start;
      // Text after a closing quote joins the field as unquoted, so "a"b reads as ab.
      return State::unquoted;
  }
  return state;
}

}  // namespace

base::Result<CsvReader> CsvReader::open(const std::filesystem::path& path, char delimiter) {
  platform::UniqueFd fd(::open(platform::to_long_path(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return base::fail(platform::error_text(errno));
  CsvReader reader(std::move(fd), delimiter);
  reader.buffer_.resize(1 << 16);
  return reader;
}

// With eof_ set and end_ at the text's size, peek returns -1 at the end and never reads from the
// empty descriptor.
CsvReader CsvReader::over(std::string_view text, char delimiter) {
  CsvReader reader(platform::UniqueFd(), delimiter);
  reader.memory_ = text;
  reader.in_memory_ = true;
  reader.end_ = text.size();
  reader.eof_ = true;
  reader.started_ = true;
  return reader;
}

base::Result<int> CsvReader::peek() {
  // The buffer is refilled only once all its bytes are consumed, and the refill overwrites it, so
  // a pointer into it must not be kept across a call to peek or get.
  if (pos_ == end_) {
    if (eof_) return -1;
    for (;;) {
      const ssize_t got = ::read(fd_.get(), buffer_.data(), buffer_.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        return base::fail(platform::error_text(errno));
      }
      pos_ = 0;
      end_ = static_cast<std::size_t>(got);
      if (got == 0) {
        eof_ = true;
        return -1;
      }
      break;
    }
  }
  // The cast keeps byte 0xFF at 255, apart from the -1 that marks the end.
  return static_cast<unsigned char>(bytes()[pos_]);
}

base::Result<int> CsvReader::get() {
  base::Result<int> c = peek();
  if (c && *c >= 0) ++pos_;
  return c;
}

base::Result<bool> CsvReader::next(std::vector<std::string>& fields) {
  if (!started_) {
    started_ = true;
    for (const unsigned char bom : kBom) {
      base::Result<int> c = peek();
      if (!c) return std::move(c).take_error();
      if (*c != bom) break;
      ++pos_;
    }
  }
  // Index of the current field. Strings left in `fields` by the previous call are cleared and
  // reused.
  std::size_t count = 0;
  auto field = [&]() -> std::string& {
    if (fields.size() <= count) fields.emplace_back();
    return fields[count];
  };
  bool in_record = false;
  State state = State::field_start;
  for (;;) {
    base::Result<int> got = get();
    if (!got) return std::move(got).take_error();
    const int c = *got;
    const bool line_end = c == '\n' || c == '\r';
    // The end of input closes a record even inside an open quote; a line end does so only outside
    // quotes.
    if (c < 0 || (line_end && state != State::quoted)) {
      if (c == '\r') {
        // Going through peek finds the LF of a CRLF even when the two bytes fall in different
        // reads.
        base::Result<int> after = peek();
        if (!after) return std::move(after).take_error();
        if (*after == '\n') ++pos_;
      }
      if (!in_record) {
        if (c < 0) return false;
        continue;  // a blank line
      }
      field();
      // Drops strings left over from a longer earlier record: a,b ends with count 1 and keeps two
      // fields.
      fields.resize(count + 1);
      return true;
    }
    if (!in_record) {
      in_record = true;
      field().clear();
    }
    const char ch = static_cast<char>(c);
    // For "a""b" the opening quote is dropped, a is kept, the next quote only moves to
    // quote_in_quoted, the one after it is kept, then b, and the last quote is dropped: a"b.
    const State after = step(state, ch, delimiter_);
    if (after == State::field_start) {
      ++count;
      field().clear();
    } else if (after == State::unquoted || (after == State::quoted && state != State::field_start)) {
      field() += ch;  // not a quote that opens or closes
    }
    state = after;
    if (state == State::unquoted || state == State::quoted) {
      // The rest of the field's plain bytes in one go.
      const char* const begin = bytes() + pos_;
      // The run also stops at the end of the buffer; the state is kept, so the next get carries on
      // with the same field.
      const char* const stop = field_run_end(begin, bytes() + end_, state, delimiter_);
      field().append(begin, stop);
      pos_ += static_cast<std::size_t>(stop - begin);
    }
  }
}

CsvRecordRun csv_record_run(std::string_view text, std::size_t begin, std::size_t min_bytes, char delimiter) {
  const char* const data = text.data();
  const char* const end = data + text.size();
  const char* p = data + begin;
  CsvRecordRun run;
  State state = State::field_start;
  bool in_record = false;
  while (p < end) {
    const char ch = *p++;
    if ((ch == '\n' || ch == '\r') && state != State::quoted) {
      if (ch == '\r' && p < end && *p == '\n') ++p;
      if (in_record) {
        ++run.records;
        in_record = false;
        state = State::field_start;
        // Tested only when a record ends, so blank lines never end a run. For "a\nb\nc" from 0
        // with min_bytes 3, the first record ends at 2, too early, and the second at 4, giving end
        // 4 and two records.
        if (static_cast<std::size_t>(p - data) - begin >= min_bytes) {
          run.end = static_cast<std::size_t>(p - data);
          return run;
        }
      }
      continue;
    }
    in_record = true;
    state = step(state, ch, delimiter);
    if (state == State::unquoted || state == State::quoted) p = field_run_end(p, end, state, delimiter);
  }
  // A last record with no line end still counts.
  if (in_record) ++run.records;
  run.end = text.size();
  return run;
}

std::size_t csv_bom_length(std::string_view text) {
  std::size_t n = 0;
  while (n < std::size(kBom) && n < text.size() && static_cast<unsigned char>(text[n]) == kBom[n]) ++n;
  return n;
}

}  // namespace qv::convert::richdoc

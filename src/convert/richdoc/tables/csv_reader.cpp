#include "convert/richdoc/tables/csv_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/long_path.h"
#include "platform/sys_error.h"

namespace qv::convert::richdoc {
namespace {

enum class State { field_start, unquoted, quoted, quote_in_quoted };

}  // namespace

base::Result<CsvReader> CsvReader::open(const std::filesystem::path& path, char delimiter) {
  platform::UniqueFd fd(::open(platform::to_long_path(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return base::fail(platform::error_text(errno));
  return CsvReader(std::move(fd), delimiter);
}

base::Result<int> CsvReader::peek() {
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
  return static_cast<unsigned char>(buffer_[pos_]);
}

base::Result<int> CsvReader::get() {
  base::Result<int> c = peek();
  if (c && *c >= 0) ++pos_;
  return c;
}

base::Result<bool> CsvReader::next(std::vector<std::string>& fields) {
  if (!started_) {
    started_ = true;
    for (const unsigned char bom : {0xEF, 0xBB, 0xBF}) {
      base::Result<int> c = peek();
      if (!c) return std::move(c).take_error();
      if (*c != bom) break;
      ++pos_;
    }
  }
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
    if (c < 0 || (line_end && state != State::quoted)) {
      if (c == '\r') {
        base::Result<int> after = peek();
        if (!after) return std::move(after).take_error();
        if (*after == '\n') ++pos_;
      }
      if (!in_record) {
        if (c < 0) return false;
        continue;  // a blank line
      }
      field();
      fields.resize(count + 1);
      return true;
    }
    if (!in_record) {
      in_record = true;
      field().clear();
    }
    const char ch = static_cast<char>(c);
    switch (state) {
      case State::field_start:
      case State::unquoted:
        if (ch == delimiter_) {
          ++count;
          field().clear();
          state = State::field_start;
        } else if (ch == '"' && state == State::field_start) {
          state = State::quoted;
        } else {
          field() += ch;
          state = State::unquoted;
        }
        break;
      case State::quoted:
        if (ch == '"') {
          state = State::quote_in_quoted;
        } else {
          field() += ch;
        }
        break;
      case State::quote_in_quoted:
        if (ch == '"') {
          field() += '"';
          state = State::quoted;
        } else if (ch == delimiter_) {
          ++count;
          field().clear();
          state = State::field_start;
        } else {
          // Text after a closing quote belongs to the same field.
          field() += ch;
          state = State::unquoted;
        }
        break;
    }
  }
}

}  // namespace qv::convert::richdoc

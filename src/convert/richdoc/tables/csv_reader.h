// A streaming reader of comma- or tab-separated text: the double quote quotes, a doubled
// quote inside quotes stands for one, records may differ in length and fields are not
// trimmed. Line ends are LF, CRLF or a lone CR; a line with no bytes at all is no
// record; a UTF-8 byte order mark at the start is dropped. Fields come as the bytes of
// the file, whatever their encoding.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/unique_fd.h"

namespace qv::convert::richdoc {

class CsvReader {
 public:
  static base::Result<CsvReader> open(const std::filesystem::path& path, char delimiter);
  // Records of `text`, which must outlive the reader; no byte order mark is looked for.
  static CsvReader over(std::string_view text, char delimiter);

  // The next record into `fields` (resized to its field count); false at the end.
  base::Result<bool> next(std::vector<std::string>& fields);

 private:
  CsvReader(platform::UniqueFd fd, char delimiter) : fd_(std::move(fd)), delimiter_(delimiter) {}
  const char* bytes() const { return in_memory_ ? memory_.data() : buffer_.data(); }
  // The next byte, or -1 at the end of the input.
  base::Result<int> get();
  base::Result<int> peek();

  platform::UniqueFd fd_;
  char delimiter_;
  std::vector<char> buffer_;
  std::string_view memory_;
  bool in_memory_ = false;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool started_ = false;
};

// Whole records of `text` from `begin`, as CsvReader reads them: the run ends just after
// the first record end at or past `begin + min_bytes`, or at the end of the text. Cut
// there, the text reads as the same records.
struct CsvRecordRun {
  std::size_t end = 0;
  std::uint64_t records = 0;
};
CsvRecordRun csv_record_run(std::string_view text, std::size_t begin, std::size_t min_bytes, char delimiter);

// The bytes at the start of `text` that CsvReader drops as a byte order mark.
std::size_t csv_bom_length(std::string_view text);

}  // namespace qv::convert::richdoc

// A streaming reader of comma- or tab-separated text: the double quote quotes, a doubled
// quote inside quotes stands for one, records may differ in length and fields are not
// trimmed. Line ends are LF, CRLF or a lone CR; a line with no bytes at all is no
// record; a UTF-8 byte order mark at the start is dropped. Fields come as the bytes of
// the file, whatever their encoding.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/unique_fd.h"

namespace qv::convert::richdoc {

class CsvReader {
 public:
  static base::Result<CsvReader> open(const std::filesystem::path& path, char delimiter);

  // The next record into `fields` (resized to its field count); false at the end.
  base::Result<bool> next(std::vector<std::string>& fields);

 private:
  CsvReader(platform::UniqueFd fd, char delimiter) : fd_(std::move(fd)), delimiter_(delimiter) {}
  // The next byte, or -1 at the end of the input.
  base::Result<int> get();
  base::Result<int> peek();

  platform::UniqueFd fd_;
  char delimiter_;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool started_ = false;
};

}  // namespace qv::convert::richdoc

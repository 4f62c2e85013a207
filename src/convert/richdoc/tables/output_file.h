// The staging file written through a buffer: opened on the existing file (truncated,
// never through a link), filled in pieces, flushed at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/unique_fd.h"

namespace qv::convert::richdoc {

class OutputFile {
 public:
  static constexpr std::size_t kBufferBytes = 8'192;

  static base::Result<OutputFile> open(const std::filesystem::path& path);

  base::Result<void> write(std::string_view bytes);
  base::Result<void> write(char byte);
  // Writes what is buffered and closes the file.
  base::Result<void> finish();

 private:
  explicit OutputFile(platform::UniqueFd fd) : fd_(std::move(fd)) { buffer_.reserve(kBufferBytes); }
  base::Result<void> drain();

  platform::UniqueFd fd_;
  std::string buffer_;
};

}  // namespace qv::convert::richdoc

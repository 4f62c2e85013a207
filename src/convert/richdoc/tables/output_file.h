// The staging file written through a buffer: opened on the existing file (truncated,
// never through a link), filled in pieces, flushed at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/unique_fd.h"

namespace qv::convert::richdoc {

class OutputFile {
 public:
  static constexpr std::size_t kBufferBytes = 8'192;

  // `readable` also opens it for reading back what was written (read_at).
  static base::Result<OutputFile> open(const std::filesystem::path& path, bool readable = false);

  base::Result<void> write(std::string_view bytes);
  base::Result<void> write(char byte);
  // Bytes written so far, the buffered ones included.
  std::uint64_t size() const { return flushed_ + buffer_.size(); }
  // Rewriting in place: what is buffered goes out first; neither call moves size().
  base::Result<void> read_at(std::uint64_t offset, std::span<char> out);
  base::Result<void> write_at(std::uint64_t offset, std::string_view bytes);
  // Empties the file, so a refused conversion leaves nothing of its rows.
  base::Result<void> discard();
  // Writes what is buffered and closes the file.
  base::Result<void> finish();

 private:
  explicit OutputFile(platform::UniqueFd fd) : fd_(std::move(fd)) { buffer_.reserve(kBufferBytes); }
  base::Result<void> drain();

  platform::UniqueFd fd_;
  std::string buffer_;
  std::uint64_t flushed_ = 0;
};

}  // namespace qv::convert::richdoc

/*
 * Collects small writes in an 8,192-byte buffer and passes them to a file descriptor, while
 * offset-based reads and rewrites go around the buffer. Sequential output runs from write through
 * drain to the descriptor, and flushed_ plus the buffer length gives the logical size. Positioned
 * calls, and finish before it closes, drain first, so the file holds what was written before they
 * act.
 */
#include "convert/richdoc/tables/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "platform/long_path.h"

namespace qv::convert::richdoc {

base::Result<OutputFile> OutputFile::open(const std::filesystem::path& path, bool readable) {
  const int access = readable ? O_RDWR : O_WRONLY;
  // Without O_CREAT, a missing file is an error rather than a new file.
  platform::UniqueFd fd(::open(platform::to_long_path(path).c_str(), access | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return base::fail(platform::error_text(errno));
  return OutputFile(std::move(fd));
}

base::Result<void> OutputFile::drain() {
  if (buffer_.empty()) return base::ok();
  const platform::SysStatus written = platform::write_fd(fd_, buffer_);
  flushed_ += buffer_.size();
  buffer_.clear();
  if (!written) return base::fail(written.message());
  return base::ok();
}

base::Result<void> OutputFile::write(std::string_view bytes) {
  // With 8,000 bytes buffered, a 300-byte write drains the 8,000 and buffers the 300; a 9,000-byte
  // write goes directly to the descriptor after the drain, which keeps the order.
  if (buffer_.size() + bytes.size() > kBufferBytes) {
    if (auto drained = drain(); !drained) return drained;
    if (bytes.size() >= kBufferBytes) {
      const platform::SysStatus written = platform::write_fd(fd_, bytes);
      if (!written) return base::fail(written.message());
      flushed_ += bytes.size();
      return base::ok();
    }
  }
  buffer_ += bytes;
  return base::ok();
}

base::Result<void> OutputFile::write(char byte) { return write(std::string_view(&byte, 1)); }

base::Result<void> OutputFile::read_at(std::uint64_t offset, std::span<char> out) {
  if (auto drained = drain(); !drained) return drained;
  std::size_t done = 0;
  while (done < out.size()) {
    // pread leaves the descriptor's own offset alone, so later sequential writes continue where
    // they stopped. Short reads are resumed at offset + done.
    const ssize_t got = ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return base::fail(platform::error_text(errno));
    if (got == 0) return base::fail("the output file is shorter than what was written to it");
    done += static_cast<std::size_t>(got);
  }
  return base::ok();
}

base::Result<void> OutputFile::write_at(std::uint64_t offset, std::string_view bytes) {
  if (auto drained = drain(); !drained) return drained;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return base::fail(platform::error_text(errno));
    done += static_cast<std::size_t>(put);
  }
  flushed_ = std::max(flushed_, offset + bytes.size());
  return base::ok();
}

base::Result<void> OutputFile::discard() {
  buffer_.clear();
  flushed_ = 0;
  // Truncating doesn't move the descriptor's offset; without the seek, the next write would leave
  // a gap of zeros at the front.
  if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) {
    return base::fail(platform::error_text(errno));
  }
  return base::ok();
}

base::Result<void> OutputFile::finish() {
  if (auto drained = drain(); !drained) return drained;
  // Some file systems report a failed write only at close, so its status is part of the result.
  const platform::SysStatus closed = fd_.close();
  if (!closed) return base::fail(closed.message());
  return base::ok();
}

}  // namespace qv::convert::richdoc

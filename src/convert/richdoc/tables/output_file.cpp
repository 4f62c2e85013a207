#include "convert/richdoc/tables/output_file.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/long_path.h"

namespace qv::convert::richdoc {

base::Result<OutputFile> OutputFile::open(const std::filesystem::path& path) {
  platform::UniqueFd fd(::open(platform::to_long_path(path).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return base::fail(platform::error_text(errno));
  return OutputFile(std::move(fd));
}

base::Result<void> OutputFile::drain() {
  if (buffer_.empty()) return base::ok();
  const platform::SysStatus written = platform::write_fd(fd_, buffer_);
  buffer_.clear();
  if (!written) return base::fail(written.message());
  return base::ok();
}

base::Result<void> OutputFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferBytes) {
    if (auto drained = drain(); !drained) return drained;
    if (bytes.size() >= kBufferBytes) {
      const platform::SysStatus written = platform::write_fd(fd_, bytes);
      if (!written) return base::fail(written.message());
      return base::ok();
    }
  }
  buffer_ += bytes;
  return base::ok();
}

base::Result<void> OutputFile::write(char byte) { return write(std::string_view(&byte, 1)); }

base::Result<void> OutputFile::finish() {
  if (auto drained = drain(); !drained) return drained;
  const platform::SysStatus closed = fd_.close();
  if (!closed) return base::fail(closed.message());
  return base::ok();
}

}  // namespace qv::convert::richdoc

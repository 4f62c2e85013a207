// A delimited source read a window at a time, for the routes that cut it into runs of
// whole records.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/long_path.h"
#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace qv::convert::richdoc {

// The source a window at a time: runs are cut from what has been read and leave the
// window as they go, so memory follows the runs in flight rather than the file.
class CsvWindow {
 public:
  static base::Result<CsvWindow> open(const std::filesystem::path& path, std::size_t read_bytes) {
    platform::UniqueFd fd(::open(platform::to_long_path(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return base::fail(platform::error_text(errno));
    return CsvWindow(std::move(fd), std::max<std::size_t>(read_bytes, 1));
  }

  std::string_view text() const { return std::string_view(bytes_).substr(begin_); }
  // The window holds the rest of the file.
  bool complete() const { return ended_; }
  void consume(std::size_t n) { begin_ += n; }

  // Reads one more piece unless the file has ended; the piece grows with what is held, so
  // a record longer than many pieces is not scanned again once for each.
  base::Result<void> read_more() {
    bytes_.erase(0, begin_);
    begin_ = 0;
    const std::size_t held = bytes_.size();
    const std::size_t want = std::max(read_bytes_, held);
    bytes_.resize(held + want);
    for (;;) {
      const ssize_t got = ::read(fd_.get(), bytes_.data() + held, want);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return base::fail(platform::error_text(errno));
      bytes_.resize(held + static_cast<std::size_t>(got));
      if (got == 0) ended_ = true;
      return base::ok();
    }
  }

 private:
  CsvWindow(platform::UniqueFd fd, std::size_t read_bytes) : fd_(std::move(fd)), read_bytes_(read_bytes) {}

  platform::UniqueFd fd_;
  std::size_t read_bytes_;
  std::string bytes_;
  std::size_t begin_ = 0;
  bool ended_ = false;
};

}  // namespace qv::convert::richdoc

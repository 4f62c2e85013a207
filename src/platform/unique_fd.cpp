#include "platform/unique_fd.h"

#include <unistd.h>

namespace qv::platform {

SysStatus UniqueFd::close() {
  if (fd_ < 0) return {};
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return SysStatus::last_error();
  return {};
}

void UniqueFd::reset() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace qv::platform

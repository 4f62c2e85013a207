/*
 * Reads small files up to a byte limit and replaces them by way of a temporary file. A write first
 * probes the target, then creates, fills, syncs and closes the temporary file, and renames it
 * last, so the target's name leads to complete contents. One status runs through these steps: the
 * first failure skips the later ones and is the error returned.
 */
#include "app/state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "platform/files.h"
#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace qv::app {
namespace {

// Together with the process id this gives each call in the process its own temporary name.
std::atomic<unsigned> g_temp_counter{0};

platform::SysStatus write_all(int fd, std::string_view bytes) {
  // A write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers the
  // other 6.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return platform::SysStatus::last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Refuses what an in-place write would refuse: a file the user made read-only stays so.
platform::SysStatus check_writable(const std::filesystem::path& path) {
  // Opened without O_CREAT or O_TRUNC, so the probe neither makes nor empties the file. A missing
  // file passes; a symbolic link at the path is refused.
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.valid() || errno == ENOENT) return {};
  return platform::SysStatus::last_error();
}

// For "stats.json", process 812 and counter 3 the name is ".stats.json.812.3.tmp". It stays in the
// same folder because a rename cannot cross file systems.
std::filesystem::path temp_path_beside(const std::filesystem::path& path) {
  return path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                               std::to_string(g_temp_counter.fetch_add(1)) + ".tmp");
}

}  // namespace

std::optional<std::string> read_state_file(const std::filesystem::path& path, std::size_t limit) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[8192];
  while (text.size() < limit) {
    // With a limit of 10000 the first read asks for 8192 bytes and, if it is filled, the next for
    // 1808.
    const std::size_t want = std::min(sizeof buffer, limit - text.size());
    const ssize_t got = ::read(fd.get(), buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

base::Result<void> write_state_file(const std::filesystem::path& path, std::string_view bytes) {
  if (platform::SysStatus s = check_writable(path); !s) return base::fail(s.message());
  const std::filesystem::path temp = temp_path_beside(path);
  platform::CreatedFile created = platform::create_new_file(temp);
  if (!created.status) return base::fail(created.status.message());
  platform::SysStatus status = write_all(created.fd.get(), bytes);
  if (status) status = platform::sync_file(created.fd);
  // Closes on every path past creation, but its error counts only if the earlier steps succeeded.
  if (platform::SysStatus closed = created.fd.close(); status) status = closed;
  if (status) status = platform::move_replace(temp, path);
  if (!status) {
    (void)platform::remove_file(temp);
    return base::fail(status.message());
  }
  return base::ok();
}

}  // namespace qv::app

#include "platform/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace qv::platform {
namespace {

// The same file is never written through a link, so a planted link cannot redirect it.
constexpr int kWriteExisting = O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;

SysStatus write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return SysStatus::last_error();
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

SysStatus close_checked(UniqueFd& fd, SysStatus earlier) {
  SysStatus closed = fd.close();
  return earlier.ok() ? closed : earlier;
}

// Copies what is left of `in` to `out` at their positions, through user memory.
SysStatus copy_through_buffer(int in, int out) {
  std::array<std::uint8_t, 1 << 16> buffer{};
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return SysStatus::last_error();
    }
    if (got == 0) return {};
    if (SysStatus s = write_all(out, buffer.data(), static_cast<std::size_t>(got)); !s) return s;
  }
}

// Lets the kernel copy (a shared extent where the file system can) instead of passing
// the bytes through user memory. Stops early, leaving the rest to a plain copy, where
// the kernel cannot: across file systems, on old kernels, and for files that report
// no data to it (pseudo-files answer 0 at once).
SysStatus copy_in_kernel(int in, int out) {
  constexpr std::size_t kStep = std::size_t{1} << 30;
  for (;;) {
    const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, kStep, 0);
    if (copied > 0) continue;
    if (copied == 0) return {};
    switch (errno) {
      case EINTR:
        continue;
      case EXDEV:
      case ENOSYS:
      case EINVAL:
      case EOPNOTSUPP:
      case EPERM:
      case EBADF:
        return {};
      default:
        return SysStatus::last_error();
    }
  }
}

}  // namespace

CreatedFile create_new_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return {UniqueFd(), SysStatus::last_error()};
  return {UniqueFd(fd), SysStatus()};
}

SysStatus sync_file(const UniqueFd& fd) {
  if (::fsync(fd.get()) != 0) return SysStatus::last_error();
  return {};
}

SysStatus write_fd(const UniqueFd& fd, std::string_view bytes) {
  return write_all(fd.get(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

SysStatus sync_existing_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return SysStatus::last_error();
  return close_checked(fd, sync_file(fd));
}

SysStatus write_existing_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  UniqueFd fd(::open(path.c_str(), kWriteExisting));
  if (!fd.valid()) return SysStatus::last_error();
  return close_checked(fd, write_all(fd.get(), bytes.data(), bytes.size()));
}

SysStatus write_existing_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_existing_file(
      path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

SysStatus copy_into_existing_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return SysStatus::last_error();
  UniqueFd out(::open(to.c_str(), kWriteExisting));
  if (!out.valid()) return SysStatus::last_error();
  if (SysStatus s = copy_in_kernel(in.get(), out.get()); !s) return s;
  if (SysStatus s = copy_through_buffer(in.get(), out.get()); !s) return s;
  return close_checked(out, SysStatus());
}

SysStatus move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  const int err = errno;
  if (err != EINVAL && err != ENOSYS) return SysStatus::from_errno(err);
  // No atomic no-replace rename here: link() refuses an existing name just as well.
  if (::link(from.c_str(), to.c_str()) != 0) return SysStatus::last_error();
  // Once linked the file is in place; should the unlink fail, the staging name stays a
  // second link that the start-up clean-up removes later.
  (void)::unlink(from.c_str());
  return {};
}

SysStatus move_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return SysStatus::last_error();
  return {};
}

SysStatus remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return SysStatus::last_error();
  return {};
}

base::Result<std::timespec> file_modified_time(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return base::fail(error_text(errno));
  return st.st_mtim;
}

base::Result<std::uint64_t> file_size(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return base::fail(error_text(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

bool path_entry_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

bool on_kernel_file_system(const std::filesystem::path& path) {
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  static constexpr std::array<unsigned long, 9> kKernel = {
      PROC_SUPER_MAGIC, SYSFS_MAGIC,      DEBUGFS_MAGIC,    TRACEFS_MAGIC, SECURITYFS_MAGIC,
      CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC, EFIVARFS_MAGIC};
  const auto type = static_cast<unsigned long>(fs.f_type);
  return std::find(kKernel.begin(), kKernel.end(), type) != kKernel.end();
}

}  // namespace

EntryKind entry_kind(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return EntryKind::missing;
  if (S_ISDIR(st.st_mode)) return EntryKind::folder;
  if (S_ISFIFO(st.st_mode)) return EntryKind::pipe;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return EntryKind::device;
  if (S_ISSOCK(st.st_mode)) return EntryKind::socket;
  if (!S_ISREG(st.st_mode)) return EntryKind::other;
  return on_kernel_file_system(path) ? EntryKind::system_file : EntryKind::regular;
}

SysStatus check_readable(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return SysStatus::last_error();
  return {};
}

}  // namespace qv::platform

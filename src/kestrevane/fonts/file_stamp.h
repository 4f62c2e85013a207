// A file's size and modification time, which stand for its contents between processes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kestrevane::fonts {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

inline FileStamp stamp_of(const struct stat& info) {
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// Which file, and which of its writes: a file written again, even to the same size and
// modification time, gets a new change time, which programs cannot choose.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  FileStamp stamp;
  std::int64_t ctime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity identity_of(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), stamp_of(info),
                      static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

// None when the path does not lead to a regular file.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

}  // namespace kestrevane::fonts

// Directory walking for the clean-up: names as bytes, and metadata of the entry itself.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace qv::convert::cleanup {

class DirReader {
 public:
  explicit DirReader(const std::filesystem::path& folder) : dir_(::opendir(folder.c_str())) {}
  bool ok() const { return dir_ != nullptr; }
  // The next name other than "." and ".."; nothing at the end or on a read error.
  std::optional<std::string_view> next() {
    while (dirent* entry = ::readdir(dir_.get())) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") return name;
    }
    return std::nullopt;
  }

 private:
  struct Close {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  std::unique_ptr<DIR, Close> dir_;
};

inline std::optional<struct stat> entry_stat(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

}  // namespace qv::convert::cleanup

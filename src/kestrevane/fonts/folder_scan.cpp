#include "kestrevane/fonts/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;

enum class Kind { Other, File, Folder };

// What the entry leads to once links are followed; Other when it was reached before.
Kind first_visit(const struct stat& info, ScanVisited& visited) {
  const Kind kind = S_ISDIR(info.st_mode) ? Kind::Folder : S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
  if (kind == Kind::Other) return kind;
  const bool fresh = visited.emplace(static_cast<std::uint64_t>(info.st_dev),
                                     static_cast<std::uint64_t>(info.st_ino)).second;
  return fresh ? kind : Kind::Other;
}

struct CloseFolder {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

struct OpenFolder {
  std::unique_ptr<DIR, CloseFolder> dir;
  fs::path path;
};

// Null when `fd` is not an open folder; the stream owns the descriptor from here on.
std::unique_ptr<DIR, CloseFolder> folder_stream(int fd) {
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return std::unique_ptr<DIR, CloseFolder>(dir);
}

// A regular file under another name is never a font file: it needs no stat. Entries of
// unknown type, links and folders are looked at.
bool worth_a_look(const dirent& entry) {
  const std::string_view name(entry.d_name);
  if (name == "." || name == "..") return false;
  switch (entry.d_type) {
    case DT_REG:
      return has_font_extension(name);
    case DT_DIR:
    case DT_LNK:
    case DT_UNKNOWN:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool has_font_extension(std::string_view file_name) {
  static constexpr std::array<std::string_view, 8> kExtensions = {
      ".ttf", ".ttc", ".otf", ".otc", ".TTF", ".TTC", ".OTF", ".OTC"};
  // A leading dot alone names a hidden file, not an extension.
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = file_name.substr(dot);
  for (const std::string_view wanted : kExtensions) {
    if (extension == wanted) return true;
  }
  return false;
}

// Entries are looked at relative to their folder's descriptor: a path walk of one name,
// where the whole path cost most of a conversion's font discovery.
void scan_font_folder(const fs::path& folder, ScanVisited& visited,
                      const std::function<void(const fs::path&, FileStamp)>& on_font_file) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || first_visit(info, visited) != Kind::Folder) return;
  std::vector<OpenFolder> stack;
  auto root = folder_stream(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return;
  stack.push_back(OpenFolder{std::move(root), folder});
  while (!stack.empty()) {
    // An unreadable rest of a folder ends it, as its end does.
    const dirent* entry = ::readdir(stack.back().dir.get());
    if (entry == nullptr) {
      stack.pop_back();
      continue;
    }
    if (!worth_a_look(*entry)) continue;
    const int at = ::dirfd(stack.back().dir.get());
    if (::fstatat(at, entry->d_name, &info, 0) != 0) continue;
    switch (first_visit(info, visited)) {
      case Kind::Folder: {
        fs::path path = stack.back().path / entry->d_name;
        if (auto inner = folder_stream(::openat(at, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
          stack.push_back(OpenFolder{std::move(inner), std::move(path)});
        }
        break;
      }
      case Kind::File:
        if (has_font_extension(entry->d_name)) on_font_file(stack.back().path / entry->d_name, stamp_of(info));
        break;
      case Kind::Other:
        break;
    }
  }
}

}  // namespace kestrevane::fonts

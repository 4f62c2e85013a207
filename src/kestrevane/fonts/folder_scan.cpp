#include "kestrevane/fonts/folder_scan.h"

#include <sys/stat.h>

#include <array>
#include <string>
#include <system_error>
#include <vector>

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;

enum class Kind { Other, File, Folder };

// What the path leads to once links are followed; Other when it was reached before.
Kind first_visit(const fs::path& path, ScanVisited& visited) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Kind::Other;
  const Kind kind = S_ISDIR(info.st_mode) ? Kind::Folder : S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
  if (kind == Kind::Other) return kind;
  const bool fresh = visited.emplace(static_cast<std::uint64_t>(info.st_dev),
                                     static_cast<std::uint64_t>(info.st_ino)).second;
  return fresh ? kind : Kind::Other;
}

}  // namespace

bool has_font_extension(const fs::path& path) {
  static constexpr std::array<std::string_view, 8> kExtensions = {
      ".ttf", ".ttc", ".otf", ".otc", ".TTF", ".TTC", ".OTF", ".OTC"};
  const std::string extension = path.extension().string();
  for (const std::string_view wanted : kExtensions) {
    if (extension == wanted) return true;
  }
  return false;
}

void scan_font_folder(const fs::path& folder, ScanVisited& visited,
                      const std::function<void(const fs::path&)>& on_font_file) {
  if (first_visit(folder, visited) != Kind::Folder) return;
  std::vector<fs::directory_iterator> stack;
  std::error_code error;
  stack.emplace_back(folder, error);
  if (error) return;
  while (!stack.empty()) {
    fs::directory_iterator& current = stack.back();
    if (current == fs::directory_iterator()) {
      stack.pop_back();
      continue;
    }
    const fs::path path = current->path();
    current.increment(error);
    if (error) current = fs::directory_iterator();  // an unreadable rest of the folder
    switch (first_visit(path, visited)) {
      case Kind::Folder: {
        fs::directory_iterator inner(path, error);
        if (!error) stack.push_back(std::move(inner));
        break;
      }
      case Kind::File:
        if (has_font_extension(path)) on_font_file(path);
        break;
      case Kind::Other:
        break;
    }
  }
}

}  // namespace kestrevane::fonts

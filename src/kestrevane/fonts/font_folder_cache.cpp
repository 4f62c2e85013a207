#include "kestrevane/fonts/font_folder_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "kestrevane/fonts/face_info_cache.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "qv-font-folders 1";
// A list longer than this is not a font folder list: the file is not trusted.
constexpr std::size_t kMaxLines = 100'000;

// What a path is now: whether it exists, and when and how it last changed.
std::string stamp_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "0 0 0 0";
  const std::int64_t mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return "1 " + std::to_string(mtime_ns) + " " + std::to_string(info.st_size) + " " + std::to_string(info.st_ino);
}

bool one_line(std::string_view text) { return text.find('\n') == std::string_view::npos; }

// The stamp fields take four words: present, time, size and inode.
std::optional<std::pair<std::string, fs::path>> split_watch(std::string_view rest) {
  std::size_t at = 0;
  for (int word = 0; word < 4; ++word) {
    at = rest.find(' ', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  return std::pair{std::string(rest.substr(0, at - 1)), fs::path(rest.substr(at))};
}

// The kept folders, when the file is whole, was written for `setting` and nothing it
// watches has changed.
std::optional<std::vector<fs::path>> read_kept(const fs::path& file, const std::string& setting) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return std::nullopt;
  if (!std::getline(in, line) || line != "setting " + setting) return std::nullopt;
  std::vector<fs::path> folders;
  for (std::size_t lines = 0; std::getline(in, line) && lines < kMaxLines; ++lines) {
    const std::string_view text(line);
    if (text == "end") return folders;
    if (text.starts_with("folder ")) {
      folders.emplace_back(text.substr(7));
    } else if (text.starts_with("watch ")) {
      const auto watch = split_watch(text.substr(6));
      if (!watch || stamp_of(watch->second) != watch->first) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;  // cut short
}

std::optional<std::string> written(const FontFolderAnswer& answer, const std::string& setting) {
  if (!one_line(setting)) return std::nullopt;
  std::ostringstream out;
  out << kHeader << "\nsetting " << setting << "\n";
  const std::set<fs::path> watched(answer.watched.begin(), answer.watched.end());
  for (const fs::path& path : watched) {
    if (!one_line(path.native())) return std::nullopt;
    out << "watch " << stamp_of(path) << " " << path.native() << "\n";
  }
  for (const fs::path& folder : answer.folders) {
    if (!one_line(folder.native())) return std::nullopt;
    out << "folder " << folder.native() << "\n";
  }
  out << "end\n";
  return out.str();
}

// Replaces the file at once, under a name of this process's own while it is written.
void keep(const fs::path& file, const std::string& text) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return;
  static std::atomic<std::uint64_t> saves{0};
  std::string suffix(1, '.');
  suffix.append(std::to_string(::getpid())).append(1, '.').append(std::to_string(saves++)).append(".tmp");
  fs::path temp = file;
  temp += suffix;
  {
    std::ofstream out(temp, std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      fs::remove(temp, error);
      return;
    }
  }
  fs::rename(temp, file, error);
  if (error) fs::remove(temp, error);
}

}  // namespace

std::vector<fs::path> cached_font_folders(const fs::path& file, const std::string& setting,
                                          const std::function<FontFolderAnswer()>& ask) {
  if (!file.empty()) {
    if (auto kept = read_kept(file, setting)) return std::move(*kept);
  }
  FontFolderAnswer answer = ask();
  // No folders means fontconfig failed this time; the next process asks again.
  if (!file.empty() && !answer.folders.empty()) {
    if (const auto text = written(answer, setting)) keep(file, *text);
  }
  return std::move(answer.folders);
}

std::string fontconfig_setting() {
  std::string setting;
  for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
                           "XDG_DATA_HOME"}) {
    const char* value = std::getenv(name);
    setting.append(name).append(1, '=').append(value ? value : "").append(1, '\t');
  }
  return setting;
}

fs::path font_folder_cache_file() {
  const fs::path faces = face_info_cache_file();
  return faces.empty() ? fs::path() : faces.parent_path() / "font-folders.txt";
}

}  // namespace kestrevane::fonts

// The machine's font folders as fontconfig last named them, kept on disk between
// processes: reading fontconfig's configuration (some fifty files) costs a conversion
// child more than the rest of its font discovery. The list holds while the environment
// that steers fontconfig is the same and every file and folder whose change could change
// the list (each configuration file, the folders holding them, the user's configuration
// places) keeps its stamp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrevane::fonts {

struct FontFolderAnswer {
  std::vector<std::filesystem::path> folders;
  // Files and folders whose creation, removal or change could change `folders`.
  std::vector<std::filesystem::path> watched;
};

// The folders kept in `file` while they hold for `setting`; otherwise `ask()`'s, which are
// kept for the next process. With an empty `file` nothing is kept.
std::vector<std::filesystem::path> cached_font_folders(const std::filesystem::path& file, const std::string& setting,
                                                       const std::function<FontFolderAnswer()>& ask);

// The environment fontconfig reads its configuration and folders by.
std::string fontconfig_setting();

// Beside the face cache.
std::filesystem::path font_folder_cache_file();

}  // namespace kestrevane::fonts

// The walk over a font folder: which files are font files and in which order they come.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <utility>

#include "kestrevane/fonts/file_stamp.h"

namespace kestrevane::fonts {

// Files and folders already reached in one scan, by device and inode, so that links
// can neither loop nor bring a file twice.
using ScanVisited = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// "ttf", "ttc", "otf", "otc", all lower-case or all upper-case; nothing else.
bool has_font_extension(std::string_view file_name);

// Every font file under `folder` and its sub-folders, depth first in the order the file
// system lists entries, links followed, each with the stamp it had when it was reached.
// Whatever cannot be read is passed over.
void scan_font_folder(const std::filesystem::path& folder, ScanVisited& visited,
                      const std::function<void(const std::filesystem::path&, FileStamp)>& on_font_file);

}  // namespace kestrevane::fonts

// The machine's own font folders: fontconfig's font directories, in its order.
#pragma once

#include <filesystem>
#include <vector>

namespace kestrevane::fonts {

// Empty when fontconfig cannot be initialised.
std::vector<std::filesystem::path> system_font_folders();

}  // namespace kestrevane::fonts

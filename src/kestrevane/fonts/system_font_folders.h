// The machine's own font folders: fontconfig's font directories, in its order.
#pragma once

#include <filesystem>
#include <vector>

namespace kestrevane::fonts {

// Empty when fontconfig cannot be initialised.
std::vector<std::filesystem::path> system_font_folders();

// What to watch for a change of the folder list: the configuration files fontconfig
// `read` and the folders holding them, and the places a user's own configuration could
// appear under `home` and `config_home` (XDG_CONFIG_HOME, or empty for home/.config).
std::vector<std::filesystem::path> font_config_places(const std::vector<std::filesystem::path>& read,
                                                      const std::filesystem::path& home,
                                                      const std::filesystem::path& config_home);

}  // namespace kestrevane::fonts

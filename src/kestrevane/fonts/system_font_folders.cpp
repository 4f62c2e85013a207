/*
 * Finds the font directories that fontconfig would search. system_font_folders hands
 * ask_fontconfig to a cache as the callback that produces a fresh answer. That callback loads a
 * configuration, reads its files and font directories as path lists, and has font_config_places
 * turn the files into the paths to watch. The folders and the watched paths go back together in
 * one answer.
 */
#include "kestrevane/fonts/system_font_folders.h"

#include <cstdlib>
#include <memory>

#include "kestrevane/fonts/font_folder_cache.h"
#include "kestrevane/fonts/fontconfig_library.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;

// The deleters carry the library pointer because fontconfig's functions are called through it, so
// it has to be at hand when the object is released.
struct ConfigFree {
  const FontconfigLibrary* lib;
  void operator()(FcConfig* config) const { lib->config_destroy(config); }
};
struct ListFree {
  const FontconfigLibrary* lib;
  void operator()(FcStrList* list) const { lib->str_list_done(list); }
};

// Takes ownership of `list`, and a null list gives no paths. Each string is copied into a path
// before the list is released on return.
std::vector<fs::path> listed(const FontconfigLibrary& lib, FcStrList* list) {
  std::vector<fs::path> paths;
  const std::unique_ptr<FcStrList, ListFree> owned(list, ListFree{&lib});
  if (!owned) return paths;
  while (const FcChar8* path = lib.str_list_next(owned.get())) paths.emplace_back(reinterpret_cast<const char*>(path));
  return paths;
}

// A relative value counts as unset, since it would name a different place in each working
// directory.
fs::path env_path(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? fs::path(value) : fs::path();
}

}  // namespace

// The user's own places are watched by name, not through the folders holding them: a
// home folder changes whenever any program adds a file to it, which would make every
// later conversion read fontconfig's configuration again.
std::vector<fs::path> font_config_places(const std::vector<fs::path>& read, const fs::path& home,
                                         const fs::path& config_home) {
  std::vector<fs::path> places;
  // Duplicates are kept: two files in /etc/fonts/conf.d add that folder twice.
  for (const fs::path& file : read) {
    places.push_back(file);
    places.push_back(file.parent_path());
  }
  fs::path config = config_home;
  if (config.empty() && !home.empty()) config = home / ".config";
  if (!config.empty()) {
    for (const char* name : {"fontconfig", "fontconfig/conf.d", "fontconfig/fonts.conf"}) places.push_back(config / name);
  }
  if (!home.empty()) {
    for (const char* name : {".fonts.conf", ".fonts.conf.d"}) places.push_back(home / name);
  }
  for (const fs::path& place : {env_path("FONTCONFIG_FILE"), env_path("FONTCONFIG_PATH")}) {
    if (!place.empty()) places.push_back(place);
  }
  return places;
}

namespace {

FontFolderAnswer ask_fontconfig() {
  const FontconfigLibrary* lib = fontconfig_library();
  if (lib == nullptr) return {};
  // A private configuration: fontconfig's process-wide one is left to others.
  const std::unique_ptr<FcConfig, ConfigFree> config(lib->init_load_config(), ConfigFree{lib});
  if (!config) return {};
  std::vector<fs::path> read = listed(*lib, lib->config_get_config_files(config.get()));
  return FontFolderAnswer{listed(*lib, lib->config_get_font_dirs(config.get())),
                          font_config_places(read, env_path("HOME"), env_path("XDG_CONFIG_HOME"))};
}

}  // namespace

std::vector<std::filesystem::path> system_font_folders() {
  return cached_font_folders(font_folder_cache_file(), fontconfig_setting(), ask_fontconfig);
}

}  // namespace kestrevane::fonts

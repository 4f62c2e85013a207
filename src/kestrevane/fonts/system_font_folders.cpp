#include "kestrevane/fonts/system_font_folders.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <memory>

#include "kestrevane/fonts/font_folder_cache.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;

struct ConfigFree {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct ListFree {
  void operator()(FcStrList* list) const { FcStrListDone(list); }
};

std::vector<fs::path> listed(FcStrList* list) {
  std::vector<fs::path> paths;
  const std::unique_ptr<FcStrList, ListFree> owned(list);
  if (!owned) return paths;
  while (const FcChar8* path = FcStrListNext(owned.get())) paths.emplace_back(reinterpret_cast<const char*>(path));
  return paths;
}

fs::path env_path(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? fs::path(value) : fs::path();
}

// Where a configuration file that fontconfig did not find this time could appear: beside
// the ones it read, and in the user's own configuration places.
std::vector<fs::path> config_places(const std::vector<fs::path>& read) {
  std::vector<fs::path> places;
  for (const fs::path& file : read) {
    places.push_back(file);
    places.push_back(file.parent_path());
  }
  const fs::path home = env_path("HOME");
  fs::path config = env_path("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home / ".config";
  for (const fs::path& place : {home, config, config.empty() ? fs::path() : config / "fontconfig",
                                env_path("FONTCONFIG_FILE"), env_path("FONTCONFIG_PATH")}) {
    if (!place.empty()) places.push_back(place);
  }
  return places;
}

FontFolderAnswer ask_fontconfig() {
  // A private configuration: fontconfig's process-wide one is left to others.
  const std::unique_ptr<FcConfig, ConfigFree> config(FcInitLoadConfig());
  if (!config) return {};
  return FontFolderAnswer{listed(FcConfigGetFontDirs(config.get())),
                          config_places(listed(FcConfigGetConfigFiles(config.get())))};
}

}  // namespace

std::vector<std::filesystem::path> system_font_folders() {
  return cached_font_folders(font_folder_cache_file(), fontconfig_setting(), ask_fontconfig);
}

}  // namespace kestrevane::fonts

#include "kestrevane/fonts/system_font_folders.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace kestrevane::fonts {
namespace {

struct ConfigFree {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct ListFree {
  void operator()(FcStrList* list) const { FcStrListDone(list); }
};

}  // namespace

std::vector<std::filesystem::path> system_font_folders() {
  // A private configuration: fontconfig's process-wide one is left to others.
  const std::unique_ptr<FcConfig, ConfigFree> config(FcInitLoadConfig());
  if (!config) return {};
  const std::unique_ptr<FcStrList, ListFree> dirs(FcConfigGetFontDirs(config.get()));
  std::vector<std::filesystem::path> folders;
  if (!dirs) return folders;
  while (const FcChar8* dir = FcStrListNext(dirs.get())) {
    folders.emplace_back(reinterpret_cast<const char*>(dir));
  }
  return folders;
}

}  // namespace kestrevane::fonts

#include "kestrevane/fonts/fontconfig_library.h"

#include <dlfcn.h>

#include <optional>

namespace kestrevane::fonts {
namespace {

template <typename Function>
bool bind(void* handle, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(::dlsym(handle, name));
  return slot != nullptr;
}

std::optional<FontconfigLibrary> load() {
  // Never unloaded: fontconfig keeps process-wide state once it has read a configuration.
  void* handle = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  FontconfigLibrary lib;
  const bool bound = bind(handle, "FcInitLoadConfig", lib.init_load_config) &&
                     bind(handle, "FcConfigDestroy", lib.config_destroy) &&
                     bind(handle, "FcConfigGetConfigFiles", lib.config_get_config_files) &&
                     bind(handle, "FcConfigGetFontDirs", lib.config_get_font_dirs) &&
                     bind(handle, "FcStrListNext", lib.str_list_next) &&
                     bind(handle, "FcStrListDone", lib.str_list_done);
  if (!bound) return std::nullopt;
  return lib;
}

}  // namespace

const FontconfigLibrary* fontconfig_library() {
  static const std::optional<FontconfigLibrary> loaded = load();
  return loaded ? &*loaded : nullptr;
}

}  // namespace kestrevane::fonts

/*
 * Opens the system's fontconfig at run time and hands out one process-wide table of its calls, or
 * null. A table with even one call unbound is dropped, so whoever gets a non-null pointer can use
 * every entry without testing it.
 */
#include "kestrevane/fonts/fontconfig_library.h"

#include <dlfcn.h>

#include <optional>

#include "base/library_symbols.h"

namespace kestrevane::fonts {
namespace {

using qv::base::bind_symbol;

std::optional<FontconfigLibrary> load() {
  // Never unloaded: fontconfig keeps process-wide state once it has read a configuration.
  void* handle = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  FontconfigLibrary lib;
  const bool bound = bind_symbol(handle, "FcInitLoadConfig", lib.init_load_config) &&
                     bind_symbol(handle, "FcConfigDestroy", lib.config_destroy) &&
                     bind_symbol(handle, "FcConfigGetConfigFiles", lib.config_get_config_files) &&
                     bind_symbol(handle, "FcConfigGetFontDirs", lib.config_get_font_dirs) &&
                     bind_symbol(handle, "FcStrListNext", lib.str_list_next) &&
                     bind_symbol(handle, "FcStrListDone", lib.str_list_done);
  if (!bound) return std::nullopt;
  return lib;
}

}  // namespace

const FontconfigLibrary* fontconfig_library() {
  // Runs load() once even when several threads arrive together; a failure is kept too, so later
  // calls don't try again.
  static const std::optional<FontconfigLibrary> loaded = load();
  return loaded ? &*loaded : nullptr;
}

}  // namespace kestrevane::fonts

#pragma once

#include <fontconfig/fontconfig.h>

namespace kestrevane::fonts {

// The few fontconfig calls the font folders need, bound when first asked for: a
// conversion whose folder list is kept never loads fontconfig and the five libraries it
// brings, which were a millisecond of every helper's start.
struct FontconfigLibrary {
  FcConfig* (*init_load_config)() = nullptr;
  void (*config_destroy)(FcConfig*) = nullptr;
  FcStrList* (*config_get_config_files)(FcConfig*) = nullptr;
  FcStrList* (*config_get_font_dirs)(FcConfig*) = nullptr;
  FcChar8* (*str_list_next)(FcStrList*) = nullptr;
  void (*str_list_done)(FcStrList*) = nullptr;
};

// Null when the library or one of its calls cannot be found.
const FontconfigLibrary* fontconfig_library();

}  // namespace kestrevane::fonts

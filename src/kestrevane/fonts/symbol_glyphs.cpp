/*
 * Folds U+F000 to U+F0FF onto bytes, then reports codes without glyphs.
 */
#include "kestrevane/fonts/symbol_glyphs.h"

namespace kestrevane::fonts {

bool symbol_code_without_glyph(char32_t code) {
  if (code >= 0xF000 && code <= 0xF0FF) code -= 0xF000;
  return (code >= 0x7F && code <= 0x9F) || code == 0xFF;
}

}  // namespace kestrevane::fonts

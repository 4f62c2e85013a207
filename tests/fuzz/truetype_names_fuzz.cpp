// Glyph names of any bytes taken as a TrueType program: read only inside them, at most one
// name of at most 255 bytes per glyph of a 16-bit count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "convert/pdf_word/truetype_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto names = qv::convert::pdf_word::post_glyph_names(std::span(data, size));
  if (names.size() > 0xFFFF) std::abort();
  for (const auto& name : names) {
    if (name.size() > 255) std::abort();
  }
  return 0;
}

// The Adobe Glyph List: the standard glyph names and the characters they stand for.
#pragma once

#include <array>
#include <string_view>

namespace qv::convert::pdf {

struct GlyphListEntry {
  std::string_view name;
  std::u32string_view text;
};

// Sorted by name, byte by byte.
extern const std::array<GlyphListEntry, 4281> kGlyphList;

}  // namespace qv::convert::pdf

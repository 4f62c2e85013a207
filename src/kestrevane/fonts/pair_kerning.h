// Pair kerning of a face as the engine's shaper applies it to the faces the conversion
// hands it: the legacy kern table when the face has a horizontal one (the GPOS kern
// feature is renamed away on the way in), else the pair lookups of the GPOS kern feature
// for Latin text. Device tables and variations are left out; the fonts are unhinted.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kestrevane/fonts/opentype.h"

namespace kestrevane::fonts {

class PairKerning {
 public:
  // Empty (adjusting nothing) when the face has no readable kerning.
  static PairKerning open(Bytes file, std::uint32_t face_index, bool legacy_table);

  // The advance the glyph run gains or loses by kerning, in font units.
  std::int64_t run_adjustment(std::span<const std::uint16_t> glyphs) const;

 private:
  struct Lookup {
    std::vector<Bytes> subtables;  // PairPos subtables, formats 1 and 2
  };
  std::vector<Bytes> legacy_;  // format-0 pair arrays: count, then (left, right, value)
  std::vector<Lookup> lookups_;  // in the order the shaper applies them
};

}  // namespace kestrevane::fonts

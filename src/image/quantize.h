// Palette quantiser for GIF: at most 256 entries, one of them transparent when any
// pixel is more than half transparent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/picture.h"

namespace qv::image {

struct PaletteImage {
  std::vector<std::array<std::uint8_t, 3>> palette;  // 1..256 entries
  std::optional<std::uint8_t> transparent;           // index of the transparent entry
  std::vector<std::uint8_t> indices;                 // one per pixel, rows top-down
};

// Exact when the picture has few enough colours; otherwise median cut on a 5-bit
// histogram, each pixel mapped to its nearest entry. Deterministic.
PaletteImage quantize(PictureView picture);

}  // namespace qv::image

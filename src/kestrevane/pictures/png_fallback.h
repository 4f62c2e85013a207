// Pictures the engine's own PNG loader refuses would fail the whole compilation: they are
// repaired with a lenient decoder, or replaced by a black placeholder, with one warning.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/image.h"

namespace kestrevane::pictures {

struct PictureRecord {
  std::vector<std::uint8_t> bytes;  // a complete PNG file
  model::ImageFormat format = model::ImageFormat::Png;
};

// Never fails; appends at most one warning.
PictureRecord decode_png_with_fallback(std::span<const std::uint8_t> data, std::vector<ConversionWarning>& warnings);

// A 1 × 1 black RGB picture, encoded once per process.
const std::vector<std::uint8_t>& black_placeholder_png();

// What the lenient decoder recovers; none when the header cannot be read or the picture
// is larger than the picture limits allow.
std::optional<std::vector<std::uint8_t>> repair_png(std::span<const std::uint8_t> data);

}  // namespace kestrevane::pictures

// What a JPEG's markers say before any decoding: frame size, component count and the
// EXIF orientation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace qv::convert::compress {

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  int orientation = 1;  // EXIF 1..8; 1 when absent
};

// None when the bytes hold no readable frame header before the scan.
std::optional<JpegHeader> read_jpeg_header(std::span<const std::uint8_t> jpeg);

}  // namespace qv::convert::compress

// Pictures as a download or a copy that stopped half way leaves them: a JPEG photo and a
// striped TIFF (its directory first, as scanners write it) without their last part.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "image/encode.h"
#include "image/picture.h"

namespace qv::convert::testing {

// Detail everywhere, as in a photo: each row and column of blocks holds data.
inline image::Picture busy_picture(std::uint32_t width, std::uint32_t height) {
  image::Picture picture = image::blank_picture(width, height, image::Layout::Rgb);
  std::uint32_t seed = 12345;
  for (std::uint8_t& sample : picture.pixels) {
    seed = seed * 1103515245u + 12345u;
    sample = static_cast<std::uint8_t>(seed >> 24);
  }
  return picture;
}

inline std::string jpeg_photo() {
  const image::Bytes jpeg = image::encode_jpeg(busy_picture(320, 240), 90).value();
  return {jpeg.begin(), jpeg.end()};
}

// Uncompressed RGB in strips of ten rows, the directory right after the header.
inline std::string striped_tiff(std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t kRowsPerStrip = 10;
  const std::uint32_t strips = (height + kRowsPerStrip - 1) / kRowsPerStrip;
  const std::uint32_t strip_bytes = width * 3 * kRowsPerStrip;
  std::string out;
  const auto u16 = [&](std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  constexpr std::uint32_t kEntries = 10;
  const std::uint32_t bits_at = 8 + 2 + kEntries * 12 + 4;
  const std::uint32_t offsets_at = bits_at + 6;
  const std::uint32_t counts_at = offsets_at + 4 * strips;
  const std::uint32_t data_at = counts_at + 4 * strips;
  const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    u32(value);
  };
  out += "II*";
  out += '\0';
  u32(8);
  u16(kEntries);
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 3, bits_at);
  entry(259, 3, 1, 1);  // no compression
  entry(262, 3, 1, 2);  // RGB
  entry(273, 4, strips, offsets_at);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, kRowsPerStrip);
  entry(279, 4, strips, counts_at);
  entry(284, 3, 1, 1);
  u32(0);
  u16(8);
  u16(8);
  u16(8);
  const image::Picture picture = busy_picture(width, height);
  for (std::uint32_t s = 0; s < strips; ++s) u32(data_at + s * strip_bytes);
  for (std::uint32_t s = 0; s < strips; ++s) {
    const std::uint32_t rows = std::min(kRowsPerStrip, height - s * kRowsPerStrip);
    u32(rows * width * 3);
  }
  out.append(picture.pixels.begin(), picture.pixels.end());
  return out;
}

// The first `percent` of the bytes.
inline std::string cut_to(const std::string& bytes, std::size_t percent) { return bytes.substr(0, bytes.size() * percent / 100); }

}  // namespace qv::convert::testing

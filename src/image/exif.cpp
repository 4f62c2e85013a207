/*
 * Finds the orientation number in an Exif block and rearranges pixels to suit it. The reader takes
 * the byte order from the TIFF header, follows an offset to the first directory and walks its
 * entries; input it can't use gives 1, which the second function returns unchanged. That function
 * builds a new picture by working out, for each output pixel, which stored pixel belongs there.
 */
#include "image/exif.h"

#include <cstring>
#include <utility>

namespace qv::image {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

struct TiffReader {
  std::span<const std::uint8_t> data;
  bool big_endian = false;

  // Written as a subtraction because at + n could wrap for a huge offset. u16 and u32 check
  // nothing themselves, so this must pass first.
  bool has(std::size_t at, std::size_t n) const { return at <= data.size() && n <= data.size() - at; }
  std::uint32_t u16(std::size_t at) const {
    const unsigned a = data[at], b = data[at + 1];
    return big_endian ? (a << 8) | b : (b << 8) | a;
  }
  std::uint32_t u32(std::size_t at) const {
    return big_endian ? (u16(at) << 16) | u16(at + 2) : (u16(at + 2) << 16) | u16(at);
  }
};

}  // namespace

int exif_orientation(std::span<const std::uint8_t> app1) {
  static constexpr std::uint8_t kPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
  if (app1.size() < sizeof kPrefix || std::memcmp(app1.data(), kPrefix, sizeof kPrefix) != 0) return 1;
  TiffReader tiff{app1.subspan(sizeof kPrefix)};
  if (!tiff.has(0, 8)) return 1;
  if (tiff.data[0] == 'M' && tiff.data[1] == 'M') {
    tiff.big_endian = true;
  } else if (!(tiff.data[0] == 'I' && tiff.data[1] == 'I')) {
    return 1;
  }
  if (tiff.u16(2) != 42) return 1;
  const std::size_t ifd = tiff.u32(4);
  if (!tiff.has(ifd, 2)) return 1;
  const std::size_t count = tiff.u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + i * 12;
    if (!tiff.has(entry, 12)) return 1;
    if (tiff.u16(entry) != kOrientationTag) continue;
    if (tiff.u16(entry + 2) != kTypeShort || tiff.u32(entry + 4) < 1) return 1;
    // A SHORT fills the first two bytes of the four-byte value field in either byte order, so
    // reading it as u32 would be wrong for big-endian files.
    const std::uint32_t value = tiff.u16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

Picture apply_orientation(Picture picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  const std::size_t w = picture.width, h = picture.height;
  const bool swaps = orientation >= 5;
  const std::size_t out_w = swaps ? h : w;
  const std::size_t out_h = swaps ? w : h;
  const std::size_t n = static_cast<std::size_t>(channels(picture.layout));
  Picture out = blank_picture(static_cast<std::uint32_t>(out_w), static_cast<std::uint32_t>(out_h), picture.layout);
  for (std::size_t y = 0; y < out_h; ++y) {
    for (std::size_t x = 0; x < out_w; ++x) {
      // The source of output pixel (x, y). With orientation 6 and a stored 4 x 2 picture, the
      // output is 2 x 4 and its (0, 0) comes from stored (0, 1), the bottom left: a clockwise
      // quarter turn.
      std::size_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      std::memcpy(&out.pixels[(y * out_w + x) * n], &picture.pixels[(sy * w + sx) * n], n);
    }
  }
  return out;
}

}  // namespace qv::image

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/decode.h"
#include "image_test_util.h"

namespace qv::image {
namespace {

using Bytes = std::vector<std::uint8_t>;

void le16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le32(Bytes& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}

// An info header (40 bytes) followed by `extra` (masks, palette) and the pixel rows.
Bytes dib(std::int32_t w, std::int32_t h, int bpp, std::uint32_t compression, const Bytes& extra, const Bytes& rows,
          std::uint32_t colours = 0) {
  Bytes out;
  le32(out, 40);
  le32(out, static_cast<std::uint32_t>(w));
  le32(out, static_cast<std::uint32_t>(h));
  le16(out, 1);
  le16(out, static_cast<std::uint32_t>(bpp));
  le32(out, compression);
  le32(out, static_cast<std::uint32_t>(rows.size()));
  le32(out, 2835);
  le32(out, 2835);
  le32(out, colours);
  le32(out, 0);
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

Bytes bmp_file(const Bytes& dib_bytes, std::size_t pixel_offset_in_dib) {
  Bytes out = {'B', 'M'};
  le32(out, static_cast<std::uint32_t>(14 + dib_bytes.size()));
  le32(out, 0);
  le32(out, static_cast<std::uint32_t>(14 + pixel_offset_in_dib));
  out.insert(out.end(), dib_bytes.begin(), dib_bytes.end());
  return out;
}

// Palette entries are B, G, R, 0.
const Bytes kPalette = {0, 0, 255, 0, 255, 0, 0, 0};  // 0 = red, 1 = blue

std::string rgba_text(const Picture& p) {
  const Picture rgba = to_rgba(p);
  std::string out;
  for (std::size_t i = 0; i < rgba.pixels.size(); i += 4) {
    if (!out.empty()) out += ' ';
    out += std::to_string(rgba.pixels[i]) + "," + std::to_string(rgba.pixels[i + 1]) + "," +
           std::to_string(rgba.pixels[i + 2]) + "," + std::to_string(rgba.pixels[i + 3]);
  }
  return out;
}

TEST(BmpDecoder, StorageForms) {
  struct Case {
    const char* name;
    Bytes file;
    const char* pixels;  // top row first
  };
  const Case cases[] = {
      // 8-bit palette, stored top-down (negative height); rows padded to 4 bytes.
      {"8-bit top-down", bmp_file(dib(2, -2, 8, 0, kPalette, {0, 1, 0, 0, 1, 0, 0, 0}, 2), 48),
       "255,0,0,255 0,0,255,255 0,0,255,255 255,0,0,255"},
      // 1-bit, bottom-up: the first stored row is the bottom one.
      {"1-bit", bmp_file(dib(3, 2, 1, 0, kPalette, {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}, 2), 48),
       "255,0,0,255 0,0,255,255 255,0,0,255 0,0,255,255 255,0,0,255 0,0,255,255"},
      // RLE8: a run of three 1s on the bottom row, three literal pixels (padded to an
      // even count of bytes) above, then the end.
      {"RLE8", bmp_file(dib(3, 2, 8, 1, kPalette, {3, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 1}, 2), 48),
       "255,0,0,255 0,0,255,255 255,0,0,255 0,0,255,255 0,0,255,255 0,0,255,255"},
      // 16-bit 5-5-5: pure green, pure white.
      {"16-bit", bmp_file(dib(2, 1, 16, 0, {}, {0xE0, 0x03, 0xFF, 0x7F}), 40), "0,255,0,255 255,255,255,255"},
      // 32-bit with an alpha mask: half-transparent red.
      {"32-bit alpha",
       bmp_file(dib(1, 1, 32, 6, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF}, {0, 0, 0xFF, 0x80}),
                56),
       "255,0,0,128"},
  };
  for (const Case& c : cases) {
    auto decoded = decode_image(c.file, ImageFormat::Bmp);
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error();
    EXPECT_EQ(rgba_text(*decoded), c.pixels) << c.name;
  }
}

TEST(BmpDecoder, TruncatedAndUnsupported) {
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"rows missing", bmp_file(dib(4, 4, 24, 0, {}, {1, 2, 3}), 40)},
      {"bit depth", bmp_file(dib(1, 1, 7, 0, {}, {0, 0, 0, 0}), 40)},
      {"compression", bmp_file(dib(1, 1, 24, 4, {}, {0, 0, 0, 0}), 40)},
      {"zero width", bmp_file(dib(0, 1, 24, 0, {}, {}), 40)},
      {"not BMP", Bytes{'X', 'Y'}},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode_image(c.file, ImageFormat::Bmp).ok()) << c.name;
}

TEST(IcoDecoder, BitmapEntryWithAndMask) {
  // A 2 x 2, 24-bit entry: the XOR rows (bottom-up), then the AND mask whose set bit
  // makes the top-left pixel transparent.
  Bytes rows = {0, 0, 255, 0, 0, 255, 0, 0,    // bottom row: red red (+2 padding)
                255, 0, 0, 255, 0, 0, 0, 0,    // top row: blue blue
                0, 0, 0, 0,                    // AND bottom row
                0b10000000, 0, 0, 0};          // AND top row
  const Bytes entry = dib(2, 4, 24, 0, {}, rows);
  Bytes ico = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 24, 0};
  le32(ico, static_cast<std::uint32_t>(entry.size()));
  le32(ico, 22);
  ico.insert(ico.end(), entry.begin(), entry.end());
  auto size = read_image_size(ico, ImageFormat::Ico);
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(*size, (ImageSize{2, 2}));
  auto decoded = decode_image(ico, ImageFormat::Ico);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(rgba_text(*decoded), "0,0,255,0 0,0,255,255 255,0,0,255 255,0,0,255");
}

}  // namespace
}  // namespace qv::image

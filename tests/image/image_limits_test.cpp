/*
 * Files that consist of little more than a header declare chosen dimensions, and the size checks
 * must accept or refuse them with exact messages. The builders write the smallest header of each
 * format from the byte-order helpers. The tests feed these to the bare dimension check, to the
 * decoders and, through files on disk, to check_image_file. As no pixels follow, getting the limit
 * message means the check came before any attempt to read them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/check.h"
#include "image/decode.h"
#include "image/limits.h"
#include "image_test_util.h"

namespace qv::image {
namespace image_limits_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bitwise form of the CRC that PNG chunks carry. Without a matching value a reader could
// reject the chunk as damaged before it looks at the size.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction turns the low bit into a mask: 1 gives all ones and applies the polynomial,
    // 0 gives zero and leaves a plain shift.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

void be32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
// Only the low 16 bits are written, so the GIF sizes built with it must stay below 65536.
void le16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le32(Bytes& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}

// Headers that declare a size and carry no pixel data at all: a decoder that read or
// allocated before checking would fail differently (or not at all).
Bytes png_header(std::uint32_t w, std::uint32_t h) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes chunk = {'I', 'H', 'D', 'R'};
  be32(chunk, w);
  be32(chunk, h);
  chunk.insert(chunk.end(), {8, 2, 0, 0, 0});
  // The length counts the 13 data bytes only (4 + 4 + 5), while the CRC below covers the four type
  // letters as well.
  be32(out, 13);
  out.insert(out.end(), chunk.begin(), chunk.end());
  be32(out, crc32(chunk.data(), chunk.size()));
  return out;
}

// 54 is the 14-byte file header plus the 40-byte info header. It stands for both the file size and
// the pixel offset, so the pixels would begin exactly where the file ends.
Bytes bmp_header(std::uint32_t w, std::uint32_t h) {
  Bytes out = {'B', 'M'};
  le32(out, 54);
  le32(out, 0);
  le32(out, 54);
  le32(out, 40);
  le32(out, w);
  le32(out, h);
  le16(out, 1);
  le16(out, 24);
  for (int i = 0; i < 6; ++i) le32(out, 0);
  return out;
}

Bytes gif_header(std::uint32_t w, std::uint32_t h) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  le16(out, w);
  le16(out, h);
  out.insert(out.end(), {0, 0, 0});
  // With a frame of only 1 x 1, the declared size can come from nowhere but the screen fields
  // above.
  out.insert(out.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});  // a 1 x 1 frame, no colour table
  return out;
}

// Height comes before width in a frame header. Length 11 covers one component, and the scan header
// at the end has no coded data behind it.
Bytes jpeg_header(std::uint32_t w, std::uint32_t h) {
  Bytes out = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8};
  out.push_back(static_cast<std::uint8_t>(h >> 8));
  out.push_back(static_cast<std::uint8_t>(h));
  out.push_back(static_cast<std::uint8_t>(w >> 8));
  out.push_back(static_cast<std::uint8_t>(w));
  out.insert(out.end(), {1, 1, 0x11, 0, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
  return out;
}

Bytes webp_header(std::uint32_t w, std::uint32_t h) {
  // RIFF + VP8X with the canvas size, then an empty VP8L chunk.
  Bytes vp8x = {'V', 'P', '8', 'X'};
  le32(vp8x, 10);
  vp8x.insert(vp8x.end(), {0, 0, 0, 0});
  // The canvas sides are stored minus one in 24 bits, low byte first: 20000 is written as 19999
  // and 1 as 0. A side of zero would wrap around.
  for (std::uint32_t v : {w - 1, h - 1}) {
    vp8x.push_back(static_cast<std::uint8_t>(v));
    vp8x.push_back(static_cast<std::uint8_t>(v >> 8));
    vp8x.push_back(static_cast<std::uint8_t>(v >> 16));
  }
  Bytes out = {'R', 'I', 'F', 'F'};
  le32(out, static_cast<std::uint32_t>(4 + vp8x.size()));
  out.insert(out.end(), {'W', 'E', 'B', 'P'});
  out.insert(out.end(), vp8x.begin(), vp8x.end());
  return out;
}

Bytes tiff_header(std::uint32_t w, std::uint32_t h) {
  Bytes out = {'I', 'I', 42, 0};
  le32(out, 8);
  // The entry count has to match the number of entry() calls below, which also go in ascending tag
  // order.
  le16(out, 4);
  auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
    le16(out, tag);
    le16(out, type);
    le32(out, 1);
    le32(out, value);
  };
  entry(256, 4, w);
  entry(257, 4, h);
  // A 16-bit type written as 32 bits works here because the little-endian low half comes first in
  // the value field.
  entry(258, 3, 8);
  entry(273, 4, 0);  // strip offsets: nothing there
  le32(out, 0);
  return out;
}

TEST(ImageLimits, DimensionRules) {
  struct Case {
    std::uint64_t w, h;
    const char* message;  // empty: passes
  };
  // Both limits are inclusive. 16384 x 6103 is 99,991,552 pixels and passes, 10,000 x 10,000 hits
  // the pixel limit exactly and passes, and one more row at full width gives 100,007,936 and
  // fails.
  const Case cases[] = {
      {16384, 6103, ""},
      {10000, 10000, ""},
      {16384, 1, ""},
      {16385, 1, "Image dimensions (16385x1) exceed the maximum supported dimension of 16384px."},
      {1, 20000, "Image dimensions (1x20000) exceed the maximum supported dimension of 16384px."},
      {16384, 6104,
       "Image contains 100007936 pixels (16384x6104), exceeding the safety limit of 100000000 pixels."},
  };
  for (const Case& c : cases) {
    auto r = check_image_dimensions(c.w, c.h);
    if (c.message[0] == '\0') {
      EXPECT_TRUE(r.ok()) << c.w << "x" << c.h;
    } else {
      ASSERT_FALSE(r.ok()) << c.w << "x" << c.h;
      EXPECT_EQ(r.error(), c.message);
    }
  }
}

TEST(ImageLimits, DecodersRefuseFromTheHeaderBeforeReadingPixels) {
  struct Case {
    ImageFormat format;
    Bytes bytes;
  };
  const Case cases[] = {
      {ImageFormat::Png, png_header(20000, 1)},  {ImageFormat::Bmp, bmp_header(20000, 1)},
      {ImageFormat::Gif, gif_header(20000, 1)},  {ImageFormat::Jpeg, jpeg_header(20000, 1)},
      {ImageFormat::Webp, webp_header(20000, 1)}, {ImageFormat::Tiff, tiff_header(20000, 1)},
  };
  const std::string expected = "Image dimensions (20000x1) exceed the maximum supported dimension of 16384px.";
  for (const Case& c : cases) {
    // Reading the size must succeed even for an oversized picture; the limit is applied when
    // decoding.
    auto size = read_image_size(c.bytes, c.format);
    ASSERT_TRUE(size.ok()) << static_cast<int>(c.format) << ": " << size.error();
    EXPECT_EQ(*size, (ImageSize{20000, 1}));
    auto decoded = decode_image(c.bytes, c.format);
    ASSERT_FALSE(decoded.ok()) << static_cast<int>(c.format);
    EXPECT_EQ(decoded.error(), expected) << static_cast<int>(c.format);
  }
  // The pixel rule too: 12,000 x 9,000 with no data behind it.
  auto big = decode_image(png_header(12000, 9000), ImageFormat::Png);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "Image contains 108000000 pixels (12000x9000), exceeding the safety limit of 100000000 pixels.");
}

TEST(ImageLimits, IconEntryIsCheckedByItsOwnHeader) {
  // The directory says 16 x 16; the embedded PNG says 20,000 wide.
  const Bytes png = png_header(20000, 1);
  // The picture data starts at 22: a 6-byte file header plus one 16-byte directory entry, whose
  // last two fields are the size and this offset.
  Bytes ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  le32(ico, static_cast<std::uint32_t>(png.size()));
  le32(ico, 22);
  ico.insert(ico.end(), png.begin(), png.end());
  auto decoded = decode_image(ico, ImageFormat::Ico);
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error(), "Image dimensions (20000x1) exceed the maximum supported dimension of 16384px.");
}

TEST(CheckImageFile, MessagesInOrder) {
  testing::TempDir dir("image-check");
  const auto p = [&](const char* name) { return dir.path() / name; };
  testing::write_file(p("wide.png"), png_header(16385, 1));
  testing::write_file(p("many.png"), png_header(16384, 6104));
  testing::write_file(p("fine.png"), png_header(10000, 10000));
  // The header is valid and small, yet this file is expected to fail: contents alone do not make a
  // file readable under the wrong extension.
  testing::write_file(p("png-named.jpg"), png_header(10, 10));
  testing::write_file(p("notes.txt"), std::string("hello"));
  {
    testing::write_file(p("huge.png"), png_header(10, 10));
    // truncate() lengthens the file with zeros, so no 250 MB have to be written. 262,144,000 is
    // 250 x 1024 x 1024 and still passes; one byte more is refused, though the message shows both
    // figures as 250 MB.
    ASSERT_EQ(::truncate(p("huge.png").c_str(), 262'144'001), 0);
    testing::write_file(p("limit.png"), png_header(10, 10));
    ASSERT_EQ(::truncate(p("limit.png").c_str(), 262'144'000), 0);
  }
  struct Case {
    const char* name;
    std::string message;  // empty: passes
  };
  const Case cases[] = {
      {"missing.png", std::strerror(ENOENT)},
      {"huge.png", "Image file size (250 MB) exceeds the safety limit of 250 MB."},
      {"limit.png", ""},
      {"png-named.jpg", "Could not read image dimensions: "},
      {"notes.txt", "Could not read image dimensions: "},
      {"wide.png", "Image dimensions (16385x1) exceed the maximum supported dimension of 16384px."},
      {"many.png", "Image contains 100007936 pixels (16384x6104), exceeding the safety limit of 100000000 pixels."},
      {"fine.png", ""},
  };
  for (const Case& c : cases) {
    auto r = check_image_file(p(c.name));
    if (c.message.empty()) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << (r ? "" : r.error());
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.name;
    // A message ending in a colon and space is only a prefix. What follows comes from the format's
    // reader, so the test asks just that some reason is given.
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(r.error().starts_with(c.message)) << c.name << ": " << r.error();
      EXPECT_GT(r.error().size(), c.message.size()) << c.name;
    } else {
      EXPECT_EQ(r.error(), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace image_limits_test
}  // namespace qv::image

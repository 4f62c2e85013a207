/*
 * Synthetic pictures go out through the encoders and back through the decoders, and the samples
 * that return are compared with the source, exactly or within a tolerance. trip() carries one
 * format's leg: it encodes, sniffs the bytes, reads the size from the header and decodes, so every
 * round trip checks those steps against each other. difference() then judges the pixels. The JPEG
 * and Exif cases instead need bytes an encoder would not write, so exif_segment() and with_frame()
 * build or patch them by hand before the decoder sees them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image/check.h"
#include "image/decode.h"
#include "image/encode.h"
#include "image/exif.h"
#include "image/jpeg_coding.h"
#include "image_test_util.h"

namespace qv::image {
namespace image_codec_test {
namespace {

using testing::blocks;
using testing::pixel;

struct FormatCase {
  const char* ext;
  ImageFormat format;
  int tolerance;  // 0: exact; else the largest mean sample difference after one trip
};

// The order matters in one place: the alpha test takes GIF as kFormats[3], so a new format belongs
// at the end.
const FormatCase kFormats[] = {
    {"png", ImageFormat::Png, 0},   {"jpg", ImageFormat::Jpeg, 12}, {"webp", ImageFormat::Webp, 0},
    {"gif", ImageFormat::Gif, 0},   {"bmp", ImageFormat::Bmp, 0},   {"tiff", ImageFormat::Tiff, 0},
    {"ico", ImageFormat::Ico, 0},
};

// Exact formats must match sample for sample; lossy ones on average.
double difference(const Picture& a, const Picture& b, bool exact) {
  // Flattening both sides gives them the same three-sample layout, so index i means the same
  // sample in each even when a format came back with an alpha channel. The pictures must already
  // have equal sizes, as the loop runs over a's samples and indexes b with the same i.
  const Picture ra = to_rgb_over_white(a), rb = to_rgb_over_white(b);
  int worst = 0;
  double sum = 0;
  for (std::size_t i = 0; i < ra.pixels.size(); ++i) {
    const int d = std::abs(ra.pixels[i] - rb.pixels[i]);
    worst = std::max(worst, d);
    sum += d;
  }
  // An average would hide a single wrong sample: one sample off by 3 in a 40 x 24 picture is 3 /
  // 2880, about 0.001. The exact case therefore returns the worst difference, 3.
  return exact ? worst : sum / static_cast<double>(ra.pixels.size());
}

// The checks are EXPECTs because a fatal ASSERT can't be used in a function that returns a value.
// After a failed encode or decode the result is an empty Picture, and the caller's own check on
// size or layout stops the test.
Picture trip(const Picture& picture, const FormatCase& f) {
  auto bytes = encode_other_image(picture, f.ext);
  EXPECT_TRUE(bytes.ok()) << f.ext << ": " << (bytes ? "" : bytes.error());
  if (!bytes) return {};
  EXPECT_EQ(sniff_format(*bytes), f.format) << f.ext;
  auto size = read_image_size(*bytes, f.format);
  EXPECT_TRUE(size.ok()) << f.ext;
  if (size) {
    EXPECT_EQ(*size, picture.size()) << f.ext;
  }
  auto decoded = decode_image(*bytes, f.format);
  EXPECT_TRUE(decoded.ok()) << f.ext << ": " << (decoded ? "" : decoded.error());
  return decoded ? std::move(decoded).value() : Picture{};
}

TEST(ImageCodecs, EveryFormatToEveryOther) {
  const Picture source = blocks(40, 24);
  for (const FormatCase& from : kFormats) {
    const Picture first = trip(source, from);
    // This has to be fatal: difference() would index past the end of a smaller picture.
    ASSERT_EQ(first.size(), source.size()) << from.ext;
    EXPECT_LE(difference(first, source, from.tolerance == 0), from.tolerance) << from.ext;
    for (const FormatCase& to : kFormats) {
      const Picture second = trip(first, to);
      ASSERT_EQ(second.size(), source.size()) << from.ext << " -> " << to.ext;
      // Two lossy trips may each add their own error, so the allowances add up: jpg to png gets
      // 12, jpg to jpg 24, and png to gif 0, which also selects the exact comparison.
      const int tolerance = from.tolerance + to.tolerance;
      EXPECT_LE(difference(second, source, tolerance == 0), tolerance) << from.ext << " -> " << to.ext;
    }
  }
}

TEST(ImageCodecs, AlphaSurvivesWhereTheFormatKeepsIt) {
  Picture p = blocks(16, 16, Layout::Rgba);
  // Alpha is the fourth byte of each pixel, so index 3 belongs to the first pixel and index 7 to
  // the second, which is left half transparent.
  p.pixels[3] = 0;  // top-left pixel transparent
  p.pixels[7] = 128;
  for (const char* ext : {"png", "webp", "tiff", "ico"}) {
    // Each extension in the list must also be in kFormats, because the search result is
    // dereferenced directly.
    const FormatCase f = *std::find_if(std::begin(kFormats), std::end(kFormats),
                                       [&](const FormatCase& c) { return std::string(c.ext) == ext; });
    const Picture back = trip(p, f);
    ASSERT_TRUE(has_alpha(back.layout)) << ext;
    const Picture rgba = to_rgba(back);
    EXPECT_EQ(rgba.pixels[3], 0) << ext;
    EXPECT_EQ(rgba.pixels[7], 128) << ext;
  }
  // GIF has one transparent index: below half transparent counts as transparent.
  const Picture gif = to_rgba(trip(p, kFormats[3]));
  EXPECT_EQ(gif.pixels[3], 0);
  // 128 is not below half, so this pixel turns fully opaque.
  EXPECT_EQ(gif.pixels[7], 255);
}

TEST(ImageCodecs, DroppedAlphaBecomesWhiteForJpegAndBmp) {
  // Transparent black everywhere but one opaque red block: the hidden colour must not show.
  Picture p = blank_picture(16, 16, Layout::Rgba);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      // Four bytes a pixel, 16 pixels a row. Only red and alpha are set; green and blue keep the
      // zeros of the blank picture.
      std::uint8_t* o = &p.pixels[(y * 16 + x) * 4];
      o[0] = 255;
      o[3] = 255;
    }
  }
  for (const char* ext : {"jpg", "bmp"}) {
    auto bytes = encode_other_image(p, ext);
    ASSERT_TRUE(bytes.ok()) << ext;
    auto back = decode_image(*bytes, *format_from_extension(ext));
    ASSERT_TRUE(back.ok()) << ext;
    const Picture rgb = to_rgb_over_white(*back);
    // Both probes lie well inside their areas, away from the edge at 8 where JPEG blends
    // neighbouring colours. The limits leave room for coding loss but not for black showing
    // through.
    const std::uint8_t* transparent = pixel(rgb, 14, 14);
    const std::uint8_t* red = pixel(rgb, 2, 2);
    EXPECT_GE(transparent[0], 245) << ext;
    EXPECT_GE(transparent[1], 245) << ext;
    EXPECT_GE(transparent[2], 245) << ext;
    EXPECT_GE(red[0], 230) << ext;
    EXPECT_LE(red[1], 25) << ext;
  }
  // The quality path composites too.
  auto jpeg = encode_jpeg(p, 90);
  ASSERT_TRUE(jpeg.ok());
  auto back = decode_image(*jpeg, ImageFormat::Jpeg);
  ASSERT_TRUE(back.ok());
  EXPECT_GE(pixel(*back, 14, 14)[0], 245);
}

// Builds the payload of an APP1 segment without marker or length: the six-byte Exif prefix, then a
// 38-byte TIFF block in either byte order. u32 is made of two u16 calls in the matching order, so
// the byte order is decided in one place for each width.
std::vector<std::uint8_t> exif_segment(bool big_endian, std::uint16_t orientation) {
  std::vector<std::uint8_t> tiff;
  auto u16 = [&](std::uint32_t v) {
    if (big_endian) {
      tiff.push_back(static_cast<std::uint8_t>(v >> 8));
      tiff.push_back(static_cast<std::uint8_t>(v));
    } else {
      tiff.push_back(static_cast<std::uint8_t>(v));
      tiff.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  auto u32 = [&](std::uint32_t v) {
    if (big_endian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  tiff.push_back(big_endian ? 'M' : 'I');
  tiff.push_back(big_endian ? 'M' : 'I');
  u16(42);
  // Offsets count from the start of the TIFF block, not from the prefix; 8 is the byte right after
  // this header.
  u32(8);
  u16(2);  // two entries: something else first, then the orientation
  u16(0x010F); u16(2); u32(4); u32(0);
  // A 16-bit value sits in the first half of the four-byte value field in both byte orders, so the
  // padding zero comes after it. Writing it with u32 would put it in the wrong half for big-endian
  // files.
  u16(0x0112); u16(3); u32(1); u16(orientation); u16(0);
  u32(0);
  std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  return app1;
}

// The frame size at the front of a JPEG, rewritten; the coded data behind it unchanged.
std::vector<std::uint8_t> with_frame(std::vector<std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height) {
  // Starts behind the two-byte start marker and hops from segment to segment. The bound keeps
  // every index up to at + 8 inside the file; without a baseline or progressive frame header the
  // bytes come back unchanged.
  for (std::size_t at = 2; at + 9 < jpeg.size() && jpeg[at] == 0xFF;) {
    if (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2) {
      jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[at + 6] = static_cast<std::uint8_t>(height);
      jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[at + 8] = static_cast<std::uint8_t>(width);
      break;
    }
    // A segment's length counts its own two bytes but not the two of the marker: a length of 16
    // moves on by 18.
    at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
  }
  return jpeg;
}

TEST(ImageCodecs, JpegWhoseFrameOutrunsItsDataIsRefused) {
  const std::vector<std::uint8_t> jpeg = encode_jpeg(blocks(64, 64), 90).value();
  // 10,000 x 10,000 is exactly the 100,000,000 pixels the limits still allow, so the refusal has
  // to come from the missing data and not from the dimension check.
  const auto lying = with_frame(jpeg, 10'000, 10'000);
  const auto decoded = decode_image(lying, ImageFormat::Jpeg);
  ASSERT_FALSE(decoded);
  EXPECT_NE(decoded.error().find("ends before"), std::string::npos) << decoded.error();
  EXPECT_FALSE(check_jpeg_data_length(lying));
  // A file cut short by a few bytes is still a picture, as viewers show it.
  const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.end() - 40);
  EXPECT_TRUE(check_jpeg_data_length(cut));
  const auto shown = decode_image(cut, ImageFormat::Jpeg);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->cut_short);
  EXPECT_TRUE(check_jpeg_data_length(jpeg));
  EXPECT_FALSE(decode_image(jpeg, ImageFormat::Jpeg)->cut_short);
}

TEST(Exif, OrientationTag) {
  struct Case {
    std::vector<std::uint8_t> app1;
    int expected;
  };
  std::vector<std::uint8_t> truncated = exif_segment(false, 6);
  // The last 8 bytes are the next-directory offset and the value field of the orientation entry,
  // so the tag is still found but its value is gone.
  truncated.resize(truncated.size() - 8);
  std::vector<std::uint8_t> no_prefix = exif_segment(false, 6);
  no_prefix[0] = 'X';
  std::vector<std::uint8_t> far_ifd = exif_segment(true, 6);
  // Six prefix bytes, then the low byte of the big-endian offset at TIFF bytes 4 to 7: 8 becomes
  // 240, beyond the 38 bytes there are.
  far_ifd[6 + 7] = 0xF0;  // IFD offset points past the end
  // Valid orientations are 1 to 8. Values outside that range, damaged blocks and an empty segment
  // all give 1, which leaves the picture as it is.
  const Case cases[] = {
      {exif_segment(false, 6), 6}, {exif_segment(true, 8), 8}, {exif_segment(true, 3), 3},
      {exif_segment(false, 9), 1}, {exif_segment(false, 0), 1}, {truncated, 1},
      {no_prefix, 1},              {far_ifd, 1},                {{}, 1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(exif_orientation(cases[i].app1), cases[i].expected) << i;
}

TEST(Exif, RotationsMoveTheCornersWhereTheyBelong) {
  // A 3 x 2 gray picture numbered 1..6 in reading order.
  Picture p = blank_picture(3, 2, Layout::Gray);
  for (std::uint8_t i = 0; i < 6; ++i) p.pixels[i] = static_cast<std::uint8_t>(i + 1);
  struct Case {
    int orientation;
    std::uint32_t w, h;
    std::vector<std::uint8_t> pixels;
  };
  // Orientations 5 to 8 swap the sides. For 6, the rows 123 / 456 turn a quarter clockwise into 41
  // / 52 / 63: the left column, read upwards, becomes the top row.
  const Case cases[] = {
      {1, 3, 2, {1, 2, 3, 4, 5, 6}},  {2, 3, 2, {3, 2, 1, 6, 5, 4}}, {3, 3, 2, {6, 5, 4, 3, 2, 1}},
      {4, 3, 2, {4, 5, 6, 1, 2, 3}},  {5, 2, 3, {1, 4, 2, 5, 3, 6}}, {6, 2, 3, {4, 1, 5, 2, 6, 3}},
      {7, 2, 3, {6, 3, 5, 2, 4, 1}},  {8, 2, 3, {3, 6, 2, 5, 1, 4}},
  };
  for (const Case& c : cases) {
    const Picture out = apply_orientation(p, c.orientation);
    EXPECT_EQ(out.width, c.w) << c.orientation;
    EXPECT_EQ(out.height, c.h) << c.orientation;
    EXPECT_EQ(out.pixels, c.pixels) << c.orientation;
  }
}

TEST(Exif, JpegWithOrientationSixIsDecodedUpright) {
  // 32 x 16: left half red, right half blue. Turned a quarter clockwise it is 16 x 32
  // with red on top.
  Picture p = blank_picture(32, 16, Layout::Rgb);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      std::uint8_t* o = &p.pixels[(y * 32 + x) * 3];
      (x < 16 ? o[0] : o[2]) = 255;
    }
  }
  auto jpeg = encode_jpeg(p, 95);
  ASSERT_TRUE(jpeg.ok());
  const std::vector<std::uint8_t> app1 = exif_segment(true, 6);
  // Start marker, then the APP1 marker and its big-endian length, which includes its own two
  // bytes: 44 + 2 = 46.
  std::vector<std::uint8_t> file = {0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>((app1.size() + 2) >> 8),
                                    static_cast<std::uint8_t>(app1.size() + 2)};
  file.insert(file.end(), app1.begin(), app1.end());
  // The encoder's own start marker is skipped, since the new file already begins with one.
  file.insert(file.end(), jpeg->begin() + 2, jpeg->end());

  auto header = read_image_size(file, ImageFormat::Jpeg);
  ASSERT_TRUE(header.ok());
  // The header reading gives the size as stored; only decoding applies the orientation and swaps
  // the sides.
  EXPECT_EQ(*header, (ImageSize{32, 16}));
  auto decoded = decode_image(file, ImageFormat::Jpeg);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->size(), (ImageSize{16, 32}));
  // Rows 4 and 28 are far from the colour seam at row 16, where JPEG would mix red and blue.
  EXPECT_GT(pixel(*decoded, 8, 4)[0], 200);
  EXPECT_LT(pixel(*decoded, 8, 4)[2], 60);
  EXPECT_GT(pixel(*decoded, 8, 28)[2], 200);
  EXPECT_LT(pixel(*decoded, 8, 28)[0], 60);
}

}  // namespace
}  // namespace image_codec_test
}  // namespace qv::image

// PNG rows as other writers filter them and as other readers expect them: libpng writes
// each filter type alone and reads back what our encoder writes.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "image/decode.h"
#include "image/encode.h"

namespace qv::image {
namespace image_png_test {
namespace {

// Smooth ramps with a little noise: every filter wins some rows, and every sample
// value occurs near the edges of the byte range.
Picture ramps(std::uint32_t w, std::uint32_t h, Layout layout) {
  Picture p = blank_picture(w, h, layout);
  const int n = channels(layout);
  std::uint32_t seed = 7;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < n; ++c) {
        seed = seed * 1664525U + 1013904223U;
        const std::uint32_t noise = (y % 3 == 0) ? (seed >> 29) : 0;
        p.pixels[(std::size_t{y} * w + x) * n + c] = static_cast<std::uint8_t>(x * (c + 3) + y * 5 + noise + c * 70);
      }
    }
  }
  return p;
}

constexpr int kColorTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                               PNG_COLOR_TYPE_RGBA};

void append(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flush(png_structp) {}

struct LibpngWrite {
  int filters = PNG_ALL_FILTERS;
  int interlace = PNG_INTERLACE_NONE;
  const png_color_16* transparent = nullptr;  // a tRNS colour key
};

// libpng's own encoding of the picture, with only the filters asked for.
std::vector<std::uint8_t> libpng_encode(const Picture& p, const LibpngWrite& how) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(p.height);
  for (std::uint32_t y = 0; y < p.height; ++y) rows[y] = const_cast<png_bytep>(p.pixels.data() + y * p.row_bytes());
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &out, append, flush);
    png_set_IHDR(png, info, p.width, p.height, 8, kColorTypes[static_cast<int>(p.layout)], how.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, how.filters);
    if (how.transparent != nullptr) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(how.transparent));
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
  } else {
    out.clear();
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

// libpng's reading of a PNG in the picture's layout; empty when it refuses the file.
std::vector<std::uint8_t> libpng_decode(const std::vector<std::uint8_t>& file, Layout layout) {
  static constexpr png_uint_32 kFormats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) return {};
  image.format = kFormats[static_cast<int>(layout)];
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  return pixels;
}

const Layout kLayouts[] = {Layout::Gray, Layout::GrayAlpha, Layout::Rgb, Layout::Rgba};
const std::pair<std::uint32_t, std::uint32_t> kSizes[] = {{1, 1}, {2, 3}, {17, 9}, {61, 7}};

// What encode_png and encode_png_fast store: the picture in RGB or RGBA.
Picture stored_as_colour(const Picture& source) {
  if (source.layout == Layout::Gray) return to_rgb_over_white(source);
  if (source.layout == Layout::GrayAlpha) return to_rgba(source);
  return source;
}

TEST(Png, OurFilesReadBackExactlyThroughLibpngAndOurs) {
  for (const Layout layout : kLayouts) {
    for (const auto& [w, h] : kSizes) {
      const Picture source = ramps(w, h, layout);
      const Picture colour = stored_as_colour(source);
      struct Written {
        base::Result<Bytes> file;
        const Picture& expected;
      };
      // Fast, default and best compression each deflate at their own level.
      const Written written[] = {{encode_png_fast(source), colour},
                                 {encode_other_image(source, "png"), source},
                                 {encode_png(source), colour}};
      for (const Written& w_ : written) {
        SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(layout) << ", " << w << "x" << h);
        ASSERT_TRUE(w_.file.ok()) << w_.file.error();
        EXPECT_EQ(libpng_decode(*w_.file, w_.expected.layout), w_.expected.pixels);
        auto ours = decode_image(*w_.file, ImageFormat::Png);
        ASSERT_TRUE(ours.ok()) << ours.error();
        EXPECT_EQ(ours->layout, w_.expected.layout);
        EXPECT_EQ(ours->pixels, w_.expected.pixels);
      }
    }
  }
}

// Past a megabyte of rows the stream is deflated in strips that run on into each other;
// strips of noise (stored blocks), of one flat colour and of ramps each end a strip.
TEST(Png, LargePicturesReadBackAcrossStrips) {
  for (const Layout layout : kLayouts) {
    SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(layout));
    Picture source = ramps(1201, 900, layout);
    std::uint32_t seed = 99;
    const std::size_t row = source.row_bytes();
    for (std::size_t y = 0; y < source.height; ++y) {
      const std::size_t kind = (y / 150) % 3;  // 150 rows: strips end inside each kind
      for (std::size_t i = 0; i < row; ++i) {
        std::uint8_t& v = source.pixels[y * row + i];
        if (kind == 0) {
          seed = seed * 1664525U + 1013904223U;
          v = static_cast<std::uint8_t>(seed >> 24);
        } else if (kind == 1) {
          v = 200;
        }
      }
    }
    const Picture colour = stored_as_colour(source);
    const std::pair<base::Result<Bytes>, const Picture*> written[] = {
        {encode_png_fast(source), &colour}, {encode_other_image(source, "png"), &source}, {encode_png(source), &colour}};
    for (const auto& [file, expected_picture] : written) {
      ASSERT_TRUE(file.ok()) << file.error();
      const Picture& expected = *expected_picture;
      EXPECT_EQ(libpng_decode(*file, expected.layout), expected.pixels);
      auto ours = decode_image(*file, ImageFormat::Png);
      ASSERT_TRUE(ours.ok()) << ours.error();
      EXPECT_EQ(ours->pixels, expected.pixels);
    }
  }
}

TEST(Png, EveryFilterTypeOfOtherWritersDecodes) {
  const int kFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                          PNG_ALL_FILTERS};
  for (const Layout layout : kLayouts) {
    for (const auto& [w, h] : kSizes) {
      const Picture source = ramps(w, h, layout);
      for (const int filters : kFilters) {
        for (const int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
          SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(layout) << ", " << w << "x" << h
                                          << ", filters " << filters << ", interlace " << interlace);
          const std::vector<std::uint8_t> file = libpng_encode(source, {filters, interlace, nullptr});
          ASSERT_FALSE(file.empty());
          auto decoded = decode_image(file, ImageFormat::Png);
          ASSERT_TRUE(decoded.ok()) << decoded.error();
          EXPECT_EQ(decoded->layout, layout);
          EXPECT_EQ(decoded->pixels, source.pixels);
        }
      }
    }
  }
}

// A colour key still becomes an alpha channel, and damage is still refused, however the
// rows are read.
TEST(Png, TransparencyKeysAndDamage) {
  const Picture source = ramps(17, 9, Layout::Rgb);
  const png_color_16 key{0, source.pixels[0], source.pixels[1], source.pixels[2], 0};
  auto keyed = decode_image(libpng_encode(source, {PNG_ALL_FILTERS, PNG_INTERLACE_NONE, &key}), ImageFormat::Png);
  ASSERT_TRUE(keyed.ok()) << keyed.error();
  ASSERT_EQ(keyed->layout, Layout::Rgba);
  EXPECT_EQ(keyed->pixels[3], 0);
  EXPECT_EQ(keyed->pixels[7], 255);

  const std::vector<std::uint8_t> file = encode_other_image(source, "png").value();
  std::size_t idat = 0;
  for (std::size_t at = 8; at + 8 <= file.size(); at += 12 + ((file[at] << 24) | (file[at + 1] << 16) |
                                                              (file[at + 2] << 8) | file[at + 3])) {
    if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) idat = at;
  }
  ASSERT_NE(idat, 0U);
  const std::size_t length = (file[idat + 2] << 8) | file[idat + 3];
  std::vector<std::uint8_t> flipped = file;
  flipped[idat + 8 + length / 2] ^= 0x40;  // the CRC no longer matches
  std::vector<std::uint8_t> short_data(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(idat + 8 + length / 2));
  for (const auto* bad : {&flipped, &short_data}) {
    EXPECT_FALSE(decode_image(*bad, ImageFormat::Png).ok());
  }
}

// PNG to JPEG with the decode a band ahead of the encoder writes the bytes of a decode
// and then an encode; PNGs the plain reader does not take, or that fail midway, are left
// to the usual path.
TEST(Png, OverlappedJpegEqualsDecodeThenEncode) {
  const Picture rgb = ramps(1201, 900, Layout::Rgb);  // several bands of rows
  const std::vector<std::uint8_t> file = encode_other_image(rgb, "png").value();
  const auto overlapped = png_to_jpeg_overlapped(file);
  ASSERT_TRUE(overlapped.has_value());
  ASSERT_TRUE(overlapped->ok()) << overlapped->error();
  EXPECT_TRUE(**overlapped == encode_other_image(decode_image(file, ImageFormat::Png).value(), "jpg").value());

  std::vector<std::uint8_t> damaged = file;
  damaged[file.size() / 2] ^= 0x10;  // inside the image data: its CRC fails once decoding has begun
  const std::vector<std::uint8_t> others[] = {
      encode_other_image(ramps(40, 30, Layout::Rgba), "png").value(),
      libpng_encode(ramps(40, 30, Layout::Rgb), {PNG_ALL_FILTERS, PNG_INTERLACE_ADAM7, nullptr}), damaged};
  for (const auto& other : others) EXPECT_FALSE(png_to_jpeg_overlapped(other).has_value());
}

}  // namespace
}  // namespace image_png_test
}  // namespace qv::image

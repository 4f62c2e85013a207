#include "kestrevane/parser/drawingml/picture_tile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "image/encode.h"
#include "kestrevane/parser/drawingml/picture_shapes.h"

namespace kestrevane::parser::drawingml {
namespace {

namespace img = qv::image;

std::vector<std::uint8_t> png(std::uint32_t width, std::uint32_t height) {
  return img::encode_png(img::blank_picture(width, height, img::Layout::Rgb)).value();
}

// The PNG with a pHYs chunk of `per_metre` pixels in both directions.
std::vector<std::uint8_t> with_phys(std::vector<std::uint8_t> bytes, std::uint32_t per_metre) {
  std::vector<std::uint8_t> chunk = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
  for (int i = 0; i < 2; ++i)
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(per_metre >> shift));
  chunk.push_back(1);
  const auto crc = static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, 13));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
  bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());
  return bytes;
}

// The JPEG with its JFIF density set.
std::vector<std::uint8_t> jpeg_with_density(std::uint8_t units, std::uint16_t density) {
  auto bytes = img::encode_jpeg(img::blank_picture(30, 15, img::Layout::Rgb), 90).value();
  bytes[13] = units;
  bytes[14] = bytes[16] = static_cast<std::uint8_t>(density >> 8);
  bytes[15] = bytes[17] = static_cast<std::uint8_t>(density & 0xFF);
  return bytes;
}

TEST(PictureNaturalSize, PixelsAtTheDeclaredResolution) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    double width, height;
  };
  const Case cases[] = {
      {"no resolution: 96 dpi", png(48, 24), 36, 18},
      {"pHYs of 300 dpi", with_phys(png(300, 150), 11811), 72, 36},
      {"a pHYs of zero counts as none", with_phys(png(48, 24), 0), 36, 18},
      {"JFIF dots per inch", jpeg_with_density(1, 144), 15, 7.5},
      {"JFIF dots per centimetre", jpeg_with_density(2, 40), 30 * 72 / 101.6, 15 * 72 / 101.6},
      {"JFIF aspect ratio only", jpeg_with_density(0, 1), 22.5, 11.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto size = picture_natural_size(c.bytes);
    ASSERT_TRUE(size);
    EXPECT_NEAR(size->width, c.width, 0.01);
    EXPECT_NEAR(size->height, c.height, 0.01);
  }
  EXPECT_FALSE(picture_natural_size(std::vector<std::uint8_t>{'<', 's', 'v', 'g', '>'}));
}

TEST(PictureTiles, ScalesNearZeroStillGiveTilesAViewerCanPaint) {
  PictureTile tile;
  tile.scale_x = tile.scale_y = 1e-9;
  const auto laid = lay_out_tiles(tile, NaturalSize{36, 18}, 200, 100);
  ASSERT_TRUE(laid);
  EXPECT_GE(laid->width, 1.0);
  EXPECT_GE(laid->height, 1.0);
  EXPECT_FALSE(lay_out_tiles(PictureTile{}, NaturalSize{36, 18}, 0, 100));
}

// An outline of many points over a tall picture would test every row against every edge.
TEST(PicturePathMask, RefusesWorkPastItsBound) {
  std::vector<model::Point> points;
  for (int i = 0; i < 100'000; ++i) points.push_back({(i % 2) * 1.0, i / 100'000.0});
  const std::vector<model::SubPath> outline = {model::SubPath{points, 1}};
  EXPECT_FALSE(apply_path_mask(png(1, 8000), ImagePlacement{}, outline));
  const std::vector<model::SubPath> triangle = {model::SubPath{{{0.5, 0}, {1, 1}, {0, 1}}, 1}};
  EXPECT_TRUE(apply_path_mask(png(1, 8000), ImagePlacement{}, triangle));
}

}  // namespace
}  // namespace kestrevane::parser::drawingml

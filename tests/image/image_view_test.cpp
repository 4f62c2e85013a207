/*
 * Checks that encoding a picture through a view whose rows lie apart gives the same bytes as
 * encoding the packed picture. varied makes the samples, padded_rows copies them into a
 * wider-spaced buffer, and a PictureView over that buffer goes through the same encode call as the
 * picture itself. Both results are compared byte for byte, so a junk byte that reaches an
 * encoder's output shows as a difference.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/encode.h"
#include "image/picture.h"

namespace qv::image {
namespace image_view_test {
namespace {

// Varied samples, alpha included, at an odd width so rows are not word-aligned.
Picture varied(Layout layout) {
  Picture p = blank_picture(37, 23, layout);
  std::uint32_t state = 99;
  for (std::uint8_t& v : p.pixels) {
    state = state * 1664525U + 1013904223U;
    // The top byte is taken because the low bits of such a generator repeat after a few steps.
    v = static_cast<std::uint8_t>(state >> 24);
  }
  return p;
}

// The picture's rows `pad` bytes apart beyond their length, the gaps full of junk an
// encoder must never read.
std::vector<std::uint8_t> padded_rows(const Picture& p, std::size_t pad) {
  const std::size_t row = p.row_bytes();
  // For a 37-pixel RGB row of 111 bytes and a pad of 5 this is 116 bytes a row, 2668 for 23 rows;
  // the last row is padded as well.
  std::vector<std::uint8_t> out((row + pad) * p.height, 0xA5);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    std::copy_n(p.pixels.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                out.begin() + static_cast<std::ptrdiff_t>(y * (row + pad)));
  }
  return out;
}

const Layout kLayouts[] = {Layout::Gray, Layout::GrayAlpha, Layout::Rgb, Layout::Rgba};
const char* const kExts[] = {"png", "jpg", "webp", "gif", "bmp", "tiff", "ico"};

TEST(PictureView, PaddedRowsEncodeAsThePackedPicture) {
  for (const Layout layout : kLayouts) {
    const Picture picture = varied(layout);
    const std::vector<std::uint8_t> rows = padded_rows(picture, 5);
    const PictureView view(picture.width, picture.height, layout, picture.row_bytes() + 5, rows);
    // Checks the view's stepping from row to row before any encoder is involved.
    EXPECT_EQ(to_picture(view).pixels, picture.pixels);
    for (const char* ext : kExts) {
      SCOPED_TRACE(std::string(ext) + " layout " + std::to_string(static_cast<int>(layout)));
      auto from_view = encode_other_image(view, ext);
      auto from_picture = encode_other_image(picture, ext);
      // Ends the test here, as the lines below dereference both results.
      ASSERT_TRUE(from_view && from_picture);
      EXPECT_EQ(*from_view, *from_picture);
      // 100 keeps the full size and reads the rows; 30 scales a copy first.
      for (const std::uint8_t quality : {std::uint8_t{100}, std::uint8_t{30}}) {
        auto at_view = encode_image_at_quality(view, ext, quality);
        auto at_picture = encode_image_at_quality(picture, ext, quality);
        ASSERT_TRUE(at_view && at_picture);
        EXPECT_EQ(at_view->bytes, at_picture->bytes);
        EXPECT_EQ(at_view->width, at_picture->width);
      }
    }
  }
}

TEST(PictureView, SizeSearchMatchesThePackedPicture) {
  const Picture picture = varied(Layout::Rgb);
  const std::vector<std::uint8_t> rows = padded_rows(picture, 3);
  const PictureView view(picture.width, picture.height, Layout::Rgb, picture.row_bytes() + 3, rows);
  // 600 bytes needs the quality search, 50 the further shrinking.
  for (const std::uint64_t target : {std::uint64_t{600}, std::uint64_t{50}}) {
    for (const char* ext : {"jpg", "png"}) {
      SCOPED_TRACE(std::string(ext) + " " + std::to_string(target));
      auto from_view = compress_image_to_target(view, ext, 90, target);
      auto from_picture = compress_image_to_target(picture, ext, 90, target);
      ASSERT_TRUE(from_view && from_picture);
      EXPECT_EQ(from_view->bytes, from_picture->bytes);
      // The quality is compared too, so the search must settle on the same step for both inputs.
      EXPECT_EQ(from_view->quality, from_picture->quality);
    }
  }
}

}  // namespace
}  // namespace image_view_test
}  // namespace qv::image

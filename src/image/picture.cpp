/*
 * Builds packed pictures and converts between sample layouts. Both converters return a plain
 * packed copy when the source already has the wanted layout. Otherwise they allocate a blank
 * picture and walk the source row by row, widening each pixel to RGBA before storing it.
 */
#include "image/picture.h"

#include <algorithm>

namespace qv::image {

Picture blank_picture(std::uint32_t width, std::uint32_t height, Layout layout) {
  Picture out;
  out.width = width;
  out.height = height;
  out.layout = layout;
  // Widening the first factor makes the whole product a size_t, so it does not wrap at 32 bits.
  out.pixels.assign(std::size_t{width} * height * channels(layout), 0);
  return out;
}

Picture to_picture(PictureView view) {
  Picture out = blank_picture(view.width, view.height, view.layout);
  const std::size_t row = out.row_bytes();
  // Row by row, because the view's stride may include padding that the packed copy leaves out.
  for (std::uint32_t y = 0; y < view.height; ++y) {
    std::copy_n(view.row(y), row, out.pixels.begin() + static_cast<std::ptrdiff_t>(y * row));
  }
  return out;
}

namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

Rgba read_pixel(const std::uint8_t* p, Layout layout) {
  switch (layout) {
    case Layout::Gray: return {p[0], p[0], p[0], 255};
    case Layout::GrayAlpha: return {p[0], p[0], p[0], p[1]};
    case Layout::Rgb: return {p[0], p[1], p[2], 255};
    case Layout::Rgba: return {p[0], p[1], p[2], p[3]};
  }
  return {0, 0, 0, 0};
}

// Rounds to nearest by adding 127 before dividing by 255. Value 0 at alpha 128 gives 255 * 127 =
// 32385, then 32512 / 255 = 127. The result stays within a byte for all inputs.
std::uint8_t over_white(std::uint8_t value, std::uint8_t alpha) {
  const unsigned blended = value * alpha + 255U * (255U - alpha);
  return static_cast<std::uint8_t>((blended + 127U) / 255U);
}

}  // namespace

Picture to_rgba(PictureView picture) {
  if (picture.layout == Layout::Rgba) return to_picture(picture);
  Picture out = blank_picture(picture.width, picture.height, Layout::Rgba);
  const int n = channels(picture.layout);
  std::uint8_t* o = out.pixels.data();
  // Only the source pointer is reset for each row; the output pointer runs straight on because the
  // output has no padding.
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* p = picture.row(y);
    for (std::uint32_t x = 0; x < picture.width; ++x, p += n, o += 4) {
      const Rgba px = read_pixel(p, picture.layout);
      o[0] = px.r;
      o[1] = px.g;
      o[2] = px.b;
      o[3] = px.a;
    }
  }
  return out;
}

Picture to_rgb_over_white(PictureView picture) {
  if (picture.layout == Layout::Rgb) return to_picture(picture);
  Picture out = blank_picture(picture.width, picture.height, Layout::Rgb);
  const int n = channels(picture.layout);
  std::uint8_t* o = out.pixels.data();
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* p = picture.row(y);
    for (std::uint32_t x = 0; x < picture.width; ++x, p += n, o += 3) {
      const Rgba px = read_pixel(p, picture.layout);
      o[0] = over_white(px.r, px.a);
      o[1] = over_white(px.g, px.a);
      o[2] = over_white(px.b, px.a);
    }
  }
  return out;
}

}  // namespace qv::image

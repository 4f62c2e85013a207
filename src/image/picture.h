// The decoded picture every image path works on: 8-bit samples, rows top-down,
// tightly packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::image {

enum class Layout : std::uint8_t { Gray, GrayAlpha, Rgb, Rgba };

constexpr int channels(Layout layout) {
  switch (layout) {
    case Layout::Gray: return 1;
    case Layout::GrayAlpha: return 2;
    case Layout::Rgb: return 3;
    case Layout::Rgba: return 4;
  }
  return 4;
}

constexpr bool has_alpha(Layout layout) {
  return layout == Layout::GrayAlpha || layout == Layout::Rgba;
}

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Layout layout = Layout::Rgba;
  std::vector<std::uint8_t> pixels;  // width * height * channels(layout)
  // The file ended before all of the picture: the decoder filled in the rest.
  bool cut_short = false;

  ImageSize size() const { return {width, height}; }
  std::size_t row_bytes() const { return std::size_t{width} * channels(layout); }
};

// Samples read in place, such as a renderer's padded rows: row y starts at
// y * stride, and stride is at least width * channels. The samples must outlive the
// view; a Picture converts to one without a copy.
struct PictureView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Layout layout = Layout::Rgba;
  std::size_t stride = 0;
  std::span<const std::uint8_t> pixels;

  PictureView(std::uint32_t w, std::uint32_t h, Layout l, std::size_t row_stride,
              std::span<const std::uint8_t> samples)
      : width(w), height(h), layout(l), stride(row_stride), pixels(samples) {}
  PictureView(const Picture& picture)  // NOLINT(google-explicit-constructor): every encoder takes both
      : PictureView(picture.width, picture.height, picture.layout, picture.row_bytes(), picture.pixels) {}

  ImageSize size() const { return {width, height}; }
  std::size_t row_bytes() const { return std::size_t{width} * channels(layout); }
  const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + y * stride; }
};

// A packed copy of the view.
Picture to_picture(PictureView view);

// A picture of the given size with zeroed samples.
Picture blank_picture(std::uint32_t width, std::uint32_t height, Layout layout);

// 8-bit RGBA; opaque sources get alpha 255.
Picture to_rgba(PictureView picture);

// 8-bit RGB with any alpha composited over white, so transparent areas come out
// white rather than in whatever colour happens to be stored under them.
Picture to_rgb_over_white(PictureView picture);

}  // namespace qv::image

// The decoded picture every image path works on: 8-bit samples, rows top-down,
// tightly packed.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::convert::image {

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

  ImageSize size() const { return {width, height}; }
  std::size_t row_bytes() const { return std::size_t{width} * channels(layout); }
};

// A picture of the given size with zeroed samples.
Picture blank_picture(std::uint32_t width, std::uint32_t height, Layout layout);

// 8-bit RGBA; opaque sources get alpha 255.
Picture to_rgba(const Picture& picture);

// 8-bit RGB with any alpha composited over white, so transparent areas come out
// white rather than in whatever colour happens to be stored under them.
Picture to_rgb_over_white(const Picture& picture);

}  // namespace qv::convert::image

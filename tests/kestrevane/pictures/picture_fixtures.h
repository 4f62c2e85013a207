// Small pictures for the picture tests: real ones, and ones whose headers lie.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

namespace kestrevane::testing {

inline qv::image::Picture striped(std::uint32_t width, std::uint32_t height) {
  qv::image::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.layout = qv::image::Layout::Rgb;
  picture.pixels.resize(std::size_t{width} * height * 3);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>((i / 3) * 40);
  return picture;
}

// A complete PNG header and an empty data chunk, for a picture of any declared size.
inline std::vector<std::uint8_t> png_declaring(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    put32(static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
  };
  std::vector<std::uint8_t> ihdr;
  for (const std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", {});
  chunk("IEND", {});
  return png;
}

// The JPEG with its frame header rewritten to declare another size; its data unchanged.
inline std::vector<std::uint8_t> with_jpeg_frame(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                                 std::uint16_t height) {
  for (std::size_t at = 2; at + 9 < jpeg.size();) {
    if (jpeg[at] != 0xFF) break;
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[at + 6] = static_cast<std::uint8_t>(height);
      jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[at + 8] = static_cast<std::uint8_t>(width);
      break;
    }
    at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
  }
  return jpeg;
}

// The GIF with its logical screen rewritten to another size.
inline std::vector<std::uint8_t> with_gif_screen(std::vector<std::uint8_t> gif, std::uint16_t width,
                                                 std::uint16_t height) {
  gif[6] = static_cast<std::uint8_t>(width);
  gif[7] = static_cast<std::uint8_t>(width >> 8);
  gif[8] = static_cast<std::uint8_t>(height);
  gif[9] = static_cast<std::uint8_t>(height >> 8);
  return gif;
}

// Each level a group of ten uses of the level below: 10^levels rectangles once expanded.
inline std::string nested_uses(int levels) {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><defs>)"
                    R"(<rect id="l0" width="1" height="1"/>)";
  for (int level = 1; level <= levels; ++level) {
    svg += "<g id=\"l" + std::to_string(level) + "\">";
    for (int k = 0; k < 10; ++k) svg += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    svg += "</g>";
  }
  return svg + "</defs><use xlink:href=\"#l" + std::to_string(levels) + "\"/></svg>";
}

}  // namespace kestrevane::testing

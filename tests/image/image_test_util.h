// Small generated pictures and files for the image tests.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/picture.h"

namespace qv::image::testing {

// Solid 8 x 8 blocks of a few colours: exact in the palette and lossless formats,
// close in JPEG.
inline Picture blocks(std::uint32_t w, std::uint32_t h, Layout layout = Layout::Rgb) {
  static const std::uint8_t kColours[][3] = {{200, 30, 30}, {30, 160, 40}, {20, 40, 210}, {240, 230, 60}};
  Picture p = blank_picture(w, h, layout);
  const int n = channels(layout);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* c = kColours[((x / 8) + (y / 8)) % 4];
      std::uint8_t* o = &p.pixels[(std::size_t{y} * w + x) * n];
      if (n >= 3) {
        o[0] = c[0];
        o[1] = c[1];
        o[2] = c[2];
      } else {
        o[0] = c[1];
      }
      if (has_alpha(layout)) o[n - 1] = 255;
    }
  }
  return p;
}

// Deterministic noise, which compresses badly at every quality.
inline Picture noise(std::uint32_t w, std::uint32_t h) {
  Picture p = blank_picture(w, h, Layout::Rgb);
  std::uint32_t state = 12345;
  for (std::uint8_t& v : p.pixels) {
    state = state * 1664525U + 1013904223U;
    v = static_cast<std::uint8_t>(state >> 24);
  }
  return p;
}

inline const std::uint8_t* pixel(const Picture& p, std::uint32_t x, std::uint32_t y) {
  return &p.pixels[(std::size_t{y} * p.width + x) * channels(p.layout)];
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A fresh empty folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    path_ = std::filesystem::temp_directory_path() /
            ("qv-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

  // Names of everything in the folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static int& counter() {
    static int value = 0;
    return value;
  }
  std::filesystem::path path_;
};

}  // namespace qv::image::testing

// A Word package converted by the built qv: the words of its PDF with their boxes, and
// its pages as pixels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "docx_fixture.h"

namespace kestrevane::parser::docx::testing {

namespace rt = kestrevane::render::testing;

// Positions are the tool's bounding box in points from the page's top left corner: x and right are
// its sides, y is its top. Pages count from 1.
struct Word {
  std::string text;
  double x = 0;
  double right = 0;
  double y = 0;
  int page = 0;
};

class Converted {
 public:
  explicit Converted(const Parts& parts) {
    rt::write_bytes(dir_.path() / "x.docx", zip_parts(parts));
    const auto result =
        rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir_.path() / "x.docx").string() + "' pdf 2>&1");
    // An EXPECT, since an ASSERT cannot return from a constructor: after a failed conversion the
    // object still exists, with whatever words and pages the next command yields.
    EXPECT_EQ(result.exit_code, 0) << result.out;
    const auto listed = rt::run_command("pdftotext -bbox '" + pdf().string() + "' - 2>&1");
    // The groups are left, top, right and text, so the push below takes the third before the
    // second to fit Word. The text keeps the tool's escaping.
    const std::regex word_re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    int page = 0;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
      // A page's opening tag comes before its words, so the first word already gets page 1 and the
      // final count is the page total.
      if (line.find("<page ") != std::string::npos) ++page;
      std::smatch m;
      if (std::regex_search(line, m, word_re)) {
        words_.push_back({m[4], std::stod(m[1]), std::stod(m[3]), std::stod(m[2]), page});
      }
    }
    pages_ = page;
  }

  std::filesystem::path pdf() const { return dir_.path() / "x.pdf"; }
  int pages() const { return pages_; }
  const std::vector<Word>& words() const { return words_; }

  // Compares whole words and returns the first match in the tool's order; page 0 searches the
  // whole document.
  std::optional<Word> find(const std::string& text, int page = 0) const {
    for (const Word& word : words_) {
      if (word.text == text && (page == 0 || word.page == page)) return word;
    }
    return std::nullopt;
  }

  std::string page_text(int page) const {
    std::string out;
    for (const Word& word : words_) {
      if (word.page == page) out += word.text + " ";
    }
    return out;
  }

  // The colour at (x, y) pt of `page` rendered at 72 dpi.
  std::optional<std::array<int, 3>> pixel(int page, int x, int y) const {
    const Raster* raster = rendered(page);
    if (!raster || x < 0 || y < 0 || x >= raster->width || y >= raster->height) return std::nullopt;
    // At 72 dpi a pixel is one point, and each takes three bytes, row by row from the top: on a
    // page 612 wide, (10, 2) lies (2 * 612 + 10) * 3 = 3702 bytes past the start.
    const std::size_t at = raster->start + (static_cast<std::size_t>(y) * raster->width + x) * 3;
    if (at + 2 >= raster->bytes.size()) return std::nullopt;
    return std::array<int, 3>{raster->bytes[at], raster->bytes[at + 1], raster->bytes[at + 2]};
  }

  // The smallest box (left, top, right, bottom, in pt) of the pixels of `page` near `rgb`.
  std::optional<std::array<int, 4>> colour_box(int page, std::array<int, 3> rgb) const {
    // A failed render is not cached, so without this probe the loops would run pdftoppm again for
    // each of 612 * 792 points.
    if (!pixel(page, 0, 0)) return std::nullopt;
    std::optional<std::array<int, 4>> box;
    for (int y = 0; y < 792; ++y) {
      for (int x = 0; x < 612; ++x) {
        const auto colour = pixel(page, x, y);
        if (!colour || std::abs((*colour)[0] - rgb[0]) > 40 || std::abs((*colour)[1] - rgb[1]) > 40 ||
            std::abs((*colour)[2] - rgb[2]) > 40) {
          continue;
        }
        // Both ends are inclusive: a lone match at (5, 7) gives 5, 7, 5, 7.
        if (!box) box = std::array<int, 4>{x, y, x, y};
        (*box)[0] = std::min((*box)[0], x);
        (*box)[1] = std::min((*box)[1], y);
        (*box)[2] = std::max((*box)[2], x);
        (*box)[3] = std::max((*box)[3], y);
      }
    }
    return box;
  }

 private:
  struct Raster {
    std::vector<std::uint8_t> bytes;
    std::size_t start = 0;
    int width = 0;
    int height = 0;
  };

  // Renders a page on first use and keeps it; the returned pointer survives later renders because
  // map nodes do not move.
  const Raster* rendered(int page) const {
    if (const auto found = rasters_.find(page); found != rasters_.end()) return &found->second;
    const std::filesystem::path stem = dir_.path() / ("page" + std::to_string(page));
    const std::string p = std::to_string(page);
    if (rt::run_command("pdftoppm -r 72 -f " + p + " -l " + p + " -singlefile '" + pdf().string() + "' '" +
                        stem.string() + "' 2>&1")
            .exit_code != 0) {
      return nullptr;
    }
    Raster raster;
    raster.bytes = rt::read_bytes(stem.string() + ".ppm");
    std::istringstream header(
        std::string(raster.bytes.begin(), raster.bytes.begin() + std::min<std::size_t>(raster.bytes.size(), 64)));
    std::string magic;
    int max = 0;
    header >> magic >> raster.width >> raster.height >> max;
    if (magic != "P6") return nullptr;
    // One whitespace byte parts the header from the pixels: with lines P6, 612 792 and 255,
    // reading stops at byte 14 and the pixels start at 15.
    raster.start = static_cast<std::size_t>(header.tellg()) + 1;
    return &rasters_.emplace(page, std::move(raster)).first->second;
  }

  mutable std::map<int, Raster> rasters_;
  rt::TempDir dir_;
  std::vector<Word> words_;
  int pages_ = 0;
};

inline bool tools_available() { return rt::tool_available("pdftotext") && rt::tool_available("pdftoppm"); }

}  // namespace kestrevane::parser::docx::testing

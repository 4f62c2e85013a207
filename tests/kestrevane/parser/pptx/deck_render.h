// Decks converted through the built qv and their pages looked at as pixels and text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "../../render/test_support.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx::looks {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

// Fails the test when `from` is not in `text`.
void replace_first(std::string& text, std::string_view from, std::string_view to);

std::string emu(double pt);
std::string xfrm(double x, double y, double w, double h, const std::string& attributes = "");

// A shape as PowerPoint writes one: its properties, a style block and an empty text body.
std::string preset_shape(const std::string& preset, double x, double y, double w, double h,
                         const std::string& xfrm_attributes = "", const std::string& fill = "FF0000");

struct Converted {
  int exit_code = -1;
  std::string output;
  fs::path pdf;
};

Converted convert(const rt::TempDir& dir, const testing::Parts& parts);

// A page rendered at one pixel per point.
struct Raster {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(double x, double y) const;
};

Raster render_page(const fs::path& pdf, int page, const fs::path& dir);

bool is_white(const std::array<int, 3>& c);
bool is_red(const std::array<int, 3>& c);
bool is_blue(const std::array<int, 3>& c);
bool is_green(const std::array<int, 3>& c);
bool is_dark(const std::array<int, 3>& c);

std::string page_text(const fs::path& pdf, int page);
bool tools_present();

// Pictures of the first slide: relationship id, file name under ppt/media, bytes.
void add_slide_media(testing::Parts& parts,
                     const std::vector<std::tuple<std::string, std::string, std::vector<std::uint8_t>>>& media);

// Left half red, right half blue.
std::vector<std::uint8_t> red_blue_png(std::uint32_t side);

}  // namespace kestrevane::parser::pptx::looks

// What an SVG may ask of the engine's SVG reader.
#include "kestrevane/pictures/svg_check.h"

#include <gtest/gtest.h>

#include <string>

#include "image/encode.h"
#include "tests/kestrevane/pictures/picture_fixtures.h"

namespace kestrevane::testing {
namespace {

// Left open on purpose: whoever appends to it adds the closing tag. The xlink prefix is declared
// here because the cases use xlink:href.
const std::string kOpen = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)";

// Packs three bytes into 24 bits and writes them as four 6-bit digits. Bytes missing at the end
// count as zero and their digits become '=': the single byte 0x4D gives 19 and 16, so "TQ==".
// Empty data gives an empty string.
std::string base64(const std::vector<std::uint8_t>& data) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (i + 1 < data.size() ? data[i + 1] << 8 : 0) |
                            (i + 2 < data.size() ? data[i + 2] : 0);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < data.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? digits[n & 63] : '=';
  }
  return out;
}

// The element asks for 4 by 4 whatever the PNG inside declares, so an oversized bitmap can be
// caught only by decoding the data and reading its header.
std::string embedded(const std::vector<std::uint8_t>& png) {
  return kOpen + R"(<image width="4" height="4" xlink:href="data:image/png;base64,)" + base64(png) + R"("/></svg>)";
}

// The depth counts the groups alone; the root element comes on top of it.
std::string nested_groups(int depth) {
  std::string svg = kOpen;
  for (int i = 0; i < depth; ++i) svg += "<g>";
  for (int i = 0; i < depth; ++i) svg += "</g>";
  return svg + "</svg>";
}

// These mark the accepted side of the limits: 10^3 = 1000 rectangles through nested uses, 200
// nested groups, an internal entity used once, and a feImage that points at an element of the same
// document.
TEST(SvgCheck, OrdinaryDrawingsPass) {
  const std::string cases[] = {
      kOpen + R"(<rect width="10" height="10"/></svg>)",
      nested_uses(3),
      R"(<!DOCTYPE svg [<!ENTITY ns "http://www.w3.org/2000/svg">]><svg xmlns="&ns;"><rect width="1" height="1"/></svg>)",
      embedded(qv::image::encode_png(striped(4, 4)).value()),
      kOpen + R"(<filter id="f"><feImage xlink:href="#r"/></filter><rect id="r" width="1" height="1"/></svg>)",
      nested_groups(200),
  };
  // The nested cases run long, so a failure prints just the first 160 characters.
  for (const std::string& svg : cases) EXPECT_TRUE(pictures::check_svg_for_engine(svg)) << svg.substr(0, 160);
}

// The refused side of the same limits: 10^7 rectangles, 300 nested groups, a group that uses
// itself, and images that point outside the document.
TEST(SvgCheck, DrawingsThatWouldOverwhelmOrFailTheReaderAreRefused) {
  // Small on purpose: "&b;" expands to five times ten characters, 50 in all, so this case does not
  // rest on a large expansion.
  std::string laughs = R"(<!DOCTYPE svg [<!ENTITY a "hahahahaha"><!ENTITY b "&a;&a;&a;&a;&a;">]><svg>)";
  const std::string cases[] = {
      nested_uses(7),
      kOpen + R"(<g id="loop"><use xlink:href="#loop"/></g></svg>)",
      laughs + "&b;</svg>",
      R"(<!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">]><svg>&x;</svg>)",
      kOpen + R"(<image width="1" height="1" href="https://example.invalid/a.png"/></svg>)",
      kOpen + R"(<image width="1" height="1" xlink:href="logo.png"/></svg>)",
      embedded(png_declaring(60'000, 60'000)),
      nested_groups(300),
  };
  for (const std::string& svg : cases) EXPECT_FALSE(pictures::check_svg_for_engine(svg)) << svg.substr(0, 160);
}

// The engine rasterises every element drawn through a filter over its filter region: one
// Word picture of 200 blurred rectangles took minutes. 16 filtered elements pass; past that,
// counted through <use>, the picture is refused and left out.
TEST(SvgCheck, ElementsDrawnThroughFiltersAreBounded) {
  const std::string blur = R"x(<filter id="b"><feGaussianBlur stdDeviation="5"/></filter>)x";
  // The attribute text is pasted into the tag as it stands, so a filter can be given as an
  // attribute or inside a style.
  const auto rects = [&](int count, const std::string& attribute) {
    std::string svg = kOpen + blur;
    for (int i = 0; i < count; ++i) svg += "<rect width=\"9\" height=\"9\" " + attribute + "/>";
    return svg + "</svg>";
  };
  // The raw strings need the x delimiter because url(#b)" holds the two characters that would end
  // a plain one.
  std::string used = kOpen + blur + R"x(<rect id="r" width="9" height="9" filter="url(#b)"/>)x";
  // The filter attribute appears once in this text, so counting attributes would find 1; the 17
  // comes from following the references.
  for (int i = 0; i < 16; ++i) used += R"(<use xlink:href="#r"/>)";
  used += "</svg>";
  struct Case {
    std::string svg;
    bool passes;
  };
  const Case cases[] = {
      {rects(16, R"x(filter="url(#b)")x"), true},
      {rects(17, R"x(filter="url(#b)")x"), false},
      {rects(17, R"x(style="fill:red; filter:url(#b)")x"), false},
      {rects(17, R"x(style="fill:url(#g)")x"), true},  // a paint server is no filter
      {rects(17, R"(filter="none")"), true},
      {used, false},  // 1 + 16 drawn
  };
  for (const Case& c : cases) EXPECT_EQ(pictures::check_svg_for_engine(c.svg).ok(), c.passes) << c.svg.substr(0, 200);
}

}  // namespace
}  // namespace kestrevane::testing

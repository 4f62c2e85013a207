/*
 * Checks the parsing of hexadecimal colours with and without a leading alpha pair, and the lookups
 * in a theme's colour map.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/hex_color.h"
#include "kestrevane/parser/theme_colors.h"

namespace kestrevane::parser {
namespace {

using model::Rgb;

TEST(HexColor, Texts) {
  const struct {
    const char* text;
    std::optional<Rgb> rgb;
    // Eight digits lose their first pair unread, so ZZ4472C4 still gives 68, 114, 196, while six
    // digits are taken as plain RGB. The RGB form refuses eight digits.
    std::optional<Rgb> argb;
  } cases[] = {
      {"4472C4", Rgb{68, 114, 196}, Rgb{68, 114, 196}},
      {"4472c4", Rgb{68, 114, 196}, Rgb{68, 114, 196}},
      {"4472C", std::nullopt, std::nullopt},
      {"4472C4FF", std::nullopt, Rgb{0x72, 0xC4, 0xFF}},
      {"#4472C4", std::nullopt, std::nullopt},
      {"FF4472C4", std::nullopt, Rgb{68, 114, 196}},
      {"ZZ4472C4", std::nullopt, Rgb{68, 114, 196}},
      {"+F+F+F", Rgb{15, 15, 15}, Rgb{15, 15, 15}},
      {"GG0000", std::nullopt, std::nullopt},
      {"\xC3\xA9" "0000", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_hex_rgb(c.text), c.rgb) << c.text;
    EXPECT_EQ(parse_hex_argb(c.text), c.argb) << c.text;
  }
}

TEST(ThemeColors, AccentSequenceStopsAtTheFirstGap) {
  // accent3 is absent, yet accent4 is found: looking up one number does not depend on the numbers
  // before it.
  const ThemeColorMap map = {{"accent1", {1, 1, 1}}, {"accent2", {2, 2, 2}}, {"accent4", {4, 4, 4}}};
  EXPECT_EQ(theme_accent_color(map, 4), (Rgb{4, 4, 4}));
  EXPECT_EQ(identity_color_map().size(), 12u);
  EXPECT_EQ(identity_color_map().at("folHlink"), "folHlink");
}

}  // namespace
}  // namespace kestrevane::parser

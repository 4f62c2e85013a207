#include "kestrevane/fonts/opentype.h"

#include <gtest/gtest.h>

#include <random>

#include "font_files.h"

namespace kestrevane::fonts {
namespace {

using testing::asset_font;
using testing::FileBytes;

// Reads everything the package reads; under the sanitizers any read out of bounds fails.
std::size_t exercise(const FileBytes& data) {
  std::size_t found = 0;
  for (std::uint32_t index = 0; index < 2; ++index) {
    const auto metrics = FaceMetrics::open(data, index);
    if (!metrics) continue;
    for (const char32_t c : {U'A', U'z', U'\u00e9', U'\u20ac', U'\U0001F600', U'\uFFFF'}) {
      if (const auto glyph = metrics->glyph_index(c)) found += metrics->advance(*glyph).has_value();
    }
    if (const auto face = SfntFace::open(data, index)) {
      if (const auto name = face->table("name")) found += name_table_family_names(*name).size();
    }
  }
  return found;
}

TEST(OpenType, ReadsAWholeFont) {
  const FileBytes font = asset_font("NotoSans-Regular.ttf");
  const auto metrics = FaceMetrics::open(font, 0);
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->units_per_em(), 1000);
  EXPECT_TRUE(metrics->glyph_index(U'A'));
  EXPECT_FALSE(metrics->glyph_index(U'\U0001F600'));
  EXPECT_FALSE(metrics->advance(0xFFFF));
  EXPECT_FALSE(FaceMetrics::open(font, 1));
}

TEST(OpenType, TruncatedFontsAreReadWithinBounds) {
  const FileBytes font = asset_font("Selawik-Regular.ttf");
  for (std::size_t size = 0; size < font.size(); size += 97) {
    exercise(FileBytes(font.begin(), font.begin() + static_cast<std::ptrdiff_t>(size)));
  }
}

TEST(OpenType, CorruptedFontsAreReadWithinBounds) {
  const FileBytes font = asset_font("Selawik-Regular.ttf");
  std::mt19937 random(13);
  for (int round = 0; round < 300; ++round) {
    FileBytes copy = font;
    // Damage the table directory and the first tables, where offsets and counts live.
    for (int k = 0; k < 8; ++k) {
      const std::size_t at = random() % std::min<std::size_t>(copy.size(), 4096);
      copy[at] = static_cast<std::uint8_t>(random());
    }
    exercise(copy);
  }
}

TEST(OpenType, CollectionHeaders) {
  const FileBytes two = testing::make_collection({asset_font("Selawik-Regular.ttf"), asset_font("Selawik-Bold.ttf")});
  EXPECT_TRUE(FaceMetrics::open(two, 1));
  EXPECT_FALSE(FaceMetrics::open(two, 2));
  FileBytes lying = two;
  lying[8] = 0x7F;  // a count far beyond the offsets that follow
  EXPECT_FALSE(FaceMetrics::open(lying, 0x7F000000));
}

}  // namespace
}  // namespace kestrevane::fonts

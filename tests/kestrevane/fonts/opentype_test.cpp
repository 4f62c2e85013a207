/*
 * Compares the font reader's answers with fonts whose contents are known, and feeds it damaged
 * ones to see that it stays within bounds. Small helpers write a minimal font byte by byte around
 * a chosen character map, while expected_glyphs works out the same mapping straight from the
 * ranges, so reader and expectation share no code. The damage tests use real fonts and judge no
 * values: exercise only has to return without a bad read.
 */
#include "kestrevane/fonts/opentype.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "font_files.h"

namespace kestrevane::fonts {
namespace {

using testing::asset_font;
using testing::FileBytes;

// Reads everything the package reads; under the sanitizers any read out of bounds fails.
std::size_t exercise(const FileBytes& data) {
  std::size_t found = 0;
  // Index 1 exists only in a collection; for a single font it tries the path that refuses a face.
  for (std::uint32_t index = 0; index < 2; ++index) {
    const auto metrics = FaceMetrics::open(data, index);
    if (!metrics) continue;
    // The characters reach from ASCII to beyond 16 bits, and U+FFFF hits the closing segment of a
    // format 4 map.
    for (const char32_t c : {U'A', U'z', U'\u00e9', U'\u20ac', U'\U0001F600', U'\uFFFF'}) {
      if (const auto glyph = metrics->glyph_index(c)) found += metrics->advance(*glyph).has_value();
    }
    if (const auto face = SfntFace::open(data, index)) {
      if (const auto name = face->table("name")) found += name_table_family_names(*name).size();
    }
  }
  return found;
}

// A hand-made character map: each subtable a list of ranges, in the order the font lists them.
struct CmapRange {
  char32_t first;
  char32_t last;
  std::uint16_t delta;               // format 4 idDelta, or the format 12 start glyph
  std::vector<std::uint16_t> array;  // format 4 glyph array for the range, when not by delta
};
struct CmapSub {
  std::uint16_t format;  // 4 or 12
  std::vector<CmapRange> ranges;
};

// Font files are big-endian, so the high byte goes first: 1000 is written as 03 E8.
void append16(FileBytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void append32(FileBytes& out, std::uint32_t v) {
  append16(out, static_cast<std::uint16_t>(v >> 16));
  append16(out, static_cast<std::uint16_t>(v));
}

FileBytes format4_table(const std::vector<CmapRange>& ranges) {
  std::vector<CmapRange> segs = ranges;
  // Format 4 must end with a segment for 0xFFFF. Its delta of 1 wraps 0xFFFF round to glyph 0,
  // which means no glyph.
  segs.push_back({0xFFFF, 0xFFFF, 1, {}});
  const auto n = static_cast<std::uint16_t>(segs.size());
  FileBytes t;
  // The second value is the table's length, left at zero until the size is known at the end.
  append16(t, 4), append16(t, 0), append16(t, 0), append16(t, static_cast<std::uint16_t>(2 * n));
  append16(t, 0), append16(t, 0), append16(t, 0);
  for (const auto& s : segs) append16(t, static_cast<std::uint16_t>(s.last));
  // The format puts a padding word between the end codes and the start codes.
  append16(t, 0);
  for (const auto& s : segs) append16(t, static_cast<std::uint16_t>(s.first));
  for (const auto& s : segs) append16(t, s.delta);
  std::size_t array_at = 0;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    // The offset counts bytes from this very entry to the range's glyphs, so it spans the entries
    // left in this list plus the arrays already placed. In a list of five segments, the second has
    // four entries left, itself included, so the first array lies 8 bytes on. Zero means the range
    // maps by delta alone.
    append16(t, segs[i].array.empty() ? 0 : static_cast<std::uint16_t>(2 * (segs.size() - i) + 2 * array_at));
    array_at += segs[i].array.size();
  }
  for (const auto& s : segs) {
    for (const std::uint16_t g : s.array) append16(t, g);
  }
  t[2] = static_cast<std::uint8_t>(t.size() >> 8), t[3] = static_cast<std::uint8_t>(t.size());
  return t;
}

FileBytes format12_table(const std::vector<CmapRange>& groups) {
  FileBytes t;
  // The length is a 16-byte header plus 12 bytes per group, so three groups make 52.
  append16(t, 12), append16(t, 0), append32(t, static_cast<std::uint32_t>(16 + 12 * groups.size())), append32(t, 0);
  append32(t, static_cast<std::uint32_t>(groups.size()));
  for (const auto& g : groups) append32(t, g.first), append32(t, g.last), append32(t, g.delta);
  return t;
}

FileBytes font_with_cmap(const std::vector<CmapSub>& subs) {
  FileBytes cmap;
  append16(cmap, 0), append16(cmap, static_cast<std::uint16_t>(subs.size()));
  std::vector<FileBytes> bodies;
  // Offsets count from the start of cmap, past its 4-byte header and 8 bytes per record: with two
  // subtables, the first body starts at 20.
  std::uint32_t at = static_cast<std::uint32_t>(4 + 8 * subs.size());
  for (const CmapSub& sub : subs) {
    // Platform 3 with encoding 10 marks a map of the full Unicode range, and encoding 1 one
    // limited to 16 bits.
    append16(cmap, 3), append16(cmap, sub.format == 12 ? 10 : 1), append32(cmap, at);
    bodies.push_back(sub.format == 12 ? format12_table(sub.ranges) : format4_table(sub.ranges));
    at += static_cast<std::uint32_t>(bodies.back().size());
  }
  for (const FileBytes& body : bodies) cmap.insert(cmap.end(), body.begin(), body.end());
  FileBytes head(54, 0), hhea(36, 0), maxp(6, 0), hmtx(4, 0);
  head[18] = 0x03, head[19] = 0xE8;  // 1000 units
  // One entry in hmtx is enough, as glyphs past the last entry repeat its advance.
  hhea[35] = 1;
  // The glyph count is 65535, so even the high ids that a delta of 0xFF00 gives, such as 0xFF7C
  // for U+007C, are below it.
  maxp[4] = 0xFF, maxp[5] = 0xFF;
  const std::vector<std::pair<const char*, FileBytes*>> tables = {
      {"cmap", &cmap}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx}, {"maxp", &maxp}};
  FileBytes font;
  append32(font, 0x00010000), append16(font, static_cast<std::uint16_t>(tables.size())), append16(font, 0), append16(font, 0),
      append16(font, 0);
  // The directory takes 12 bytes plus 16 per table, so with five tables the first one starts at
  // byte 92.
  std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
  for (const auto& [tag, data] : tables) {
    for (int k = 0; k < 4; ++k) font.push_back(static_cast<std::uint8_t>(tag[k]));
    append32(font, 0), append32(font, offset), append32(font, static_cast<std::uint32_t>(data->size()));
    offset += static_cast<std::uint32_t>(data->size());
  }
  for (const auto& entry : tables) font.insert(font.end(), entry.second->begin(), entry.second->end());
  return font;
}

// What the font maps each character to: the first subtable that has a glyph for it.
std::map<char32_t, std::uint16_t> expected_glyphs(const std::vector<CmapSub>& subs) {
  std::map<char32_t, std::uint16_t> glyphs;
  for (const CmapSub& sub : subs) {
    for (const CmapRange& r : sub.ranges) {
      for (char32_t c = r.first; c <= r.last; ++c) {
        std::uint16_t g = 0;
        if (sub.format == 12) {
          g = static_cast<std::uint16_t>(r.delta + (c - r.first));
        } else if (r.array.empty()) {
          // The sum is cut to 16 bits, as format 4 counts modulo 65536.
          g = static_cast<std::uint16_t>(c + r.delta);
        } else if (r.array[c - r.first] != 0) {
          // A zero in the array is a hole and stays one: the delta is added only to entries that
          // are not zero.
          g = static_cast<std::uint16_t>(r.array[c - r.first] + r.delta);
        }
        // try_emplace keeps the first glyph found, so earlier subtables win. In the second map
        // below, U+007F stays at 70, while the hole at U+0080 is filled by format 12 with 300 + 32
        // = 332.
        if (g != 0) glyphs.try_emplace(c, g);
      }
    }
  }
  return glyphs;
}

// ASCII, looked up ahead for the whole face, must give what any other character's lookup
// gives: ranges that straddle 0x80, array-mapped glyphs with holes, and a later subtable
// filling what an earlier one leaves.
TEST(OpenType, CharacterMapsAgreeAcrossTheAsciiEdge) {
  const std::vector<std::vector<CmapSub>> maps = {
      {{4, {{0x20, 0x3F, 10, {}}, {0x41, 0x44, 0, {50, 0, 52, 53}}, {0x61, 0x7A, 3, {}}, {0x7C, 0x90, 0xFF00, {}}}}},
      {{4, {{0x30, 0x39, 5, {}}, {0x7F, 0x81, 0, {70, 0, 72}}}},
       {12, {{0x20, 0x40, 200, {}}, {0x60, 0x85, 300, {}}, {0x1F600, 0x1F601, 400, {}}}}},
      {{12, {{0x41, 0x5A, 20, {}}, {0x7E, 0x100, 90, {}}}}, {4, {{0x00, 0x7F, 500, {}}}}},
      {{4, {}}, {12, {}}},
  };
  for (std::size_t k = 0; k < maps.size(); ++k) {
    const FileBytes font = font_with_cmap(maps[k]);
    const auto metrics = FaceMetrics::open(font, 0);
    ASSERT_TRUE(metrics) << k;
    const auto expected = expected_glyphs(maps[k]);
    for (char32_t c = 0; c < 0x110; ++c) {
      const auto found = expected.find(c);
      const std::optional<std::uint16_t> want =
          found == expected.end() ? std::nullopt : std::optional<std::uint16_t>(found->second);
      // A character without a glyph must come back as no value, not as glyph 0.
      EXPECT_EQ(metrics->glyph_index(c), want) << "font " << k << " U+" << std::hex << static_cast<std::uint32_t>(c);
    }
  }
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
  // The step is odd, so the cuts fall at every byte alignment, starting from an empty file. Each
  // cut is copied into its own buffer, so a read past it leaves the allocation and the sanitizers
  // can see it.
  for (std::size_t size = 0; size < font.size(); size += 97) {
    exercise(FileBytes(font.begin(), font.begin() + static_cast<std::ptrdiff_t>(size)));
  }
}

TEST(OpenType, CorruptedFontsAreReadWithinBounds) {
  const FileBytes font = asset_font("Selawik-Regular.ttf");
  // The fixed seed gives the same damage on every run, so a failing round can be repeated.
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
  // This is the top byte of the 32-bit face count, turning 2 into 0x7F000002. The index asked for
  // is below that count, so only a check against the file's real size can refuse it.
  lying[8] = 0x7F;  // a count far beyond the offsets that follow
  EXPECT_FALSE(FaceMetrics::open(lying, 0x7F000000));
}

}  // namespace
}  // namespace kestrevane::fonts

/*
 * Checks text widths and vertical metrics for charts, which come either from built-in tables or
 * from a font face. The tables are first compared with real faces, then the estimates are checked
 * on both paths. Renamed copies of Noto Sans stand in for tabled families, so that a result
 * reveals which path produced it. A FontScope supplies faces for as long as it lives, and the
 * cache tests depend on whether one is active: lookups made inside it leave no cache entries,
 * while those outside it do.
 */
#include "kestrevane/fonts/chart_text_metrics.h"

#include <gtest/gtest.h>

#include "font_files.h"
#include "kestrevane/fonts/chart_width_tables.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/fonts/opentype.h"

namespace kestrevane::fonts {
namespace {

using testing::asset_font;
using testing::FileBytes;
using testing::FontScope;
using testing::put_table_u16;
using testing::renamed_font;

// The tables hold raw advances for the printable ASCII range, indexed by code - 0x20, so 'A'
// (0x41) is entry 33. The comparison needs faces of 2048 units per em, hence the check before the
// loop. Carlito is read from its installed path, so the test depends on that font being present.
TEST(ChartWidthTables, EqualTheFacesTheyCameFrom) {
  const struct {
    const WidthTable& table;
    FileBytes font;
  } cases[] = {
      {kCalibriRegularWidths, testing::read_file("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf")},
      {kSegoeUiRegularWidths, asset_font("Selawik-Regular.ttf")},
      {kSegoeUiBoldWidths, asset_font("Selawik-Bold.ttf")},
  };
  for (const auto& c : cases) {
    const auto metrics = FaceMetrics::open(c.font, 0);
    ASSERT_TRUE(metrics);
    ASSERT_EQ(metrics->units_per_em(), 2048);
    for (char32_t code = 0x20; code <= 0x7E; ++code) {
      const auto glyph = metrics->glyph_index(code);
      ASSERT_TRUE(glyph);
      EXPECT_EQ(c.table[code - 0x20], metrics->advance(*glyph)) << static_cast<char>(code);
    }
  }
}

// A width is the sum of the advances over 2048: four Calibri digits of 1038 give 4152 / 2048 =
// 2.02734375. Dividing whole numbers by a power of two is exact here, which is why EXPECT_EQ is
// used on doubles.
TEST(EstimateTextWidth, Tables) {
  const struct {
    std::string_view family;
    bool bold;
    std::string_view text;
    double em;
  } cases[] = {
      {"Segoe UI", true, "A", 0.703125},
      {"Segoe UI", false, "A", 1321 / 2048.0},
      {"SEGOE-UI", false, "W.", (1913 + 444) / 2048.0},
      {"segoe ui", true, "mi", (1876 + 582) / 2048.0},
      {"Calibri", false, "2024", 2.02734375},
      {"Avenir Next LT Pro", false, "Aim 2.5", (1434 + 512 + 1808 + 512 + 1188 + 532 + 1188) / 2048.0},
      {"Calibri", false, "", 0},
      {"Segoe UI", true, "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(estimate_text_width_em(c.family, c.bold, c.text), c.em) << c.family << " " << c.text;
  }
}

TEST(EstimateTextWidth, EverythingElseThroughTheFace) {
  // Noto Sans under the table families' names, so the general measurement shows.
  const FileBytes noto = asset_font("NotoSans-Regular.ttf");
  // The scope must be alive for all the calls below, as it supplies the faces under these names.
  const FontScope scope({renamed_font(noto, {"Segoe UI"}), renamed_font(noto, {"Calibri"}),
                         renamed_font(noto, {"Calibri Light"}), renamed_font(noto, {"Avenir Next LT Pro"})});
  const struct {
    std::string_view family;
    bool bold;
    std::string_view text;
  } cases[] = {
      {"Segoe UI", false, "Caf\xC3\xA9"}, {"Segoe UI", true, "a\tb"}, {"Calibri", false, "a\nb"},
      {"Calibri", true, "2024"},          {"Calibri Light", false, "2024"}, {"Avenir Next LT Pro", false, "Ab"},
      {"Avenir Next LT Pro", true, "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(estimate_text_width_em(c.family, c.bold, c.text), measure_text_width_em(c.family, c.bold, c.text))
        << c.family << " " << c.text;
  }
  // Noto Sans has no glyph for a tab: the table's space width is not taken for it.
  EXPECT_FALSE(estimate_text_width_em("Segoe UI", true, "a\tb"));
  // The loop would also pass if both functions returned nothing, so this makes sure that a real
  // width was measured for the accented text.
  EXPECT_TRUE(estimate_text_width_em("Segoe UI", false, "Caf\xC3\xA9"));
  // The table would have said otherwise.
  EXPECT_NE(*measure_text_width_em("Calibri", false, "2024"), 2.02734375);
  // An unknown family and an empty name both give no width, rather than a guess.
  EXPECT_FALSE(estimate_text_width_em("Kest Nowhere", false, "A"));
  EXPECT_FALSE(estimate_text_width_em("", false, "A"));
}

TEST(MeasureLabelWidths, AllOrNothing) {
  const std::vector<std::string> labels = {"2024", "", "A"};
  const auto widths = measure_label_widths("Calibri", false, labels);
  ASSERT_TRUE(widths);
  // An empty label has width 0 and counts as measured, so it does not make the whole list fail.
  EXPECT_EQ(*widths, (std::vector<double>{2.02734375, 0, 1185 / 2048.0}));
  // No face has a glyph for U+10FFFD, so the general measurement fails on it.
  const std::vector<std::string> one_unmeasurable = {"A", "\xF4\x8F\xBF\xBD", "B"};
  EXPECT_FALSE(measure_label_widths("Calibri", false, one_unmeasurable));
  // With no labels there is nothing to fail, so even an unknown family gives an empty list and not
  // a missing one.
  EXPECT_EQ(measure_label_widths("Kest Nowhere", false, {}), std::vector<double>{});
}

TEST(ChartFontMetrics, BuiltInRowsWithoutALookup) {
  // Faces named Arial and Calibri in the conversion would give other numbers.
  const FileBytes noto = asset_font("NotoSans-Regular.ttf");
  const FontScope scope({renamed_font(noto, {"Arial"}), renamed_font(noto, {"Calibri"})});
  const auto arial = chart_font_metrics("Arial");
  const auto calibri = chart_font_metrics("CALIBRI");
  ASSERT_TRUE(arial && calibri);
  // Over 2048 units these are 1854, 434 and 2355. The line height exceeds ascent plus descent by
  // 67 units, so it cannot be derived from the other two. For Calibri below, 1950 + 550 is exactly
  // 2500.
  EXPECT_EQ(arial->ascent, 0.9052734375);
  EXPECT_EQ(arial->descent, 0.2119140625);
  EXPECT_EQ(arial->line_height, 1.14990234375);
  EXPECT_EQ(calibri->ascent, 0.9521484375);
  EXPECT_EQ(calibri->descent, 0.2685546875);
  EXPECT_EQ(calibri->line_height, 1.220703125);
}

TEST(ChartFontMetrics, FromTheFace) {
  // Noto Sans: hhea 1069 / -293, gap 0, 1000 units per em.
  FileBytes tall = renamed_font(asset_font("NotoSans-Regular.ttf"), {"Kest Tall"});
  // Offsets 74 and 76 of the OS/2 table hold the Windows ascent and descent. At 1000 units per em
  // they add up to 2.0, more than the 1.362 from hhea, and the larger one is expected as line
  // height.
  put_table_u16(tall, "OS/2", 74, 1500);
  put_table_u16(tall, "OS/2", 76, 500);
  const FontScope scope({renamed_font(asset_font("NotoSans-Regular.ttf"), {"Kest Plain"}), tall});
  const auto plain = chart_font_metrics("Kest Plain");
  ASSERT_TRUE(plain);
  EXPECT_DOUBLE_EQ(plain->ascent, 1.069);
  EXPECT_DOUBLE_EQ(plain->descent, 0.293);
  EXPECT_DOUBLE_EQ(plain->line_height, 1.362);
  // The Windows extents reach past the face's own line height.
  const auto stretched = chart_font_metrics("Kest Tall");
  ASSERT_TRUE(stretched);
  EXPECT_DOUBLE_EQ(stretched->line_height, 2.0);
  EXPECT_FALSE(chart_font_metrics("Kest Nowhere"));
  // Neither the hit nor the miss may be cached while the scope is active, since its faces would
  // otherwise affect later lookups outside it.
  EXPECT_FALSE(cached_chart_face_metrics("Kest Plain"));
  EXPECT_FALSE(cached_chart_face_metrics("Kest Nowhere"));
}

TEST(ChartFontMetrics, CachedOutsideAConversionByNameAsWritten) {
  EXPECT_FALSE(chart_font_metrics("Kest Chart Nowhere"));
  // The result is an optional inside an optional: the outer one says whether an entry exists, the
  // inner one whether a face was found. A remembered miss is thus a set outer value with an empty
  // inner one. The lookup above has to run first, as it creates the entry.
  const auto miss = cached_chart_face_metrics("Kest Chart Nowhere");
  ASSERT_TRUE(miss);
  EXPECT_FALSE(*miss);
  EXPECT_FALSE(cached_chart_face_metrics("kest chart nowhere"));

  const auto carlito = chart_font_metrics("Carlito");  // win 1950 / 550, hhea 1536 / -512 / 452
  ASSERT_TRUE(carlito);
  // The ascent is the Windows value of 1950, not the 1536 from hhea. The line height does not tell
  // them apart, since 1950 + 550 and 1536 + 512 + 452 both make 2500.
  EXPECT_EQ(carlito->ascent, 1950 / 2048.0);
  EXPECT_EQ(carlito->line_height, 2500 / 2048.0);
  EXPECT_TRUE(cached_chart_face_metrics("Carlito"));
}

TEST(FontAscentRatio, OverrideFaceAndCache) {
  {
    // The inner block ends the scope before the Carlito lookups, which need to run outside it to
    // be cached.
    const FontScope scope({asset_font("NotoSans-Regular.ttf")}, "Noto Sans");
    EXPECT_EQ(cached_font_ascent_ratio("Tahoma"), 2049 / 2048.0);
    EXPECT_DOUBLE_EQ(*cached_font_ascent_ratio("Noto Sans"), 1.069);
    EXPECT_FALSE(cached_ascent_ratio_entry("Tahoma"));
  }
  // This ratio uses the hhea ascent of 1536, unlike chart_font_metrics, which reports 1950 for the
  // same face; the two are not interchangeable.
  EXPECT_EQ(cached_font_ascent_ratio("Carlito"), 1536 / 2048.0);
  EXPECT_EQ(cached_ascent_ratio_entry("Carlito"), std::optional<double>(1536 / 2048.0));
  EXPECT_FALSE(cached_font_ascent_ratio("Kest Ascent Nowhere"));
  const auto miss = cached_ascent_ratio_entry("Kest Ascent Nowhere");
  ASSERT_TRUE(miss);
  EXPECT_FALSE(*miss);
}

}  // namespace
}  // namespace kestrevane::fonts

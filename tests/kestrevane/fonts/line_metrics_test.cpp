/*
 * Checks the line metrics taken from a font's tables, from the choice between hhea and OS/2 values
 * up to line heights, gaps and text widths for a family name. Most tests load a bundled font,
 * overwrite a few table fields and compare the result with numbers worked out by hand. A FontScope
 * makes those fonts the ones that family names resolve to while it lives. Tests without one reach
 * the system fonts and the answers cached for them, which tests with a plain scope must not add
 * to.
 */
#include "kestrevane/fonts/line_metrics.h"

#include <gtest/gtest.h>

#include <functional>

#include "font_files.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/opentype.h"
#include "kestrevane/fonts/subst_context.h"

namespace kestrevane::fonts {
namespace {

using testing::asset_font;
using testing::FileBytes;
using testing::put_table_u16;
using testing::renamed_font;
using testing::set_table_length;

// Selawik Regular: hhea 2026 / -431 / gap 0; OS/2 version 4, typo 1491 / -431 / 535,
// win 2026 / 431; 2048 units per em.
VerticalMetrics vertical_of(const FileBytes& font) {
  const auto metrics = FaceMetrics::open(font, 0);
  // A gtest ASSERT needs a function returning void, so a failed open is recorded here and zeros
  // are returned.
  EXPECT_TRUE(metrics);
  return metrics ? metrics->vertical_metrics() : VerticalMetrics{};
}

TEST(FaceVerticalMetrics, TheOpenTypeChoice) {
  struct Case {
    const char* what;
    std::function<void(FileBytes&)> change;
    VerticalMetrics expected;
  };
  // The offsets used below are, in hhea, 4 for the ascender, 6 for the descender and 8 for the
  // gap. In OS/2 they are 0 for the version, 62 for the selection flags, 68 and 70 for the typo
  // ascender and descender, and 74 and 76 for the Windows pair.
  const Case cases[] = {
      {"hhea as it is", [](FileBytes&) {}, {2026, -431, 0}},
      {"hhea line gap", [](FileBytes& f) { put_table_u16(f, "hhea", 8, 90); }, {2026, -431, 90}},
      {"use typo metrics", [](FileBytes& f) { put_table_u16(f, "OS/2", 62, 0x80); }, {1491, -431, 535}},
      {"use typo metrics below version 4",
       [](FileBytes& f) {
         // The flag counts only from version 4 on, so with version 3 the result is that of the
         // unchanged font.
         put_table_u16(f, "OS/2", 62, 0x80);
         put_table_u16(f, "OS/2", 0, 3);
       },
       {2026, -431, 0}},
      {"no hhea ascender", [](FileBytes& f) { put_table_u16(f, "hhea", 4, 0); }, {1491, -431, 535}},
      {"no hhea nor typo ascender",
       [](FileBytes& f) {
         // Each value falls back by itself. The ascender passes two zeros and reaches the Windows
         // 2026, while the descender stays at -431. A single zero in hhea is enough for the gap to
         // come from the typo fields, 535.
         put_table_u16(f, "hhea", 4, 0);
         put_table_u16(f, "OS/2", 68, 0);
       },
       {2026, -431, 535}},
      {"no hhea descender", [](FileBytes& f) { put_table_u16(f, "hhea", 6, 0); }, {2026, -431, 535}},
      {"no hhea, typo or win-typo descender",
       [](FileBytes& f) {
         // With both typo values at zero the typo gap of 535 is not taken either, so the gap is 0.
         // The Windows descent is stored as a positive number, and 400 comes back as -400.
         put_table_u16(f, "hhea", 6, 0);
         put_table_u16(f, "OS/2", 70, 0);
         put_table_u16(f, "OS/2", 68, 0);
         put_table_u16(f, "OS/2", 76, 400);
       },
       {2026, -400, 0}},
      {"OS/2 too short for the Windows fields",
       [](FileBytes& f) {
         put_table_u16(f, "hhea", 4, 0);
         put_table_u16(f, "hhea", 8, 70);
         // The Windows descent ends at byte 78, so this length cuts it off, and the whole table is
         // then passed over. The ascender stays 0 although the typo ascender lies within the 76
         // bytes, and the gap is hhea's 70.
         set_table_length(f, "OS/2", 76);
       },
       {0, -431, 70}},
  };
  for (const Case& c : cases) {
    // Loaded anew for each case, so that changes do not add up.
    FileBytes font = asset_font("Selawik-Regular.ttf");
    c.change(font);
    const VerticalMetrics m = vertical_of(font);
    EXPECT_EQ(m.ascender, c.expected.ascender) << c.what;
    EXPECT_EQ(m.descender, c.expected.descender) << c.what;
    EXPECT_EQ(m.line_gap, c.expected.line_gap) << c.what;
  }
}

// Noto Sans (1000 units per em) renamed, with the Windows ascent and descent given.
FileBytes noto_with_win(const std::string& family, std::uint16_t ascent, std::uint16_t descent) {
  FileBytes font = renamed_font(asset_font("NotoSans-Regular.ttf"), {family});
  // In a font of 1000 units an ascent of 800 is 0.8 em, which keeps the expected values below easy
  // to work out.
  put_table_u16(font, "OS/2", 74, ascent);
  put_table_u16(font, "OS/2", 76, descent);
  return font;
}

TEST(FontWinExtents, WindowsMetricsElseHhea) {
  struct Case {
    const char* what;
    std::function<void(FileBytes&)> change;
    double ascent;
    double descent;
  };
  // The Windows fields are read as signed here. 0xFF00 is -256 and gives a descent of 256 units,
  // while 0x8000 as the ascent is negative and sends both values to hhea.
  const Case cases[] = {
      {"windows", [](FileBytes&) {}, 2026.0 / 2048, 431.0 / 2048},
      {"descent read signed", [](FileBytes& f) { put_table_u16(f, "OS/2", 76, 0xFF00); }, 2026.0 / 2048, 256.0 / 2048},
      {"no windows ascent",
       [](FileBytes& f) {
         put_table_u16(f, "OS/2", 74, 0);
         put_table_u16(f, "hhea", 4, 0xF000);  // -4096: taken by its size
       },
       4096.0 / 2048, 431.0 / 2048},
      {"negative windows ascent", [](FileBytes& f) { put_table_u16(f, "OS/2", 74, 0x8000); }, 2026.0 / 2048,
       431.0 / 2048},
      {"no room for the descent",
       [](FileBytes& f) {
         put_table_u16(f, "OS/2", 74, 1000);
         // A length of 76 still holds the ascent at bytes 74 and 75 but not the descent, which
         // becomes 0 rather than hhea's 431.
         set_table_length(f, "OS/2", 76);
       },
       1000.0 / 2048, 0},
      {"no room for the ascent",
       [](FileBytes& f) {
         put_table_u16(f, "OS/2", 74, 1000);
         // One byte less cuts the ascent in half, so both values come from hhea: 2026 and not the
         // 1000 just written.
         set_table_length(f, "OS/2", 75);
       },
       2026.0 / 2048, 431.0 / 2048},
  };
  for (const Case& c : cases) {
    FileBytes font = asset_font("Selawik-Regular.ttf");
    c.change(font);
    const FaceExtents extents = font_win_extents_em(testing::load_face(font));
    EXPECT_DOUBLE_EQ(extents.ascent, c.ascent) << c.what;
    EXPECT_DOUBLE_EQ(extents.descent, c.descent) << c.what;
  }
}

TEST(FamilyListExtents, LargestSharesSplitTheLine) {
  const testing::FontScope scope({noto_with_win("Kest Eight", 800, 200), noto_with_win("Kest Seven", 700, 300)});
  const std::vector<std::string> one = {"Kest Eight"};
  const auto single = measure_family_list_extents(one);
  ASSERT_TRUE(single);
  // The line is 1.2 em, split in proportion to ascent and descent: 0.8 of a total of 1.0 gives 1.2
  // * 0.8 = 0.96 above and 0.24 below.
  EXPECT_DOUBLE_EQ(single->above, 0.96);
  EXPECT_DOUBLE_EQ(single->below, 1.2 - 0.96);

  const std::vector<std::string> two = {"Kest Eight", "Kest Seven"};
  const auto both = measure_family_list_extents(two);
  ASSERT_TRUE(both);
  // The largest ascent, 0.8, and the largest descent, 0.3, come from different faces and add up to
  // 1.1. About 0.873 em goes above and 0.327 below, still 1.2 together.
  EXPECT_DOUBLE_EQ(both->above, 1.2 * 0.8 / 1.1);
  EXPECT_DOUBLE_EQ(both->below, 1.2 - 1.2 * 0.8 / 1.1);

  EXPECT_FALSE(measure_family_list_extents({}));
  const std::vector<std::string> none = {"Kest Nowhere"};
  // This scope has no Libertinus Serif, so an unknown name gives no extents; the next test adds
  // that face.
  EXPECT_FALSE(measure_family_list_extents(none));
  // Nothing is kept from inside a conversion.
  EXPECT_FALSE(cached_family_extents("Kest Eight"));
}

TEST(FamilyListExtents, UnresolvedFamiliesTakeLibertinusSerif) {
  const testing::FontScope scope({noto_with_win("Libertinus Serif", 900, 300)});
  const std::vector<std::string> families = {"Kest Nowhere", "Kest Elsewhere"};
  const auto extents = measure_family_list_extents(families);
  ASSERT_TRUE(extents);
  // Libertinus Serif stands in for both unknown names: 900 of 900 + 300 is 0.75, so 0.9 em goes
  // above.
  EXPECT_DOUBLE_EQ(extents->above, 1.2 * 0.75);
}

TEST(KnownFamilyOverride, TahomaServedByAnotherFace) {
  struct Case {
    std::string requested;
    std::optional<std::string> face;
    bool overridden;
  };
  // The requested name is compared without regard to case or surrounding spaces. The override
  // applies when no face is known or when the face is not Tahoma itself.
  const Case cases[] = {
      {"Tahoma", "DejaVu Sans", true}, {"  TAHOMA ", std::nullopt, true}, {"tahoma", "Tahoma", false},
      {"Tahoma Bold", "TAHOMA", false}, {"Arial", "DejaVu Sans", false},
  };
  for (const Case& c : cases) {
    const auto face = c.face ? std::optional<std::string_view>(*c.face) : std::nullopt;
    const auto known = known_family_metrics_override(c.requested, face);
    EXPECT_EQ(known.has_value(), c.overridden) << c.requested;
    if (known) {
      EXPECT_EQ(known->ascender, 2049);
      EXPECT_EQ(known->descender, -423);
      EXPECT_EQ(known->line_gap, 0);
      EXPECT_EQ(known->units_per_em, 2048);
    }
  }
}

TEST(FamilyLineMetrics, TahomaOverrideAndOwnFace) {
  {
    const testing::FontScope scope({asset_font("NotoSans-Regular.ttf")}, "Noto Sans");
    const FontLineMetrics tahoma = family_line_metrics(" Tahoma ");
    ASSERT_TRUE(tahoma.present);
    // The numbers are 2049 / 2048, 423 / 2048 and their sum 2472 / 2048. Dividing by a power of
    // two is exact, so no tolerance is needed. Noto Sans serves as the default family here, and
    // its own ascender would have given 1.069.
    EXPECT_EQ(tahoma.top, 1.00048828125);
    EXPECT_EQ(tahoma.descent, 0.20654296875);
    EXPECT_EQ(tahoma.line_height, 1.20703125);
    EXPECT_EQ(family_line_gap("TAHOMA"), 0.0);
  }
  {
    // Noto Sans named Tahoma: hhea 1069 / -293, gap 0, 1000 units per em.
    const testing::FontScope scope({renamed_font(asset_font("NotoSans-Regular.ttf"), {"Tahoma"})});
    const FontLineMetrics own = family_line_metrics("Tahoma");
    ASSERT_TRUE(own.present);
    // A face that carries the name keeps its own metrics: 1069 and 293 units of 1000, together
    // 1.362.
    EXPECT_DOUBLE_EQ(own.top, 1.069);
    EXPECT_DOUBLE_EQ(own.descent, 0.293);
    EXPECT_DOUBLE_EQ(own.line_height, 1.362);
  }
}

// Word stands a line at the Windows ascent and descent where they reach past the hhea
// line (Roboto: win 1.2 em, hhea 1.17).
TEST(FamilyLineMetrics, WindowsMetricsTallerThanHheaMakeTheLine) {
  struct Case {
    const char* what;
    std::function<void(FileBytes&)> change;
    double top;
    double descent;
    double gap;
  };
  // Noto Sans: hhea 1069 / -293, gap 0; OS/2 version 4, typo 1069 / -293 / 0.
  const Case cases[] = {
      {"windows taller", [](FileBytes& f) { put_table_u16(f, "OS/2", 74, 1200); put_table_u16(f, "OS/2", 76, 300); },
       1.2, 0.3, 0.0},
      {"windows taller spends the hhea gap",
       [](FileBytes& f) {
         // The hhea line with its gap is 1.069 + 0.293 + 0.05 = 1.412, less than the Windows 1.2 +
         // 0.3 = 1.5. The Windows values make the line and no gap is left over.
         put_table_u16(f, "hhea", 8, 50);
         put_table_u16(f, "OS/2", 74, 1200);
         put_table_u16(f, "OS/2", 76, 300);
       },
       1.2, 0.3, 0.0},
      {"hhea and its gap taller",
       [](FileBytes& f) {
         // Now hhea with its gap is 1.562, more than 1.5, so it makes the line. The gap of 0.2
         // goes into the top, 1.069 + 0.2 = 1.269, and is also reported by itself.
         put_table_u16(f, "hhea", 8, 200);
         put_table_u16(f, "OS/2", 74, 1200);
         put_table_u16(f, "OS/2", 76, 300);
       },
       1.269, 0.293, 0.2},
      {"typographic metrics asked for",
       [](FileBytes& f) {
         // The typographic flag rules the Windows values out, however tall they are.
         put_table_u16(f, "OS/2", 62, 0x80);
         put_table_u16(f, "OS/2", 74, 1200);
         put_table_u16(f, "OS/2", 76, 300);
       },
       1.069, 0.293, 0.0},
      {"no windows ascent", [](FileBytes& f) { put_table_u16(f, "OS/2", 74, 0); put_table_u16(f, "OS/2", 76, 900); },
       1.069, 0.293, 0.0},
  };
  // The last case has a Windows descent of 900 but no ascent, and that descent is not taken by
  // itself.
  for (const Case& c : cases) {
    FileBytes font = renamed_font(asset_font("NotoSans-Regular.ttf"), {"Kest Tall"});
    c.change(font);
    const testing::FontScope scope({font});
    const FontLineMetrics line = family_line_metrics("Kest Tall");
    ASSERT_TRUE(line.present) << c.what;
    EXPECT_NEAR(line.top, c.top, 1e-9) << c.what;
    EXPECT_NEAR(line.descent, c.descent, 1e-9) << c.what;
    // The gap is already part of the top, so the height is the top and the descent with nothing
    // added.
    EXPECT_NEAR(line.line_height, c.top + c.descent, 1e-9) << c.what;
    // A missing gap becomes -1, which is near none of the expected values and so fails the check.
    EXPECT_NEAR(family_line_gap("Kest Tall").value_or(-1), c.gap, 1e-9) << c.what;
  }
}

TEST(FamilyLineMetrics, ExcludingTheLineGap) {
  FileBytes font = renamed_font(asset_font("NotoSans-Regular.ttf"), {"Kest Gap"});
  put_table_u16(font, "hhea", 8, 100);
  const testing::FontScope scope({font});
  const auto with_gap = measure_runs_font_metrics("Kest Gap", false);
  const auto without = measure_runs_font_metrics("Kest Gap", true);
  ASSERT_TRUE(with_gap && without);
  // The gap of 100 units sits above the text: 1.069 + 0.1 = 1.169, and with the descent of 0.293
  // the height is 1.462. Leaving the gap out lowers the top and the height by 0.1 and does not
  // touch the descent.
  EXPECT_DOUBLE_EQ(with_gap->top, 1.169);
  EXPECT_DOUBLE_EQ(with_gap->line_height, 1.462);
  EXPECT_DOUBLE_EQ(without->top, 1.169 - 0.1);
  EXPECT_DOUBLE_EQ(without->line_height, 1.462 - 0.1);
  EXPECT_DOUBLE_EQ(without->descent, with_gap->descent);
  EXPECT_FALSE(measure_runs_font_metrics("Kest Nowhere", true));
  EXPECT_FALSE(compute_family_line_gap("Kest Nowhere"));
}

TEST(FamilyLineMetrics, CachedOutsideAConversionOnePerName) {
  // Carlito comes with the system fonts the build machine installs: hhea 1536 / -512 / 452.
  const FontLineMetrics first = family_line_metrics("Carlito");
  ASSERT_TRUE(first.present);
  // The gap of 452 is counted in the top, which is 1988 / 2048.
  EXPECT_DOUBLE_EQ(first.top, (1536.0 + 452) / 2048);
  EXPECT_DOUBLE_EQ(first.descent, 512.0 / 2048);
  // Finds the entry stored by the call above, so that call has to come first; the name matches
  // whatever its case.
  const auto shared = cached_family_line_metrics("CARLITO");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->top, first.top);

  // A miss is kept too.
  EXPECT_FALSE(family_line_metrics("Kest Nowhere At All").present);
  const auto miss = cached_family_line_metrics("kest nowhere at all");
  // The outer result says that the name was looked up before, and present says whether a face was
  // found.
  ASSERT_TRUE(miss);
  EXPECT_FALSE(miss->present);
  EXPECT_FALSE(family_line_gap("Kest Nowhere At All"));
  // True because an answer is stored, even though that answer is that there is no gap.
  EXPECT_TRUE(cached_family_line_gap("KEST NOWHERE AT ALL"));

  // Inside a conversion the scope's own face answers, and nothing is stored.
  const testing::FontScope scope({renamed_font(asset_font("NotoSans-Regular.ttf"), {"Kest Scoped"})});
  EXPECT_DOUBLE_EQ(family_line_metrics("Kest Scoped").top, 1.069);
  // A stored entry would outlive the scope and answer for a face that is no longer there.
  EXPECT_FALSE(cached_family_line_metrics("Kest Scoped"));
}

// A memo scope keeps an answer for each conversion: one family name served by two faces
// in two conversions at once gets each one's own metrics.
TEST(FamilyLineMetrics, AMemoScopeKeepsEachConversionsOwnAnswer) {
  const auto selawik = renamed_font(asset_font("Selawik-Regular.ttf"), {"Kest Scoped"});
  double selawik_top = 0;
  {
    const testing::FontScope alone({selawik});
    // Measured before the memo exists, as the value to compare with.
    selawik_top = family_line_metrics("Kest Scoped").top;
  }
  const LineMetricsMemoScope memo;
  const testing::FontScope noto({renamed_font(asset_font("NotoSans-Regular.ttf"), {"Kest Scoped"})});
  // The first round fills the memo and the second is answered with it in place. A memo keyed by
  // the name alone would give the inner scope the outer one's 1.069.
  for (int round = 0; round < 2; ++round) {
    EXPECT_DOUBLE_EQ(family_line_metrics("Kest Scoped").top, 1.069);
    // Covers the outer scope until the end of the round, after which the name means the Noto face
    // again.
    const testing::FontScope inner({selawik});
    EXPECT_DOUBLE_EQ(family_line_metrics("Kest Scoped").top, selawik_top);
    // Shows that the two faces really differ, without which mixed-up answers would pass unseen.
    EXPECT_NE(selawik_top, 1.069);
  }
}

TEST(ResolveFamilyFont, ScopeFacesThenTheCollection) {
  const testing::FontScope scope({asset_font("Selawik-Regular.ttf"), asset_font("Selawik-Bold.ttf")});
  // The name's weight word picks the face; the bold flag plays no part.
  const auto regular = resolve_family_font("Selawik");
  const auto bold = resolve_family_face("Selawik Bold");
  ASSERT_TRUE(regular && bold);
  EXPECT_EQ(regular->info().variant().weight, 400);
  EXPECT_EQ(bold->info().variant().weight, 700);
  const auto system = resolve_family_font("Carlito");  // not in the scope's own fonts
  ASSERT_TRUE(system);
  EXPECT_EQ(system->family_name(), "Carlito");
  EXPECT_FALSE(resolve_family_font("Kest Nowhere"));
}

TEST(ResolveFamilyFont, CollectionMemberCarryingTheFullName) {
  // Three faces of "Kest Sans" in a font folder; only the Selawik one also carries the
  // name "Kest Sans Bold", and the Noto Serif one is as bold.
  testing::TempFolder folder;
  // Both bold faces are given the weight 700, so weight alone cannot settle which of them is
  // chosen.
  testing::write_file(folder.path() / "b.ttf",
                      renamed_font(asset_font("NotoSerif-Bold.ttf"), {"Kest Sans"}, 700));
  testing::write_file(folder.path() / "a.ttf",
                      renamed_font(asset_font("Selawik-Bold.ttf"), {"Kest Sans", "Kest Sans Bold"}, 700));
  testing::write_file(folder.path() / "c.ttf", renamed_font(asset_font("NotoSans-Regular.ttf"), {"Kest Sans"}));
  FontSubstContext context;
  // The context lists a folder but no faces of its own, so the names have to be resolved through
  // the folder's collection. That is why FontScope is not used here.
  context.font_sources = {{folder.path()}};
  const FontSubstScope scope(&context);
  const auto bold = resolve_family_font("Kest Sans Bold");
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->units_per_em(), 2048);  // Selawik's; both Noto faces have 1000
  const auto regular = resolve_family_font("Kest Sans");
  ASSERT_TRUE(regular);
  // Without a weight word the name leads to the regular face, whose own weight was kept when it
  // was renamed.
  EXPECT_EQ(regular->info().variant().weight, 400);
}

TEST(MeasureTextWidth, SumOfTheAdvances) {
  const testing::FontScope scope({asset_font("Selawik-Regular.ttf")});
  const auto advances = text_advances_for_family("Selawik", false, "AW.");
  // One advance is expected for each character, and the sum below indexes all three.
  ASSERT_TRUE(advances && advances->size() == 3);
  const auto width = measure_text_width_em("Selawik", false, "AW.");
  ASSERT_TRUE(width);
  EXPECT_DOUBLE_EQ(*width, (*advances)[0] + (*advances)[1] + (*advances)[2]);
  // Empty text has a width of zero, which is an answer; an unknown family gives none.
  EXPECT_EQ(measure_text_width_em("Selawik", false, ""), 0.0);
  EXPECT_FALSE(measure_text_width_em("Kest Nowhere", false, "A"));
}

}  // namespace
}  // namespace kestrevane::fonts

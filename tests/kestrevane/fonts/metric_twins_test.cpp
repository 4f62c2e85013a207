/*
 * Builds twin fonts from a base face and a table of Office widths, then reopens the made bytes and
 * measures them against both the table and the base. The first tests cover the table itself,
 * because later ones take their expected widths from it. Single twins from build_metric_twin
 * follow, checked for widths, outlines, kerning and names. The rest cover metric_twin_faces, which
 * picks bases and styles for a set of families, and the twins kept on disk, where a CacheHome over
 * a temporary folder has to exist before the first build.
 */
#include "kestrevane/fonts/metric_twins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "font_files.h"
#include "kestrevane/fonts/discovery.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/office_metrics.h"
#include "kestrevane/fonts/opentype.h"
#include "kestrevane/fonts/pair_kerning.h"
#include "kestrevane/fonts/twin_font.h"

namespace kestrevane::fonts {
namespace {

using testing::CacheHome;
using testing::asset_font;
using testing::FileBytes;
using testing::load_face;

TEST(OfficeFaceMetrics, WordsSingleLineForEveryShippedFace) {
  // Word's single line per em as it prints these faces: the typographic metrics where
  // the face asks for them, else the Windows sum with the hhea leading it lacks.
  struct Case {
    const char* family;
    FaceStyle style;
    int units;  // of 2048
  };
  const Case cases[] = {
      {"Aptos", FaceStyle::Regular, 2500},        {"Aptos", FaceStyle::BoldItalic, 2500},
      {"Aptos Display", FaceStyle::Regular, 2500}, {"Cambria", FaceStyle::Regular, 2401},
      {"Consolas", FaceStyle::Regular, 2398},     {"Segoe UI", FaceStyle::Regular, 2724},
      {"Verdana", FaceStyle::Regular, 2489},      {"Trebuchet MS", FaceStyle::Bold, 2378},
      {"Corbel", FaceStyle::Regular, 2500},       {"Calibri Light", FaceStyle::Regular, 2500},
      {"Franklin Gothic Demi", FaceStyle::Regular, 2322}, {"Lucida Console", FaceStyle::Regular, 2048},
      {"Arial Black", FaceStyle::Regular, 2888},  {"Arial Narrow", FaceStyle::Bold, 2350},
  };
  for (const Case& c : cases) {
    const OfficeFaceMetrics* face = find_office_face_metrics(family_lookup_key(c.family), c.style);
    ASSERT_NE(face, nullptr) << c.family;
    const FontVerticalMetrics line = face->word_line();
    // The descender is negative, so subtracting it adds its depth: an ascender of 2000, a
    // descender of -550 and no gap make 2550.
    EXPECT_EQ(line.ascender - line.descender + line.line_gap, c.units) << c.family;
    EXPECT_EQ(line.units_per_em, 2048) << c.family;
  }
  // The lookup is exact on style and does not fall back to another one. Borrowing from a near
  // style happens only when a twin is built.
  EXPECT_EQ(find_office_face_metrics("verdana", FaceStyle::BoldItalic), nullptr);
}

TEST(OfficeFaceMetrics, ReadsTheTextFormAndSkipsWhatDoesNotParse) {
  // An F line opens a face and the A line after it gives hex code points with their advances, so
  // 61:1000 is the letter a. The unknown style "heavy" drops its face, and its A line must not
  // land on Good, whose a stays 1000 and not 1. One unreadable advance, 61:x, drops the whole
  // third face although 62:5 would parse.
  const auto faces = parse_office_face_metrics(
      "# comment\n"
      "F Good|bold|2048|1900 -500 10|2000 550|1500 -400 300|0\n"
      "A 61:1000 20:400\n"
      "F Broken|heavy|2048|1 -1 0|1 1|1 -1 0|0\n"
      "A 61:1\n"
      "F Bad advances|regular|2048|1 -1 0|1 1|1 -1 0|1\n"
      "A 61:x\n"
      "A 62:5\n");
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].family, "Good");
  EXPECT_EQ(faces[0].style, FaceStyle::Bold);
  EXPECT_EQ(faces[0].advance(U' '), std::optional<std::uint16_t>(400));
  EXPECT_EQ(faces[0].advance(U'a'), std::optional<std::uint16_t>(1000));
  EXPECT_EQ(faces[0].advance(U'b'), std::nullopt);
  // The Windows sum (2550) leaves none of the 10-unit hhea gap uncovered.
  EXPECT_EQ(faces[0].word_line().line_gap, 0);
  // With a last field of 0 the ascender comes from the Windows pair, 2000, and not from the 1900
  // or 1500 of the other two groups.
  EXPECT_EQ(faces[0].word_line().ascender, 2000);
}

struct GlyphBox {
  int x_min = 0, x_max = 0;
};

// A glyph's horizontal extent as its file writes it.
std::optional<GlyphBox> glyph_box(std::span<const std::uint8_t> font, std::uint16_t glyph) {
  const auto face = SfntFace::open(font, 0);
  if (!face) return std::nullopt;
  const auto head = face->table("head");
  const auto loca = face->table("loca");
  const auto glyf = face->table("glyf");
  if (!head || !loca || !glyf) return std::nullopt;
  // The field at byte 50 of head tells how loca stores its offsets: 1 means 32-bit byte offsets,
  // otherwise 16-bit values holding half the offset, so a stored 100 means byte 200.
  const bool long_offsets = read_u16(*head, 50) == std::optional<std::uint16_t>(1);
  const auto offset = [&](std::size_t k) -> std::optional<std::uint32_t> {
    if (long_offsets) return read_u32(*loca, 4 * k);
    const auto half = read_u16(*loca, 2 * k);
    if (!half) return std::nullopt;
    return 2u * *half;
  };
  // A glyph's outline runs from its own loca entry to the next one. Equal entries mean there is no
  // outline, as for a space, and so no box to compare.
  const auto at = offset(glyph), end = offset(std::size_t{glyph} + 1);
  if (!at || !end || *end == *at) return std::nullopt;
  // The box edges are signed but read_u16 gives unsigned values, so the cast matters: 0xFFF6 is an
  // x_min of -10, not 65526.
  return GlyphBox{static_cast<std::int16_t>(*read_u16(*glyf, *at + 2)), static_cast<std::int16_t>(*read_u16(*glyf, *at + 6))};
}

TEST(MetricTwin, TakesTheOfficeAdvancesAndLineAndKeepsLettersInside) {
  const FileBytes noto = asset_font("NotoSans-Regular.ttf");
  const render::Font base = load_face(noto);
  const auto twin = build_metric_twin("aptos", FaceStyle::Regular, base);
  ASSERT_TRUE(twin);
  EXPECT_EQ(twin->info().family(), "Aptos");
  const auto office = find_office_face_metrics("aptos", FaceStyle::Regular);
  ASSERT_NE(office, nullptr);
  const auto own = FaceMetrics::open(noto, 0);
  const auto made = FaceMetrics::open(twin->data(), 0);
  ASSERT_TRUE(own && made);
  // The widths of both fonts are divided by the twin's units, and raw advances are compared
  // further down, so this test relies on the twin keeping the base's units per em.
  const double units = made->units_per_em();

  double ratio_sum = 0;
  int shared = 0, narrowed = 0, widened = 0;
  for (const auto& [code_point, office_units] : office->advances) {
    // The glyph found in the twin also indexes the base below, which works only because a twin
    // keeps the base's glyph numbering.
    const auto glyph = made->glyph_index(code_point);
    if (!glyph) continue;
    const double wanted = office_units / 2048.0;
    const double got = *made->advance(*glyph) / units;
    // Advances are whole font units, so half a unit is the most that rounding can move one away
    // from the table's value.
    EXPECT_NEAR(got, wanted, 0.5 / units) << std::hex << static_cast<std::uint32_t>(code_point);
    const double before = *own->advance(*glyph) / units;
    // A zero-width base glyph has no ratio, and dividing by its advance would spoil the mean used
    // at the end.
    if (before == 0) continue;
    ratio_sum += wanted / before;
    ++shared;
    const auto old_box = glyph_box(noto, *glyph);
    const auto new_box = glyph_box(twin->data(), *glyph);
    // Glyphs without an outline, such as the space, have already counted towards the mean ratio;
    // only the shape checks are skipped.
    if (!old_box || !new_box) continue;
    const int old_advance = *own->advance(*glyph), new_advance = *made->advance(*glyph);
    // Narrowed letters overhang their advance no more than they did their own (scaled
    // with them); wider ones keep their shape, centred.
    if (new_advance < old_advance) {
      ++narrowed;
      const double scale = double(new_advance) / old_advance;
      // An advance going from 600 to 540 has a scale of 0.9, so a letter that stuck out by 20
      // units may now stick out by 18, plus one for rounding. A letter that ended inside its
      // advance gets no overhang beyond that one unit.
      EXPECT_LE(new_box->x_max - new_advance, std::max(0.0, (old_box->x_max - old_advance) * scale) + 1)
          << std::hex << static_cast<std::uint32_t>(code_point);
      EXPECT_NEAR(new_box->x_max - new_box->x_min, (old_box->x_max - old_box->x_min) * scale, 1.5);
    } else if (new_advance > old_advance) {
      ++widened;
      // Going from 600 to 620 moves the left edge by 10, half of the added space, while the box
      // keeps its width.
      EXPECT_NEAR(new_box->x_min - old_box->x_min, (new_advance - old_advance) / 2.0, 1.0);
      EXPECT_NEAR(new_box->x_max - new_box->x_min, old_box->x_max - old_box->x_min, 1.0);
    }
  }
  // The loop skips whatever it cannot compare, so these counts make sure it did not pass by
  // checking next to nothing.
  EXPECT_GT(shared, 100);
  EXPECT_GT(narrowed, 50);
  EXPECT_GT(widened, 0);

  // A character the table lacks: the base's advance times the mean ratio.
  const char32_t zhe = 0x0416;
  ASSERT_FALSE(office->advance(zhe));
  const auto glyph = own->glyph_index(zhe);
  ASSERT_TRUE(glyph);
  // The mean is unweighted: each shared character counts once, whatever its width. At a mean of
  // 0.95, an advance of 800 would become 760.
  EXPECT_NEAR(*made->advance(*glyph), *own->advance(*glyph) * ratio_sum / shared, 1.0);

  const VerticalMetrics line = made->vertical_metrics();
  // The whole line is 2500/2048, about 1.221 em. The tolerance covers the rounding of its three
  // parts to whole units.
  EXPECT_NEAR((line.ascender - line.descender + line.line_gap) / units, 2500.0 / 2048.0, 0.002);
}

TEST(MetricTwin, PairKerningShrinksWithTheLetters) {
  const FileBytes noto = asset_font("NotoSans-Regular.ttf");
  const auto twin = build_metric_twin("aptos", FaceStyle::Regular, load_face(noto));
  ASSERT_TRUE(twin);
  const auto own = FaceMetrics::open(noto, 0);
  ASSERT_TRUE(own);
  const PairKerning before = PairKerning::open(noto, 0, false);
  const PairKerning after = PairKerning::open(twin->data(), 0, false);
  int kerned = 0;
  for (const char* pair : {"AV", "To", "Yo", "LT", "P,"}) {
    const auto left = own->glyph_index(static_cast<unsigned char>(pair[0]));
    const auto right = own->glyph_index(static_cast<unsigned char>(pair[1]));
    ASSERT_TRUE(left && right) << pair;
    // The glyph ids come from the base's character map and serve both fonts, as the twin numbers
    // its glyphs alike.
    const std::uint16_t glyphs[] = {*left, *right};
    const std::int64_t was = before.run_adjustment(glyphs), is = after.run_adjustment(glyphs);
    if (was == 0) continue;
    ++kerned;
    // Aptos's letters are narrower than Noto Sans's, so its pairs close less.
    EXPECT_LT(std::abs(is), std::abs(was)) << pair;
    // The adjustment has to shrink but keep over four fifths of its size and its sign: from -40, a
    // result of -38 passes, while -30 or 38 fails.
    EXPECT_GT(std::abs(is), std::abs(was) * 0.8) << pair;
    EXPECT_EQ(is < 0, was < 0) << pair;
  }
  EXPECT_GT(kerned, 0);
}

TEST(MetricTwin, AStyleWithoutATableTakesTheNearestStylesRatio) {
  const FileBytes noto = asset_font("NotoSans-Regular.ttf");
  const render::Font base = load_face(noto);
  // Segoe UI has only its regular table: its bold is the base at that table's mean ratio.
  const auto twin = build_metric_twin("segoe ui", FaceStyle::Bold, base);
  ASSERT_TRUE(twin);
  EXPECT_EQ(twin->info().family(), "Segoe UI");
  const auto own = FaceMetrics::open(noto, 0);
  const auto made = FaceMetrics::open(twin->data(), 0);
  ASSERT_TRUE(own && made);
  // A narrow and a wide letter are compared because a single ratio must scale both alike; widths
  // taken letter by letter from a table would move them by different amounts.
  const auto a = own->glyph_index(U'a'), m = own->glyph_index(U'm');
  ASSERT_TRUE(a && m);
  const double ra = static_cast<double>(*made->advance(*a)) / *own->advance(*a);
  const double rm = static_cast<double>(*made->advance(*m)) / *own->advance(*m);
  EXPECT_NEAR(ra, rm, 0.01);
  // Without this bound, an unscaled copy of the base, with both ratios at 1, would pass the check
  // above.
  EXPECT_LT(ra, 0.99);
  EXPECT_FALSE(build_metric_twin("arial", FaceStyle::Regular, base));
}

// The engine would file a face named "Calibri Light" under "Calibri", where it would take
// plain Calibri's place: a twin goes by its whole Office name.
TEST(MetricTwin, GoesByItsWholeOfficeName) {
  const render::Font base = load_face(asset_font("NotoSans-Regular.ttf"));
  const auto twin = build_metric_twin("calibri light", FaceStyle::Regular, base);
  ASSERT_TRUE(twin);
  // The font's parsed info drops "Light" from the family. The whole name has to come from
  // metric_twin_family, which engine_font_info prefers; for a face that is no twin it gives
  // nothing, and the face's own family is used.
  EXPECT_EQ(twin->info().family(), "Calibri");
  EXPECT_EQ(metric_twin_family(*twin), std::optional<std::string>("Calibri Light"));
  EXPECT_EQ(engine_font_info(*twin).family(), "Calibri Light");
  EXPECT_EQ(metric_twin_family(base), std::nullopt);
  EXPECT_EQ(engine_font_info(base).family(), "Noto Sans");
}

TEST(MetricTwin, RefusesWhatIsNoTrueTypeFace) {
  TwinFontRequest request;
  request.family = "Aptos";
  request.units_per_em = 2048;
  const std::vector<std::uint8_t> junk(64, 0x11);
  EXPECT_FALSE(build_twin_font(junk, 0, request));
  const FileBytes noto = asset_font("NotoSans-Regular.ttf");
  // The file holds a single face, so index 1 names none and the build must fail even though the
  // font itself is sound.
  EXPECT_FALSE(build_twin_font(noto, 1, request));
}

TEST(MetricTwin, OnlyForFamiliesTheConversionCannotServe) {
  const std::vector<render::Font> own = {load_face(asset_font("NotoSans-Regular.ttf"))};
  FontSubstContext context;
  const std::set<FamilyUse> uses = {{"Aptos"}, {"Arial"}, {"Calibri Light"}};
  const auto twins = metric_twin_faces(uses, context, own);
  ASSERT_EQ(twins.size(), 1u);  // the one style the own faces hold a base of
  EXPECT_EQ(twins[0].info().family(), "Aptos");
  // Once the context lists the family as available, under its lookup key, no twin is made for it.
  context.available_families.insert("aptos");
  EXPECT_TRUE(metric_twin_faces(uses, context, own).empty());
}

// The twins are made side by side; they still come out by family, then regular before
// bold, whichever is made first: the engine's font order, and so the PDF, follow them.
TEST(MetricTwin, ComeOutInFamilyAndStyleOrder) {
  // The bold face comes first on purpose, so output that merely followed the order of the base
  // faces would fail.
  const std::vector<render::Font> own = {load_face(asset_font("Selawik-Bold.ttf")),
                                         load_face(asset_font("NotoSans-Regular.ttf")),
                                         load_face(asset_font("Selawik-Regular.ttf"))};
  const FontSubstContext context;
  const std::set<FamilyUse> uses = {{"Trebuchet MS"}, {"Segoe UI"}, {"Aptos"}};
  // The order in which parallel work finishes can differ between runs, so one round could come out
  // right by luck.
  for (int round = 0; round < 3; ++round) {
    const auto twins = metric_twin_faces(uses, context, own);
    ASSERT_EQ(twins.size(), 4u);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Aptos", false}, {"Segoe UI", false}, {"Segoe UI", true}, {"Trebuchet MS", false}};
    for (std::size_t k = 0; k < twins.size(); ++k) {
      EXPECT_EQ(engine_font_info(twins[k]).family(), expected[k].first) << k;
      EXPECT_EQ(twins[k].info().variant().weight >= 600, expected[k].second) << k;
    }
  }
}


TEST(MetricTwin, KeptOnDiskForItsOwnBaseAndMadeAgainWhereTheFileIsDamaged) {
  testing::TempFolder folder;
  const CacheHome home(folder.path());
  const render::Font noto = load_face(asset_font("NotoSans-Regular.ttf"));
  const auto made = build_metric_twin("aptos", FaceStyle::Regular, noto);
  ASSERT_TRUE(made);
  const FileBytes want(made->data().begin(), made->data().end());
  const std::filesystem::path kept = folder.path() / "app.quintavellora.desktop" / "metric-twins";
  const std::vector<std::filesystem::path> files{std::filesystem::directory_iterator(kept), {}};
  // One build leaves exactly one file, which is the one each round below overwrites.
  ASSERT_EQ(files.size(), 1u);
  const FileBytes original = testing::read_file(files.front());

  struct Damage {
    const char* name;
    std::function<void(FileBytes&)> apply;
  };
  // The damage reaches the length, the key near the start and the face data near the end, so a
  // check of only one of these would let a case through. The intact entry shows that the kept file
  // also reads back to the same twin.
  const Damage damages[] = {
      {"intact", [](FileBytes&) {}},
      {"empty", [](FileBytes& b) { b.clear(); }},
      {"cut short", [](FileBytes& b) { b.resize(b.size() / 2); }},
      {"a byte of its key", [](FileBytes& b) { b[40] ^= 0x01; }},
      {"a byte of the face", [](FileBytes& b) { b[b.size() - 100] ^= 0xFF; }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    // Each round starts from the original bytes, so damage from one case does not carry over into
    // the next.
    FileBytes bytes = original;
    damage.apply(bytes);
    testing::write_file(files.front(), bytes);
    const auto again = build_metric_twin("aptos", FaceStyle::Regular, noto);
    ASSERT_TRUE(again);
    EXPECT_EQ(FileBytes(again->data().begin(), again->data().end()), want);
    EXPECT_EQ(metric_twin_family(*again), "Aptos");
    // Returning the right font is not enough: the damaged file must also have been replaced, byte
    // for byte.
    EXPECT_EQ(testing::read_file(files.front()), original);
  }

  // Another base face is another twin, not the one kept for the first.
  const auto other = build_metric_twin("aptos", FaceStyle::Regular, load_face(asset_font("Selawik-Regular.ttf")));
  ASSERT_TRUE(other);
  EXPECT_NE(FileBytes(other->data().begin(), other->data().end()), want);
  // The count of two shows that the new twin was added beside the first and did not overwrite it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kept), {}), 2);
}

// A twin drawn from a system face is kept by the face's file: that file written again
// (here to another face of the same family) gives the new face's twin, not the kept one.
TEST(MetricTwin, AFileWrittenAgainGivesANewTwin) {
  testing::TempFolder cache, folder;
  const CacheHome home(cache.path());
  const std::filesystem::path base = folder.path() / "base.ttf";
  // Discovery runs anew on each call, so the second call sees the rewritten file. Anything but
  // exactly one twin comes back as empty bytes, which the checks below reject.
  const auto twin_from_folder = [&] {
    FontSubstContext context;
    context.collection = indexed_collection(discover_fonts({{folder.path()}}, false));
    const std::vector<render::Font> twins = metric_twin_faces({{"Aptos"}}, context, {});
    return twins.size() == 1 ? FileBytes(twins[0].data().begin(), twins[0].data().end()) : FileBytes{};
  };
  const FileBytes noto = asset_font("NotoSans-Regular.ttf");
  // The second font takes the family name of the first, so it is still picked as the base for
  // Aptos and only the file's content has changed.
  const FileBytes other = testing::renamed_font(asset_font("Selawik-Regular.ttf"), {"Noto Sans"});
  // Differing sizes make the rewrite show in the file's length even if both writes get the same
  // time stamp.
  ASSERT_NE(noto.size(), other.size());
  testing::write_file(base, noto);
  const FileBytes first = twin_from_folder();
  ASSERT_FALSE(first.empty());
  testing::write_file(base, other);
  const FileBytes second = twin_from_folder();
  const auto wanted = build_metric_twin("aptos", FaceStyle::Regular, load_face(other));
  ASSERT_TRUE(wanted);
  EXPECT_EQ(second, FileBytes(wanted->data().begin(), wanted->data().end()));
  EXPECT_NE(second, first);
}

}  // namespace
}  // namespace kestrevane::fonts

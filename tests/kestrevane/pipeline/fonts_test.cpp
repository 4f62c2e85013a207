/*
 * Checks two steps of font handling: switching off kerning inside a font file, and working out
 * which families a document will be drawn with. The kerning tests build a tiny big-endian font
 * file in memory, pass it to the renaming call and read the result back at fixed offsets, so
 * builder and reader must agree on the layout. The family tests go from the quick standard-fonts
 * check, through collecting chart text and family uses, to choosing a replacement and building the
 * substitution context from loaded faces.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kestrevane/fonts/document_families.h"
#include "kestrevane/fonts/font_substitution.h"
#include "kestrevane/compile/office_world.h"
#include "tests/kestrevane/pipeline/stand_ins.h"

namespace kestrevane::testing {
namespace {

// Writes in place, high byte first as font tables require. The buffer is not grown, so at + 1 must
// already lie inside it.
void put16(std::vector<std::uint8_t>& d, std::size_t at, std::uint16_t v) {
  d[at] = static_cast<std::uint8_t>(v >> 8);
  d[at + 1] = static_cast<std::uint8_t>(v);
}
void put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
  put16(d, at, static_cast<std::uint16_t>(v >> 16));
  put16(d, at + 2, static_cast<std::uint16_t>(v));
}

// A table directory with 'kern' and 'GPOS'; GPOS lists features `tags`, the feature
// tables given by index into two tables of one lookup each.
std::vector<std::uint8_t> kerned_file(const std::vector<std::pair<const char*, int>>& features) {
  // Directory records are 16 bytes long and start at 12, which puts the kern record at 12 and the
  // GPOS record at 28. The tables sit at 64 and 80, clear of the directory's end at 44.
  constexpr std::size_t kKern = 64, kGpos = 80;
  std::vector<std::uint8_t> d(200, 0);
  put32(d, 0, 0x00010000);
  put16(d, 4, 2);
  std::memcpy(&d[12], "kern", 4);
  put32(d, 20, kKern);
  put32(d, 24, 8);
  std::memcpy(&d[28], "GPOS", 4);
  put32(d, 36, kGpos);
  put32(d, 40, 100);
  put16(d, kGpos + 6, 10);  // FeatureList at GPOS + 10
  const std::size_t list = kGpos + 10;
  put16(d, list, static_cast<std::uint16_t>(features.size()));
  const std::size_t tables = 2 + 6 * features.size();
  for (std::size_t k = 0; k < features.size(); ++k) {
    std::memcpy(&d[list + 2 + 6 * k], features[k].first, 4);
    // Offsets count from the feature list at 90. With two features tables is 2 + 12 = 14, so index
    // 0 gives 14 (byte 104) and index 1 gives 20 (byte 110). Two features given the same index
    // share one table.
    put16(d, list + 2 + 6 * k + 4, static_cast<std::uint16_t>(tables + 6 * features[k].second));
  }
  for (int t = 0; t < 2; ++t) put16(d, list + tables + 6 * t + 2, 1);  // lookup count
  return d;
}

// Repeats the arithmetic of kerned_file: `features` must be the count the file was built with. For
// two features, table 0's count is at 106 and table 1's at 112.
std::uint16_t lookup_count(const std::vector<std::uint8_t>& d, std::size_t features, int table) {
  const std::size_t at = 90 + 2 + 6 * features + 6 * table + 2;
  return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

// The two features use different tables, so only the renamed one may lose its lookup; mark must
// still have one. Bytes 92 to 95 hold the first feature's tag.
TEST(KerningChange, RenamesKernAndEmptiesItsOwnLookups) {
  const auto file = kerned_file({{"kern", 0}, {"mark", 1}});
  const auto changed = compile::rename_gpos_kern_feature(file, 0);
  ASSERT_TRUE(changed);
  EXPECT_EQ(std::string(changed->begin() + 92, changed->begin() + 96), "kerm");
  EXPECT_EQ(lookup_count(*changed, 2, 0), 0);
  EXPECT_EQ(lookup_count(*changed, 2, 1), 1);
}

// Both records point at table 0, so emptying it would also disable dist. The tag still changes,
// but the lookup count stays 1.
TEST(KerningChange, KeepsLookupsSharedWithAnotherFeature) {
  const auto changed = compile::rename_gpos_kern_feature(kerned_file({{"kern", 0}, {"dist", 0}}), 0);
  ASSERT_TRUE(changed);
  EXPECT_EQ(std::string(changed->begin() + 92, changed->begin() + 96), "kerm");
  EXPECT_EQ(lookup_count(*changed, 2, 0), 1);
}

TEST(KerningChange, SkipsFilesItCannotChange) {
  EXPECT_FALSE(compile::rename_gpos_kern_feature(kerned_file({{"mark", 0}}), 0));  // no GPOS kern feature
  EXPECT_FALSE(compile::rename_gpos_kern_feature(kerned_file({{"kern", 0}}), 1));  // no such face
  auto truncated = kerned_file({{"kern", 0}});
  // Sixty bytes keep the whole directory but cut off both tables it points to, so the offsets 64
  // and 80 must be checked against the file size.
  truncated.resize(60);
  EXPECT_FALSE(compile::rename_gpos_kern_feature(truncated, 0));
}

// ---- families ------------------------------------------------------------------------

TEST(DocumentFonts, FastPathOnlyForStandardFamilies) {
  struct Case {
    const char* family;
    bool standard;
  };
  const Case cases[] = {{"arial", true}, {"Times New Roman", true}, {"", true}, {" Calibri ", false},
                        {"Arial Narrow", false}};
  // Letter case does not matter for standard names, and a name that merely begins with one, such
  // as Arial Narrow, does not count as standard.
  for (const Case& c : cases) {
    EXPECT_EQ(fonts::pages_use_only_standard_fonts(text_document({"x"}, c.family).pages), c.standard) << c.family;
  }
  // A chart's name is taken as stored: present but empty fails.
  model::FlowPage section;
  model::Chart chart;
  chart.font_family = "";
  section.blocks.push_back(model::Block{model::Box<model::Chart>(chart)});
  const std::vector<model::Page> pages = {model::Page{model::page::Flow{section}}};
  EXPECT_FALSE(fonts::pages_use_only_standard_fonts(pages));
  // With standard fonts only, no options and no extra faces, there is nothing to substitute and no
  // context is returned.
  EXPECT_FALSE(fonts::substitute_document_fonts(text_document({"x"}, "Arial").pages, {}, nullptr, {}));
}

TEST(DocumentFonts, ChartTextRunsTogether) {
  model::Chart chart;
  EXPECT_EQ(fonts::collect_chart_text(chart), "");
  chart.title = "Sales";
  chart.categories = {"Q1", "Q2"};
  model::ChartSeries north;
  north.name = "North";
  chart.series = {north, model::ChartSeries{}};
  // The second series has no name and adds nothing. Nothing separates the pieces either.
  EXPECT_EQ(fonts::collect_chart_text(chart), "SalesQ1Q2North");
  chart.category_axis_title = "Quarter";
  chart.value_axis_title = "EUR";
  // Axis titles go between the chart title and the categories, although they were set last.
  EXPECT_EQ(fonts::collect_chart_text(chart), "SalesQuarterEURQ1Q2North");
}

TEST(DocumentFonts, CollectsEachFamilyAndScriptOnce) {
  // The two Latin texts fall into one use and the Hangul syllable gives a second, under the
  // trimmed family name.
  const auto uses = fonts::survey_document_fonts(text_document({"a", "b", "\xED\x95\x9C"}, " Foo ").pages).uses;
  const std::set<fonts::FamilyUse> expected = {{"Foo", fonts::CjkScript::None}, {"Foo", fonts::CjkScript::Korean}};
  EXPECT_EQ(uses, expected);
}

TEST(DocumentFonts, RenderedFamilyForMissingFamilies) {
  fonts::FontSubstContext context;
  const auto korean = fonts::rendered_family_for(context, {"Foo", fonts::CjkScript::Korean});
  ASSERT_TRUE(korean);
  EXPECT_EQ(korean->second, ".notdef");
  EXPECT_FALSE(fonts::rendered_family_for(context, {"Foo", fonts::CjkScript::None}));  // no candidate, no warning
  context.available_families = {"malgun gothic", "foo"};
  // Foo is now installed, but its coverage of 1 serves only the use without a script. The Korean
  // use moves to Malgun Gothic, whose value 3 has a further bit. Keys are lower case, while the
  // names returned are in display spelling.
  context.family_coverage = {{"foo", 1}, {"malgun gothic", 3}};
  EXPECT_FALSE(fonts::rendered_family_for(context, {"Foo", fonts::CjkScript::None}));
  const auto replaced = fonts::rendered_family_for(context, {"Foo", fonts::CjkScript::Korean});
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, (std::pair<std::string, std::string>{"Foo", "Malgun Gothic"}));
}

TEST(DocumentFonts, LoadedFacesJoinTheIndex) {
  const auto faces = render::parse_font_faces(fixture_font("NotoSans-Regular.ttf"));
  ASSERT_EQ(faces.size(), 1u);
  ConvertOptions options;
  options.default_font = "  Noto Sans ";
  // The document again uses only Arial, but with a default font and a face supplied a context is
  // built. The padded default name comes back trimmed, and the index keys are lower case.
  const auto context = fonts::substitute_document_fonts(text_document({"x"}, "Arial").pages, options, nullptr, faces);
  ASSERT_TRUE(context);
  EXPECT_TRUE(context->supplied_families.contains("noto sans"));
  EXPECT_TRUE(context->available_families.contains("noto sans"));
  EXPECT_EQ(context->family_coverage.at("noto sans") & 1, 1);
  EXPECT_EQ(context->default_family, "Noto Sans");
  EXPECT_EQ(context->fonts.size(), 1u);
}

}  // namespace
}  // namespace kestrevane::testing

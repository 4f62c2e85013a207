/*
 * Checks which font family draws a piece of text and when an italic has to be imitated by
 * slanting. The answers depend on the current font substitution context: inside a FontSubstScope
 * the families' script coverage and italic faces decide, and without one the requested names are
 * taken as they are. Most tests therefore build korean_context(), install it for their own length
 * and ask about Latin, Hangul or kana text. The last two look up faces in the font collection in
 * use.
 */
#include "kestrevane/typst_gen/text/font_families.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../../markup/typeset.h"
#include "kestrevane/fonts/font_cache.h"
#include "kestrevane/typst_gen/text/styled_text.h"

namespace kestrevane::typst_gen {
namespace {

constexpr const char* kHangul = "\xED\x95\x9C\xEA\xB5\xAD";  // two syllables
constexpr const char* kHan = "\xE6\xBC\xA2";

// A conversion that serves Arial (Latin only, upright), Malgun Gothic (Latin and Hangul,
// upright) and Batang (Hangul, with an italic face).
fonts::FontSubstContext korean_context() {
  // Coverage is a set of bits: 1 for Latin, 2 for Hangul, so 3 is both. Names are in lower case
  // here, while the tests ask with capitals and so also check that case is ignored.
  fonts::FontSubstContext context;
  context.available_families = {"arial", "malgun gothic", "batang"};
  context.family_coverage = {{"arial", 1}, {"malgun gothic", 3}, {"batang", 2}};
  context.italic_families = {"batang"};
  return context;
}

TEST(FontFamilies, OutsideAConversion) {
  // The rest holds only with no context installed, so a scope left over from elsewhere must stop
  // the test here.
  ASSERT_EQ(fonts::current_font_subst_context(), nullptr);
  EXPECT_EQ(font_family_for_text("Arial", "Batang", kHangul), "Batang");
  EXPECT_EQ(font_family_for_text("Arial", "Batang", kHan), "Batang");
  EXPECT_EQ(font_family_for_text("Arial", "Batang", "abc"), "Arial");
  EXPECT_EQ(font_family_for_text("Arial", std::nullopt, kHangul), "Arial");
  EXPECT_FALSE(scoped_font_sources());
  EXPECT_FALSE(lookup_scoped_font_face("Arial", {}));
  EXPECT_FALSE(needs_synthetic_italic(std::nullopt, "Arial", "abc", fonts::CjkScript::None));
  EXPECT_EQ(current_font_cache_entry(), fonts::font_collection_for_sources(fonts::default_font_sources()));
}

TEST(FontFamilies, ScriptCoverageChoosesTheDrawingFamily) {
  const fonts::FontSubstContext context = korean_context();
  const fonts::FontSubstScope scope(&context);
  // Arial covers Latin only, so the chain's first Hangul family draws Korean text.
  EXPECT_EQ(font_family_for_text("Arial", std::nullopt, kHangul), "Malgun Gothic");
  EXPECT_EQ(font_family_for_text("Arial", std::nullopt, "abc"), "Arial");
  // No family of the chain covers kana: the requested family comes back.
  EXPECT_EQ(font_family_for_text("Arial", std::nullopt, "\xE3\x81\x82"), "Arial");
  // The name is trimmed and compared without regard to case. Script None stands for plain Latin
  // text, and a family the context does not list covers nothing.
  EXPECT_TRUE(family_covers_script(context, " ARIAL ", fonts::CjkScript::None));
  EXPECT_FALSE(family_covers_script(context, "Arial", fonts::CjkScript::Korean));
  EXPECT_FALSE(family_covers_script(context, "Unknown", fonts::CjkScript::None));
  // Batang written in Hangul covers Hangul through its Latin name.
  EXPECT_TRUE(family_supports_script(context, "\xEB\xB0\x94\xED\x83\x95", fonts::CjkScript::Korean));
  // Inside a conversion the sources exist but are empty, which differs from the missing value
  // outside one.
  ASSERT_TRUE(scoped_font_sources());
  EXPECT_TRUE(scoped_font_sources()->empty());
}

TEST(FontFamilies, EastAsianFamilyDifferingOnlyInCaseBuildsOneChain) {
  const fonts::FontSubstContext context = korean_context();
  // A second name that differs only in case adds nothing to the chain, whereas Batang does change
  // it.
  EXPECT_EQ(family_chain_for_text("Arial", "ARIAL", kHangul, &context),
            family_chain_for_text("Arial", std::nullopt, kHangul, &context));
  EXPECT_NE(family_chain_for_text("Arial", "Batang", kHangul, &context),
            family_chain_for_text("Arial", std::nullopt, kHangul, &context));
}

TEST(FontFamilies, SyntheticItalicWhereTheDrawingFamilyHasNoItalic) {
  const fonts::FontSubstContext context = korean_context();
  const fonts::FontSubstScope scope(&context);
  // What counts is the family that draws the text, not the one asked for: Arial has no italic
  // here, Batang has one, and the Hangul asked of Arial falls to Malgun Gothic, which has none.
  // For kana no family of the chain can draw, no slant is asked for.
  EXPECT_TRUE(needs_synthetic_italic(std::nullopt, "Arial", "abc", fonts::CjkScript::None));
  EXPECT_FALSE(needs_synthetic_italic("Batang", "Arial", kHangul, fonts::CjkScript::Korean));
  EXPECT_TRUE(needs_synthetic_italic(std::nullopt, "Arial", kHangul, fonts::CjkScript::Korean));
  EXPECT_FALSE(needs_synthetic_italic(std::nullopt, "Arial", "\xE3\x81\x82", fonts::CjkScript::Japanese));
}

TEST(FontFamilies, ItalicSegmentsSlantOnlyWhereNeeded) {
  fonts::FontSubstContext context = korean_context();
  // With an italic Arial, only the Hangul drawn by Malgun Gothic still needs slanting, so one run
  // holds both cases.
  context.italic_families.insert("arial");
  const fonts::FontSubstScope scope(&context);
  model::Run run;
  run.text = std::string("ab ") + kHangul;
  run.style.font_family = "Arial";
  run.style.east_asian_family = "Malgun Gothic";
  run.style.italic = model::TriState::On;
  std::string out;
  // The last argument, 2.0, comes back as the 2pt bottom inset of each slanted box.
  write_styled_run_text(out, run, run.text, false, 2.0);
  // The Latin text stays italic; each Hangul syllable gets its own slanted box.
  const std::string slanted = "#box(inset: (bottom: 2pt), skew(ax: -18.778deg, origin: bottom + left)[#text(bottom-edge: "
                              "\"baseline\")[";
  EXPECT_NE(out.find("#text(style: \"italic\")[ab] " + slanted + "\xED\x95\x9C]])" + slanted + "\xEA\xB5\xAD]])]"),
            std::string::npos)
      << out;
  // The italic must not sit among the outer text arguments, or it would reach the slanted
  // syllables as well.
  EXPECT_EQ(out.find("style: \"italic\", "), std::string::npos) << out;
  const auto typeset = markup::testing::typeset_text(out);
  EXPECT_TRUE(typeset.ok()) << typeset.error() << "\n" << out;

  // With italic faces everywhere the italic comes through the text arguments alone.
  context.italic_families.insert("malgun gothic");
  // The scope was given the context's address, so this insertion takes effect without a new scope.
  std::string plain;
  write_styled_run_text(plain, run, run.text, false, std::nullopt);
  EXPECT_EQ(plain.find("skew"), std::string::npos) << plain;
  EXPECT_NE(plain.find("style: \"italic\""), std::string::npos) << plain;
}

TEST(FontFamilies, NamedMemberOfALargerFamilyFirst) {
  const fonts::SharedFontCollection collection = current_font_cache_entry();
  render::FontVariant light;
  light.weight = 300;
  // The spaces around the name are ignored. A regular DejaVu Sans would be the wrong face, so the
  // names of the chosen font are read back below.
  const auto index = select_collection_face(*collection, " DejaVu Sans Light ", light);
  if (!index) GTEST_SKIP() << "DejaVu Sans Light is not installed";
  const auto font = collection_slot_font(*collection, *index);
  ASSERT_TRUE(font);
  const auto names = fonts::font_family_names(*font);
  EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans Light"), names.end());
}

TEST(FontFamilies, CollectionSlotsOutOfRangeGiveNothing) {
  const fonts::SharedFontCollection collection = current_font_cache_entry();
  ASSERT_TRUE(collection);
  // The size is the first index past the end; it must give an empty result instead of reading
  // beyond the slots.
  EXPECT_FALSE(collection_slot_font(*collection, collection->slots.size()));
  EXPECT_FALSE(select_collection_face(*collection, "No Such Family Anywhere", {}));
}

}  // namespace
}  // namespace kestrevane::typst_gen

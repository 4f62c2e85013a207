#include "kestrevane/fonts/substitution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "font_files.h"
#include "kestrevane/fonts/family_chain.h"
#include "kestrevane/fonts/font_cache.h"

namespace kestrevane::fonts {
namespace {

// A conversion whose fonts include Liberation Sans and Arimo but none of Calibri,
// Carlito, DejaVu Sans and Helvetica, without a default family.
FontSubstContext liberation_context() {
  FontSubstContext context;
  // Entries are in lower case. The tests ask with names such as "Liberation Sans" and still find
  // them, so it is the asked name that is normalised.
  context.available_families = {"liberation sans", "arimo", "noto sans", "dejavu sans mono"};
  return context;
}

TEST(FamilyChain, WorkedExampleOfCalibriLight) {
  const FontSubstContext context = liberation_context();
  // The name and its base come first. Calibri's own substitutes are Carlito and Liberation Sans;
  // only the latter is served here, so it moves ahead. In the generic rest Arimo precedes DejaVu
  // Sans and Helvetica.
  EXPECT_EQ(build_family_chain("Calibri Light", "Latin text", &context),
            (Families{"Calibri Light", "Calibri", "Liberation Sans", "Carlito", "Arimo", "DejaVu Sans", "Helvetica"}));
}

// Without its base family's substitutes, a narrow or weighted name would fall to
// whatever font happens to cover the text, often a serif one; its own metric twin
// comes before the base, whose faces are wider.
TEST(FamilyChain, StyledNamesKeepTheirBaseSubstitutes) {
  const FontSubstContext context = liberation_context();
  // The table gives Nimbus Sans Narrow, Nimbus Sans and Arial, then the sans list follows with the
  // served Liberation Sans and Arimo ahead of Calibri, which stands between them when there is no
  // context.
  EXPECT_EQ(build_family_chain("Arial Narrow", "text", &context),
            (Families{"Arial Narrow", "Nimbus Sans Narrow", "Nimbus Sans", "Arial", "Liberation Sans", "Arimo",
                      "Calibri", "DejaVu Sans", "Helvetica"}));
}

TEST(SubstituteFamilies, Cases) {
  struct Case {
    std::string family;
    bool with_context;
    // True leaves out the class-wide list: Calibri keeps Carlito and Liberation Sans but loses
    // Arimo, DejaVu Sans and Helvetica.
    bool skip_generic;
    Families expected;
  };
  // A family is listed once, at its earliest place: for "Open Sans;Times New Roman", Liberation
  // Serif and Tinos come in as twins of the second name, so the serif list at the end adds only
  // DejaVu Serif. Kelp Mono reads the same with and without a context because its one served
  // family, DejaVu Sans Mono, already leads.
  const Case cases[] = {
      // Without a context the table order stands.
      {"Calibri", false, false, {"Carlito", "Liberation Sans", "Arimo", "DejaVu Sans", "Helvetica"}},
      {"Calibri", false, true, {"Carlito", "Liberation Sans"}},
      // With one, what the conversion can serve comes first.
      {"Calibri", true, true, {"Liberation Sans", "Carlito"}},
      {"Arial Black", false, true, {"Arial"}},
      {"Arial Bold Italic", false, true, {}},
      {"Arial Narrow", false, true, {"Nimbus Sans Narrow", "Nimbus Sans", "Arial"}},
      // A listed name: its families, their twins, then the generic lists.
      {"Open Sans;Times New Roman", false, false,
       {"Open Sans", "Times New Roman", "Noto Sans", "Liberation Serif", "Tinos", "Liberation Sans", "Calibri",
        "Arimo", "DejaVu Sans", "Helvetica", "DejaVu Serif"}},
      {"Roboto Flex Variable", false, true, {"Roboto Flex"}},
      {"굴림", false, true, {"Gulim", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Malgun Gothic", "Arial Unicode MS"}},
      {"Kelp Mono", false, false, {"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Cousine"}},
      {"Kelp Mono", true, false, {"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Cousine"}},
      {"Kelp Gothic", false, false, {"Liberation Sans", "Calibri", "Arimo", "DejaVu Sans", "Helvetica"}},
      {"MS PGothic", false, false, {}},  // "pgothic" is no word "gothic"
      {"Kelp", false, false, {}},
      {"Segoe UI Semibold", false, true, {"Segoe UI"}},
      {"Segoe UI", false, true, {"Selawik"}},
      {"Aptos", true, true, {"Noto Sans"}},
  };
  const FontSubstContext context = liberation_context();
  for (const Case& c : cases) {
    EXPECT_EQ(substitute_families(c.family, c.with_context ? &context : nullptr, c.skip_generic), c.expected)
        << c.family << (c.with_context ? " in a conversion" : "");
  }
}

TEST(SubstituteFamilies, StyleMapClassifiesUnlistedFamilies) {
  // Keys are lower case although the calls ask for "Kelp" and "Sprat". The value 0 is a class of
  // its own, giving the serif list, and does not mean "none": with no entry at all, Kelp has no
  // substitutes.
  const GenericClassScope scope({{"kelp", 0}, {"sprat", 0x102}});
  EXPECT_EQ(substitute_families("Kelp", nullptr, false), (Families{"Liberation Serif", "Tinos", "DejaVu Serif"}));
  EXPECT_EQ(substitute_families("Sprat", nullptr, false),
            (Families{"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Cousine"}));
}

// A face declared with a character set of its own falls back to the Latin faces of its
// kind, then that script's usual faces of the kind.
TEST(SubstituteFamilies, DeclaredCharacterSetBringsItsScriptsFaces) {
  const std::uint64_t unknown = kUnknownGenericClass;
  // Each entry joins a class and a character set. Here 128 adds the Japanese faces and 129 the
  // Korean ones, in serif or sans form by class, while 0 adds none. An unknown class is treated as
  // sans, so Minnow gets the plain sans list, though a family without an entry would get nothing.
  const GenericClassScope scope({
      {"adobe fan heiti std b", generic_class_entry(1, 128)},
      {"kelp", generic_class_entry(unknown, 128)},
      {"sprat", generic_class_entry(0, 129)},
      {"minnow", generic_class_entry(unknown, 0)},
  });
  struct Case {
    const char* family;
    Families expected;
  };
  const Case cases[] = {
      {"Adobe Fan Heiti Std B", {"Liberation Sans", "Calibri", "Arimo", "DejaVu Sans", "Helvetica", "Yu Gothic",
                                 "Hiragino Sans", "Noto Sans CJK JP", "MS Gothic"}},
      {"Kelp", {"Liberation Sans", "Calibri", "Arimo", "DejaVu Sans", "Helvetica", "Yu Gothic", "Hiragino Sans",
                "Noto Sans CJK JP", "MS Gothic"}},
      {"Sprat", {"Liberation Serif", "Tinos", "DejaVu Serif", "Batang", "Noto Serif CJK KR", "Apple Myungjo",
                 "Gungsuh", "Arial Unicode MS"}},
      {"Minnow", {"Liberation Sans", "Calibri", "Arimo", "DejaVu Sans", "Helvetica"}},
  };
  for (const Case& c : cases) EXPECT_EQ(substitute_families(c.family, nullptr, false), c.expected) << c.family;
}

// A deck's faces that no table knows ("-apple-system", pasted from a web page) print in
// the theme's font, then its substitutes and a sans, never a serif picked by coverage.
TEST(SubstituteFamilies, UnknownFacesTakeTheDecksFallbackThenASans) {
  const FontSubstContext context = liberation_context();
  {
    // The fallback holds until the end of this block. "-apple-system" then gets Calibri, Calibri's
    // two substitutes with the served one first, and the rest of the sans list.
    const FamilyFallbackScope fallback("Calibri");
    EXPECT_EQ(substitute_families("-apple-system", &context, false),
              (Families{"Calibri", "Liberation Sans", "Carlito", "Arimo", "DejaVu Sans", "Helvetica"}));
    // The requested name still leads its chain; the fallback comes second.
    EXPECT_EQ(build_family_chain("Helvetica Neue", "text", &context).front(), "Helvetica Neue");
    EXPECT_EQ(build_family_chain("Helvetica Neue", "text", &context)[1], "Calibri");
    // A face the tables know keeps its own substitutes; the fallback itself gets its own.
    EXPECT_EQ(substitute_families("Georgia", &context, true), (Families{"DejaVu Serif"}));
    // The fallback is not offered as a substitute for itself.
    EXPECT_EQ(substitute_families("Calibri", &context, true), (Families{"Liberation Sans", "Carlito"}));
    // A class entry does not count as being known to the tables: the fallback and its twins still
    // come first, and the class only decides that the serif list follows in place of the sans one.
    const GenericClassScope classes({{"kelp", 0}});
    EXPECT_EQ(substitute_families("Kelp", &context, false),
              (Families{"Calibri", "Liberation Sans", "Carlito", "Liberation Serif", "Tinos", "DejaVu Serif"}));
  }
  // The same call as above, now that the fallback scope has closed.
  EXPECT_TRUE(substitute_families("-apple-system", &context, false).empty());
  // What prints still stands in by a sans, the faces the conversion serves first.
  EXPECT_EQ(build_family_chain("-apple-system", "text", &context)[1], "Liberation Sans");
}

TEST(FamilyChain, EmojiTakeTheColourFaceRightAfterTheFirstServedFamily) {
  // The colour face is added only if the conversion has it, hence the insertion here and the
  // erasure before the last check.
  FontSubstContext context = liberation_context();
  context.available_families.insert("noto color emoji");
  struct Case {
    const char* text;
    bool emoji;
  };
  // U+2705, U+274C and U+1F600 ask for the colour face by themselves. U+26A0 does so only when
  // U+FE0F follows it, and the arrow U+2192 does not.
  const Case cases[] = {
      {"Done \u2705", true},   {"\u274C no", true},     {"\u26A0\uFE0F care", true}, {"\U0001F600", true},
      {"\u26A0 plain", false}, {"\u2192 arrow", false}, {"ascii only", false},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    const Families chain = build_family_chain("Arial", text, &context);
    const auto at = std::find(chain.begin(), chain.end(), "Noto Color Emoji");
    EXPECT_EQ(at != chain.end(), c.emoji) << c.text;
    // A failed EXPECT does not end the test, so the iterator is checked again before it is stepped
    // back.
    if (c.emoji && at != chain.end()) {
      // Arial leads the chain but is not served; Liberation Sans is the first family that is, and
      // the colour face follows it directly.
      EXPECT_EQ(*(at - 1), "Liberation Sans") << c.text;
    }
  }
  context.available_families.erase("noto color emoji");
  const Families without = build_family_chain("Arial", "\u2705", &context);
  EXPECT_EQ(std::count(without.begin(), without.end(), "Noto Color Emoji"), 0);
}

TEST(FamilyUsability, AptosOnlyWhenTheConversionBringsIt) {
  FontSubstContext context = liberation_context();
  // Without a context nothing is known to be lacking, so Aptos passes.
  EXPECT_TRUE(is_family_usable("Aptos", nullptr));
  EXPECT_FALSE(is_family_usable("Aptos", &context));
  EXPECT_FALSE(is_family_usable("Aptos Narrow", &context));
  // Calibri is not among the available families either, yet it is usable: this is a looser
  // question than is_family_available.
  EXPECT_TRUE(is_family_usable("Calibri", &context));
  // An unusable family is left out of its own chain, so its substitute Noto Sans leads.
  EXPECT_EQ(build_family_chain("Aptos", "text", &context),
            (Families{"Noto Sans", "Liberation Sans", "Arimo", "Calibri", "DejaVu Sans", "Helvetica"}));
  // Supplying the base is enough for its narrow variant to become usable too.
  context.supplied_families.insert("aptos");
  EXPECT_TRUE(is_family_usable("Aptos Narrow", &context));
  EXPECT_EQ(build_family_chain("Aptos", "text", &context).front(), "Aptos");
}

TEST(FamilyUsability, StretchBaseOnlyForUsableFamilies) {
  const FontSubstContext context = liberation_context();
  // The unlisted name still gets the sans-serif list by its first word.
  EXPECT_EQ(substitute_families("Aptos Narrow", &context, true),
            (Families{"Liberation Sans", "Arimo", "Calibri", "DejaVu Sans", "Helvetica"}));
  // Without a context the base "Aptos" counts as usable and leads the list. In the call above it
  // is left out, and Arimo moves ahead of Calibri because the conversion serves it.
  EXPECT_EQ(substitute_families("Aptos Narrow", nullptr, true),
            (Families{"Aptos", "Liberation Sans", "Calibri", "Arimo", "DejaVu Sans", "Helvetica"}));
}

TEST(FamilyAvailability, Cases) {
  FontSubstContext context = liberation_context();
  // Serves the Hangul name in the cases, which is looked up under its Latin name as well.
  context.available_families.insert("gulim");
  // For a name with a weight word, the weights listed under its base decide: Semibold is served by
  // 600, while Black finds no match in {400, 600}.
  context.family_weights["segoe ui"] = {400, 600};
  context.available_families.insert("roboto flex");
  const std::pair<std::string, bool> cases[] = {
      {"Liberation Sans", true}, {" LIBERATION SANS ", true}, {"Calibri", false},
      {"굴림", true},             {"Segoe UI Semibold", true}, {"Segoe UI Black", false},
      {"Roboto Flex VF", true},  {"Aptos", false},            {"Arial Narrow", false},
  };
  for (const auto& [family, available] : cases) {
    EXPECT_EQ(is_family_available(family, &context), available) << family;
  }
  // With no context to consult, even a family that liberation_context lacks counts as available.
  EXPECT_TRUE(is_family_available("Calibri", nullptr));
}

// Within one memo scope each conversion's fonts still decide for it.
TEST(FamilyAvailability, AMemoScopeAnswersEachContextByItsOwnFonts) {
  const FontSubstContext plain = liberation_context();
  FontSubstContext with_gulim = liberation_context();
  with_gulim.available_families.insert("gulim");
  with_gulim.family_weights["segoe ui"] = {400, 600};
  const char* const families[] = {"굴림", "Segoe UI Semibold", "Liberation Sans", "Calibri"};
  const SubstitutesMemoScope memo;
  // The two contexts are asked in turn about the same names, so an answer kept by name alone would
  // show up as wrong for the other context. The second round meets whatever the first one stored.
  for (int round = 0; round < 2; ++round) {
    for (const char* family : families) {
      const std::string name(family);
      const bool served = name == "Liberation Sans";
      EXPECT_EQ(is_family_available(name, &plain), served) << name;
      // With gulim and the Segoe UI weights added, Calibri is the only one of the four not served.
      EXPECT_EQ(is_family_available(name, &with_gulim), served || name != "Calibri") << name;
    }
  }
}

// Two families in a font folder beside the system's: Selawik as "Kest Latin" and Noto Sans
// as "Kest Wide". Text the chain covers brings no family; a character it lacks brings those
// that have it; a memo scope changes none of it.
TEST(CoverageFallbacks, OnlyCharactersTheChainLacksBringFamilies) {
  testing::TempFolder folder;
  // Under the new names, an installed Selawik or Noto Sans cannot be mistaken for these two files.
  const auto latin = testing::renamed_font(testing::asset_font("Selawik-Regular.ttf"), {"Kest Latin"});
  const auto wide = testing::renamed_font(testing::asset_font("NotoSans-Regular.ttf"), {"Kest Wide"});
  testing::write_file(folder.path() / "latin.ttf", latin);
  testing::write_file(folder.path() / "wide.ttf", wide);
  FontSubstContext context;
  context.font_sources = {{folder.path()}};
  // Built from the folder, so both files have to be written before this call.
  context.collection = font_collection_for_sources(context.font_sources);
  ASSERT_TRUE(context.collection);
  // A character Selawik lacks and Noto Sans has.
  const render::FontInfo latin_info = render::parse_font_faces(latin).at(0).info();
  const render::FontInfo wide_info = render::parse_font_faces(wide).at(0).info();
  std::string lacked;
  // Stops at the first match, so lacked holds the UTF-8 bytes of one character. If none is found,
  // the assertion below ends the test, since the second ask would then be ordinary covered text.
  for (char32_t c = 0x100; c < 0x2000 && lacked.empty(); ++c) {
    if (!latin_info.covers(c) && wide_info.covers(c)) qv::base::append_utf8(lacked, c);
  }
  ASSERT_FALSE(lacked.empty());
  const auto has = [](const Families& list, std::string_view family) {
    return std::find(list.begin(), list.end(), family) != list.end();
  };
  const std::pair<Families, std::string> asks[] = {
      {{"Kest Latin"}, "Plain text, 42!"},
      {{"Kest Latin"}, "Plain " + lacked},
      {{"Kest Nowhere"}, "ab"},
      {{"Kest Wide"}, "x" + lacked},
  };
  // Works on a copy, because add_coverage_fallbacks extends the list it is given and each ask is
  // run several times.
  const auto run = [&](std::size_t k) {
    Families list = asks[k].first;
    add_coverage_fallbacks(asks[k].second, list, &context);
    return list;
  };
  std::vector<Families> unmemoised;
  // Has to happen before the memo scope opens, as these results are the reference for the memoised
  // rounds.
  for (std::size_t k = 0; k < std::size(asks); ++k) unmemoised.push_back(run(k));
  EXPECT_EQ(unmemoised[0], Families{"Kest Latin"});
  EXPECT_EQ(unmemoised[1].front(), "Kest Latin");
  EXPECT_TRUE(has(unmemoised[1], "Kest Wide"));
  EXPECT_FALSE(has(unmemoised[1], "Kest Nowhere"));
  // No font here is called Kest Nowhere, so even "ab" counts as lacking and brings both families
  // of the folder.
  EXPECT_TRUE(has(unmemoised[2], "Kest Latin") && has(unmemoised[2], "Kest Wide"));
  EXPECT_EQ(unmemoised[3], Families{"Kest Wide"});
  const SubstitutesMemoScope memo;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < std::size(asks); ++k) EXPECT_EQ(run(k), unmemoised[k]) << k;
  }
}

TEST(FamilyChain, SymbolsComeRightAfterTheCjkFallbacks) {
  // Kelp has no substitutes, so the rest comes from the text: the Hangul syllable brings Malgun
  // Gothic to Arial Unicode MS, and the arrow brings Arial and those after it.
  EXPECT_EQ(build_family_chain("Kelp", "\uD55C \u2192", nullptr),
            (Families{"Kelp", "Malgun Gothic", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Arial Unicode MS", "Arial",
                      "Liberation Sans", "Arimo", "Helvetica"}));
}

// The memo keeps what a family alone decides; what the text adds is worked out each time.
TEST(FamilyChain, AMemoScopeGivesTheChainsOfNone) {
  const FontSubstContext context = liberation_context();
  struct Ask {
    const char* family;
    const char* east_asian;  // null: none
    const char* text;
  };
  // Families recur with different text: Kelp with Hangul and an arrow, then with plain text. If
  // the memo kept whole chains by family, the second would wrongly contain the Korean faces of the
  // first.
  const Ask asks[] = {
      {"Arial Narrow", nullptr, "text"}, {"Kelp", nullptr, "\uD55C \u2192"}, {"Kelp", nullptr, "text"},
      {"Calibri", "MS Mincho", "\u65E5\u672C"}, {"Calibri", "MS Mincho", "text"}, {"Arial Narrow", nullptr, "\u2192"},
  };
  const auto chain = [&](const Ask& ask) {
    // A null east_asian selects the chain for a single family.
    return ask.east_asian ? build_family_chain_east_asian(ask.family, ask.east_asian, ask.text, &context)
                          : build_family_chain(ask.family, ask.text, &context);
  };
  std::vector<Families> unmemoised;
  for (const Ask& ask : asks) unmemoised.push_back(chain(ask));
  const SubstitutesMemoScope memo;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < std::size(asks); ++k) EXPECT_EQ(chain(asks[k]), unmemoised[k]) << k;
  }
}

TEST(FamilyChain, DefaultFamilyComesLast) {
  FontSubstContext context = liberation_context();
  context.default_family = "Noto Sans";
  // What a chain gives an unknown name under this context: the sans list with the served
  // Liberation Sans and Arimo first.
  const Families sans = {"Liberation Sans", "Arimo", "Calibri", "DejaVu Sans", "Helvetica"};
  Families expected = {"Kelp"};
  expected.insert(expected.end(), sans.begin(), sans.end());
  expected.push_back("Noto Sans");
  EXPECT_EQ(build_family_chain("Kelp", "text", &context), expected);
  // A default equal to the requested family, whatever its case, is not added again, so the
  // expected list just loses its last entry.
  context.default_family = "kelp";
  expected.pop_back();
  EXPECT_EQ(build_family_chain("Kelp", "text", &context), expected);
}

TEST(FamilyChain, EastAsianOrderDependsOnTheScript) {
  // Japanese text puts the East Asian family right after the Latin one, followed by the Japanese
  // faces. With Latin text, in the next check, all of Calibri's substitutes come before MS Mincho
  // and its serif ones.
  EXPECT_EQ(build_family_chain_east_asian("Kelp", "Sprat", "日本語のテキスト", nullptr),
            (Families{"Kelp", "Sprat", "Yu Gothic", "Hiragino Sans", "Noto Sans CJK JP", "MS Gothic"}));
  EXPECT_EQ(build_family_chain_east_asian("Calibri", "MS Mincho", "latin", nullptr),
            (Families{"Calibri", "Carlito", "Liberation Sans", "Arimo", "DejaVu Sans", "Helvetica", "MS Mincho",
                      "Noto Serif CJK JP", "Hiragino Mincho ProN", "Liberation Serif", "Tinos", "DejaVu Serif"}));
}

}  // namespace
}  // namespace kestrevane::fonts

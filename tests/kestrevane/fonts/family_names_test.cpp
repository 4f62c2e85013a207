/*
 * Checks the functions that work on the text of a family name, plus the tables they lead to. A raw
 * name can be cut down to its base, read for weight, stretch or a variable-font marker, or turned
 * into a lower-case lookup key; that key then selects a row of substitutes and a family class. The
 * remaining tests cover telling serif from other families and choosing fallback families by the
 * script or symbols found in the text. An absent optional means the name or key says nothing on
 * the matter, which is different from a default value.
 */
#include "kestrevane/fonts/family_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/substitute_tables.h"

namespace kestrevane::fonts {
namespace {

TEST(StripFamilyStyleSuffixes, Cases) {
  // Style words are removed from the end, one after another, when a space, hyphen or underscore
  // sets them off: "Kelp_Light Italic" loses Italic, then Light. A joined word such as
  // "BoldItalic" counts as well, but "ArialBold" has no separator and stays whole. A name that is
  // just a style word is kept, so the result is not empty unless the input was. "Kelp - Bold"
  // gives up one separator and keeps its hyphen.
  const std::pair<std::string, std::string> cases[] = {
      {"Segoe UI Semibold", "Segoe UI"},
      {"Segoe UI Semilight", "Segoe UI"},
      {"Arial Narrow", "Arial"},
      {"Arial Black", "Arial"},
      {"Arial-BoldItalic", "Arial"},
      {"Roboto Flex Variable", "Roboto Flex"},
      {"Noto Sans Display ExtraCondensed", "Noto Sans Display"},
      {"  Kelp Sans  ", "Kelp Sans"},
      {".Kelp Display Bold", "Kelp Display"},
      {"Bold", "Bold"},
      {"ArialBold", "ArialBold"},
      {"ExtraBold", "ExtraBold"},
      {"Kelp - Bold", "Kelp -"},
      {"Kelp_Light Italic", "Kelp"},
      {"굴림 Bold", "굴림"},
      {"", ""},
  };
  // Asked twice: more names than the last few kept, so the second round both finds and
  // replaces kept answers.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, base] : cases) EXPECT_EQ(strip_family_style_suffixes(name), base) << name;
  }
}

TEST(FamilyNameSuffixes, WeightStretchAndVariable) {
  struct Case {
    std::string name;
    std::optional<std::uint16_t> weight;
    std::optional<std::uint16_t> stretch;
    std::optional<std::string> variable_base;
  };
  // Plain Bold and Semilight yield no weight here, although strip_family_style_suffixes removes
  // both words. "Semi-Bold" and "Semibold" both mean 600. Stretch is in thousandths, so
  // ExtraCondensed is 625, and a name without such a word gives no value, not 1000.
  const Case cases[] = {
      {"Segoe UI Semibold", 600, {}, {}},
      {"Segoe UI Semi-Bold", 600, {}, {}},
      {"Segoe UI Semilight", {}, {}, {}},
      {"Arial Black", 900, {}, {}},
      {"Arial Bold Italic", {}, {}, {}},
      {"Arial Narrow", {}, 750, {}},
      {"Noto Sans Display ExtraCondensed", {}, 625, {}},
      {"Roboto Flex Variable", {}, {}, "Roboto Flex"},
      {"Foo VF", {}, {}, "Foo"},
      {"Foo Var", {}, {}, "Foo"},
      {"Calibri Light", 300, {}, {}},
      {"Calibri", {}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(weight_from_family_name(c.name), c.weight) << c.name;
    EXPECT_EQ(stretch_from_family_name(c.name), c.stretch) << c.name;
    EXPECT_EQ(variable_font_base_family(c.name), c.variable_base) << c.name;
  }
  EXPECT_EQ(stretch_base_family("Arial Narrow"), "Arial");
  EXPECT_EQ(weight_base_family("Arial Black"), "Arial");
}

TEST(FamilyLookupKey, NativeNamesAndPretendard) {
  // Each row gives the name, its lookup key and the Latin family it stands for. The last is absent
  // when there is nothing to translate, as for "Pretendard", while "Pretendard JP" is folded into
  // it. Surrounding spaces are ignored in both functions.
  const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
      {"굴림", "gulim", "Gulim"},
      {" 맑은 고딕 ", "malgun gothic", "Malgun Gothic"},
      {"MS 明朝", "ms mincho", "MS Mincho"},
      {"ms 고딕", "ms 고딕", std::nullopt},  // lower-case Latin letters match no native name
      {"Pretendard JP", "pretendard", "Pretendard"},
      {"Pretendard", "pretendard", std::nullopt},
      {" Times New Roman ", "times new roman", std::nullopt},
  };
  for (const auto& [name, key, latin] : cases) {
    EXPECT_EQ(family_lookup_key(name), key) << name;
    EXPECT_EQ(latin_family_for_native_name(name), latin) << name;
  }
  // The native name's key is "gulim", so this finds the row that the next line reads by its Latin
  // key. The assertion stops the test before an empty optional would be dereferenced.
  ASSERT_TRUE(specific_family_substitutes(family_lookup_key("굴림")));
  EXPECT_EQ(specific_family_substitutes("gulim")->substitutes.front(), "Gulim");
}

TEST(SubstituteTable, Rows) {
  using List = std::vector<std::string_view>;
  struct Case {
    std::string key;
    std::optional<FamilyClass> family_class;
    List substitutes;
  };
  // A case without a family class expects no row at all. Keys are matched exactly: "Arial" fails
  // on its capital, and "segoe ui semibold" does not fall back to the "segoe ui" row, so
  // normalizing and removing style words must happen before the lookup.
  const Case cases[] = {
      {"aptos", FamilyClass::SansSerif, {"Noto Sans"}},
      {"tahoma", FamilyClass::SansSerif, {"Liberation Sans", "Arimo"}},
      {"the hand black", FamilyClass::Serif, {"Noto Serif"}},
      {"calibri light", FamilyClass::SansSerif, {"Calibri", "Carlito", "Liberation Sans"}},
      {"corbel", FamilyClass::SansSerif, {"Liberation Sans", "Calibri", "Arimo", "DejaVu Sans", "Helvetica"}},
      {"consolas", FamilyClass::Monospace, {"Inconsolata"}},
      {"raleway", FamilyClass::SansSerif,
       {"Helvetica", "Arial", "Arial Unicode MS", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Malgun Gothic",
        "Liberation Sans"}},
      {"noto serif tc", FamilyClass::Serif, {"Noto Serif CJK TC", "Noto Serif TC", "Arial Unicode MS"}},
      {"segoe ui", FamilyClass::SansSerif, {"Selawik"}},
      {"yu gothic", FamilyClass::SansSerif, {"Yu Gothic", "Noto Sans CJK JP", "Hiragino Sans"}},
      {"Arial", std::nullopt, {}},  // keys are lower-case
      {"segoe ui semibold", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const auto row = specific_family_substitutes(c.key);
    // Row and expectation must be present or absent together. After that, an absent row ends the
    // case early, because the checks below read through it.
    ASSERT_EQ(row.has_value(), c.family_class.has_value()) << c.key;
    if (!row) continue;
    EXPECT_EQ(row->family_class, *c.family_class) << c.key;
    // Compares element by element, so the order of the substitutes counts as well as the names.
    EXPECT_EQ(List(row->substitutes.begin(), row->substitutes.end()), c.substitutes) << c.key;
  }
  const auto serif = generic_family_list(FamilyClass::Serif);
  const auto mono = generic_family_list(FamilyClass::Monospace);
  EXPECT_EQ(List(serif.begin(), serif.end()), (List{"Liberation Serif", "Tinos", "DejaVu Serif"}));
  EXPECT_EQ(List(mono.begin(), mono.end()), (List{"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Cousine"}));
}

TEST(SerifFamilies, Cases) {
  // "Sans" wins over a serif word in the same name, which is why "Noto Sans Serif" and "Sans
  // Mincho" are not serif. Garamond and Book Antiqua are recognized without containing such a
  // word, and native names work too.
  const std::pair<std::string, bool> cases[] = {
      {"Cambria", true},  {"Noto Serif CJK JP", true}, {"Noto Sans Serif", false},
      {"바탕", true},      {"MS Mincho", true},         {"Arial", false},
      {"Garamond", true}, {"Book Antiqua", true},      {"Sans Mincho", false},
  };
  for (const auto& [name, serif] : cases) EXPECT_EQ(is_serif_family(name), serif) << name;
}

TEST(CjkScripts, DetectionAndFallbacks) {
  EXPECT_EQ(detect_cjk_script("한국어"), CjkScript::Korean);
  EXPECT_EQ(detect_cjk_script("漢字かな"), CjkScript::Japanese);  // the kana decides
  // Han characters alone, without kana or hangul, count as Chinese.
  EXPECT_EQ(detect_cjk_script("汉字"), CjkScript::Chinese);
  EXPECT_EQ(detect_cjk_script("Latin"), CjkScript::None);
  EXPECT_EQ(detect_cjk_script(""), CjkScript::None);
  EXPECT_EQ(cjk_fallback_families("Arial", "한국어").front(), "Malgun Gothic");
  // The requested family steers the list as well as the script: for the same Korean text, Arial
  // leads to Malgun Gothic first and the serif Batang to Batang. Text without CJK characters gives
  // an empty list.
  EXPECT_EQ(cjk_fallback_families("Batang", "한국어").front(), "Batang");
  EXPECT_EQ(cjk_fallback_families("Cambria", "漢字").back(), "STSong");
  EXPECT_TRUE(cjk_fallback_families("Arial", "plain").empty());
}

TEST(SymbolFallbacks, ArrowsAndStarsOnly) {
  const std::vector<std::string_view> symbols = {"Arial", "Liberation Sans", "Arimo", "Helvetica"};
  // One arrow among ordinary letters is enough to get the list, and a star gets the same four
  // families in the same order. Plain text gets none.
  const auto arrow = symbol_fallback_families("go \u2192 there");
  const auto star = symbol_fallback_families("\u2605");
  EXPECT_EQ(std::vector<std::string_view>(arrow.begin(), arrow.end()), symbols);
  EXPECT_EQ(std::vector<std::string_view>(star.begin(), star.end()), symbols);
  EXPECT_TRUE(symbol_fallback_families("no symbols").empty());
}

}  // namespace
}  // namespace kestrevane::fonts

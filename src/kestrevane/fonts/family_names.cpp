/*
 * Reads weight, width and variable-font marks off the end of a family name, and maps names in
 * their own script to Latin ones. The suffix queries share one path: split_family_style_suffix
 * cuts off the tail, normalised_suffix squeezes it into one lowered word, and a constant table
 * must hold that whole word. family_lookup_key instead trims the name and consults kNativeNames,
 * and is_serif_family judges the key it returns.
 */
#include "kestrevane/fonts/family_names.h"

#include <array>
#include <utility>

#include "base/trim.h"
#include "kestrevane/fonts/family_style.h"

namespace kestrevane::fonts {
namespace {

using Word = std::pair<std::string_view, std::uint16_t>;

// A word counts here only if the splitter strips it too, so each entry is a kStyleWords word,
// alone or after one of kModifiers. Stripped words without a row, such as "regular" or "lt", give
// no weight rather than 400.
constexpr std::array<Word, 15> kWeightWords = {{
    {"thin", 100}, {"hairline", 100}, {"extralight", 200}, {"ultralight", 200},
    {"light", 300}, {"medium", 500}, {"demi", 600}, {"semibold", 600},
    {"demibold", 600}, {"bold", 700}, {"extrabold", 800}, {"ultrabold", 800},
    {"extb", 800}, {"black", 900}, {"heavy", 900},
}};

constexpr std::array<Word, 14> kStretchWords = {{
    {"ultracondensed", 500}, {"extracondensed", 625}, {"condensed", 750}, {"cond", 750},
    {"cn", 750}, {"cd", 750}, {"narrow", 750}, {"semicondensed", 875},
    {"semicond", 875}, {"semiexpanded", 1125}, {"expanded", 1250}, {"exp", 1250},
    {"extraexpanded", 1500}, {"ultraexpanded", 2000},
}};

constexpr std::array<std::string_view, 3> kVariableWords = {"vf", "var", "variable"};

struct NativeName {
  std::string_view native;
  std::string_view latin;
};

// Rows match byte for byte, case and inner spaces included, so the Nanum names are listed both
// with and without a space.
constexpr std::array<NativeName, 18> kNativeNames = {{
    {"굴림", "Gulim"}, {"돋움", "Dotum"}, {"바탕", "Batang"}, {"궁서", "Gungsuh"},
    {"宋体", "SimSun"}, {"宋體", "SimSun"}, {"MS 고딕", "MS Gothic"},
    {"MS ゴシック", "MS Gothic"}, {"MS 명조", "MS Mincho"}, {"MS 明朝", "MS Mincho"},
    {"나눔고딕", "Nanum Gothic"}, {"나눔 고딕", "Nanum Gothic"}, {"나눔명조", "Nanum Myeongjo"},
    {"나눔 명조", "Nanum Myeongjo"}, {"メイリオ", "Meiryo"}, {"微软雅黑", "Microsoft YaHei"},
    {"맑은 고딕", "Malgun Gothic"}, {"游ゴシック", "Yu Gothic"},
}};

constexpr std::array<std::string_view, 12> kSerifKeys = {
    "tinos", "times new roman", "cambria", "georgia", "caladea", "palatino linotype",
    "bookman old style", "century schoolbook", "garamond", "palatino", "constantia",
    "book antiqua"};

// Sought anywhere in the lowered key, while kSerifKeys must equal all of it.
constexpr std::array<std::string_view, 8> kSerifParts = {
    "serif", "batang", "gungsuh", "myungjo", "myeongjo", "mincho", "songti", "simsun"};

// The stripped tail without spaces, '-' and '_', ASCII-lowered; empty when none.
std::string normalised_suffix(std::string_view family) {
  const FamilySuffix split = split_family_style_suffix(family);
  std::string word;
  for (const char c : split.suffix) {
    // "Foo Semi-Bold" and "Foo SemiBold" both become "semibold", so one row serves every spelling.
    if (c == ' ' || c == '-' || c == '_') continue;
    word.push_back(c);
  }
  return ascii_lower(word);
}

template <std::size_t N>
std::optional<std::uint16_t> lookup(const std::array<Word, N>& words, std::string_view word) {
  for (const auto& [name, value] : words) {
    if (name == word) return value;
  }
  return std::nullopt;
}

std::optional<std::string_view> native_latin(std::string_view trimmed) {
  for (const NativeName& row : kNativeNames) {
    if (row.native == trimmed) return row.latin;
  }
  return std::nullopt;
}

// "pretendard" has 10 letters: a minimum of 10 admits the bare name, 11 demands something after
// it.
bool is_pretendard_variant(std::string_view lower, std::size_t min_length) {
  return lower.size() >= min_length && lower.starts_with("pretendard");
}

}  // namespace

std::optional<std::uint16_t> weight_from_family_name(std::string_view family) {
  return lookup(kWeightWords, normalised_suffix(family));
}

std::optional<std::uint16_t> stretch_from_family_name(std::string_view family) {
  return lookup(kStretchWords, normalised_suffix(family));
}

// The mark must be the whole suffix: "Foo VF" gives "Foo", but "Foo Bold VF" leaves "boldvf" and
// gives none.
std::optional<std::string> variable_font_base_family(std::string_view family) {
  const std::string word = normalised_suffix(family);
  for (const std::string_view v : kVariableWords) {
    if (word == v) return strip_family_style_suffixes(family);
  }
  return std::nullopt;
}

std::optional<std::string> stretch_base_family(std::string_view family) {
  if (!stretch_from_family_name(family)) return std::nullopt;
  return strip_family_style_suffixes(family);
}

// A name with both a width and a weight has neither base: "Arial Narrow Bold" leaves "narrowbold",
// which is in neither table.
std::optional<std::string> weight_base_family(std::string_view family) {
  if (!weight_from_family_name(family)) return std::nullopt;
  return strip_family_style_suffixes(family);
}

std::optional<std::string> latin_family_for_native_name(std::string_view family) {
  const std::string_view trimmed = qv::base::trim_white_space(family);
  if (is_pretendard_variant(ascii_lower(trimmed), 11)) return std::string("Pretendard");
  if (const auto latin = native_latin(trimmed)) return std::string(*latin);
  return std::nullopt;
}

// Native names keep their own key here: "굴림" stays as it is, where family_lookup_key gives
// "gulim".
std::string family_key(std::string_view family) {
  return ascii_lower(qv::base::trim_white_space(family));
}

std::string family_lookup_key(std::string_view family) {
  const std::string_view trimmed = qv::base::trim_white_space(family);
  const std::string lower = ascii_lower(trimmed);
  if (is_pretendard_variant(lower, 10)) return "pretendard";
  // Takes the name before lowering, because rows such as "MS ゴシック" hold capitals.
  if (const auto latin = native_latin(trimmed)) return ascii_lower(*latin);
  return lower;
}

bool is_serif_family(std::string_view family) {
  const std::string key = family_lookup_key(family);
  for (const std::string_view exact : kSerifKeys) {
    if (key == exact) return true;
  }
  // Has to precede the search for parts: "microsoft sans serif" contains "serif" too.
  if (key.find("sans") != std::string::npos) return false;
  for (const std::string_view part : kSerifParts) {
    if (key.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kestrevane::fonts

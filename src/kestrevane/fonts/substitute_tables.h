// The constant tables of font substitution: generic lists by class, the substitutes of
// well-known families, and the fallbacks for CJK scripts and symbols.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kestrevane::fonts {

enum class FamilyClass : std::uint8_t { SansSerif = 0, Serif = 1, Monospace = 2 };
enum class CjkScript : std::uint8_t { None = 0, Korean = 1, Japanese = 2, Chinese = 3 };

using FamilyList = std::span<const std::string_view>;

FamilyList generic_family_list(FamilyClass family_class);

struct SubstituteRow {
  FamilyClass family_class = FamilyClass::SansSerif;
  FamilyList substitutes;
};
// The row of a lookup key (family_lookup_key); none for a key the table lacks.
std::optional<SubstituteRow> specific_family_substitutes(std::string_view key);

// What the substitute's size is multiplied by so that its text stands as wide as the
// family's own (lookup key); none when the substitute is drawn at the size asked for.
std::optional<double> substitute_size_factor(std::string_view key);

// The usual faces of a Windows character set (128 Japanese, 129 Korean, 134 and 136 Chinese,
// 222 Thai) in the class; empty for the others.
FamilyList charset_family_list(std::uint8_t charset, FamilyClass family_class);

// Korean or Japanese at the first Hangul or kana; Chinese when ideographs only.
CjkScript detect_cjk_script(std::string_view text);
FamilyList cjk_fallback_families(std::string_view family, std::string_view text);
// Arial and its equivalents when the text has arrows, geometric shapes, symbols or
// dingbats; empty otherwise.
FamilyList symbol_fallback_families(std::string_view text);
// The colour emoji face when the text has a character shown as emoji by default or asked
// for as emoji (U+FE0F after it); empty otherwise.
FamilyList emoji_fallback_families(std::string_view text);
// The colour emoji face, for text that asks for the picture.
FamilyList colour_emoji_families();

}  // namespace kestrevane::fonts

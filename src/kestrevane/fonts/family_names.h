// What a font family name says beyond the family: weight, width and variable-font
// suffixes, names written in their own script, and the key the substitute tables use.
// Pure functions of the name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrevane::fonts {

// The weight (100 to 900) of a whole-suffix weight word: "Segoe UI Semibold" 600,
// "Arial Black" 900; "Arial Bold Italic" none ("bolditalic" is no word).
std::optional<std::uint16_t> weight_from_family_name(std::string_view family);
// The width in per mille of normal of a whole-suffix width word: "Arial Narrow" 750.
std::optional<std::uint16_t> stretch_from_family_name(std::string_view family);
// The base name when the suffix marks a variable font: "Roboto Flex Variable".
std::optional<std::string> variable_font_base_family(std::string_view family);
// The base name when the suffix names a width.
std::optional<std::string> stretch_base_family(std::string_view family);
// The base name when the suffix names a weight.
std::optional<std::string> weight_base_family(std::string_view family);

// The Latin name of a family written in its own script ("굴림" gives "Gulim"), and
// "Pretendard" for its variants ("Pretendard JP").
std::optional<std::string> latin_family_for_native_name(std::string_view family);

// Trimmed, ASCII-lowered; native names give their Latin key, Pretendard variants
// "pretendard".
std::string family_lookup_key(std::string_view family);

// The trimmed name with ASCII letters lowered: how sets of families are keyed.
std::string family_key(std::string_view family);

bool is_serif_family(std::string_view family);

}  // namespace kestrevane::fonts

// List numbers of Word numbering: counters that never wrap, numerals of each number
// format, and the marker text a level's pattern gives.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kestrevane::parser::docx::inline walk {

// WordprocessingML numbers levels 0 to 8; anything deeper is taken as the deepest.
inline constexpr std::uint32_t kMaxDocxListLevel = 8;
inline std::uint32_t clamp_docx_list_level(std::uint32_t level) {
  return level > kMaxDocxListLevel ? kMaxDocxListLevel : level;
}

// A roman or letter numeral longer than this is written in decimal digits instead.
inline constexpr std::size_t kMaxNumeralLength = 64;

struct LevelCounter {
  std::uint32_t value = 0;
  bool synthesized = false;  // filled in for an ancestor level that never counted
  bool operator==(const LevelCounter&) const = default;
};

// One list identity's counters, by level.
using LevelCounters = std::map<std::uint32_t, LevelCounter>;

// The next number of a counter; the largest value stays where it is.
inline std::uint32_t next_counter_value(std::uint32_t value) {
  return value == UINT32_MAX ? value : value + 1;
}

// Greedy subtractive roman numerals; 0 gives an empty text, 4000 and more repeat M.
std::string format_roman_numeral(std::uint32_t value, bool upper);

// 1 A … 26 Z, 27 AA, 28 BB, 53 AAA; 0 gives an empty text.
std::string format_letter_numeral(std::uint32_t value, bool upper);

// `value` in the numeral form of a Word number format ("upperRoman", "lowerLetter",
// "decimalZero", …; anything else is decimal).
std::string format_list_number(std::uint32_t value, std::string_view number_format);

// The marker text of a level text with %1 … %9 placeholders. `formats` holds the number
// format of every level the numbering definition defines, by level; `is_legal` writes
// every placeholder in decimal.
std::string expand_level_text(std::string_view level_text, bool is_legal,
                              const std::map<std::uint32_t, std::string>& formats,
                              const LevelCounters& counters);

}  // namespace kestrevane::parser::docx::walk

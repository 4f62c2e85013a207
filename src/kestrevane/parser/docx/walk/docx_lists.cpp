/*
 * Builds a list item's marker from its level pattern. Each placeholder is matched to a level's
 * number format and counter, and the value is written as a roman, letter or decimal numeral.
 * Counters are only read here, so the caller must have advanced them first. Numeral lengths are
 * checked before any text is built, which bounds the output for huge values.
 */
#include "kestrevane/parser/docx/walk/docx_lists.h"

#include <array>
#include <utility>

namespace kestrevane::parser::docx::inline walk {

namespace {

// Both roman loops are greedy and need this descending order, with the subtractive pairs in their
// places.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 13> kRomanPairs{{
    {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
    {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}}};

// Worked out before building, so a huge value never allocates its numeral.
std::size_t roman_length(std::uint32_t value) {
  // 1994 counts M, CM, XC and IV: 1 + 2 + 2 + 2 = 7 characters.
  std::size_t length = 0;
  for (const auto& [amount, text] : kRomanPairs) {
    length += static_cast<std::size_t>(value / amount) * text.size();
    value %= amount;
  }
  return length;
}

char to_lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string format_roman_numeral(std::uint32_t value, bool upper) {
  // 64000 is still 64 Ms, while 65000 is written in digits.
  if (roman_length(value) > kMaxNumeralLength) return std::to_string(value);
  std::string out;
  for (const auto& [amount, text] : kRomanPairs) {
    for (; value >= amount; value -= amount) {
      for (const char c : text) out.push_back(upper ? c : to_lower_ascii(c));
    }
  }
  return out;
}

std::string format_letter_numeral(std::uint32_t value, bool upper) {
  // Zero must leave here, since `value - 1` would wrap below.
  if (value == 0) return {};
  // For 28, 27 / 26 + 1 gives two letters and 27 % 26 gives offset 1, so "BB". The last value
  // written in letters is 1664, 64 times Z.
  const std::uint32_t repeat = (value - 1) / 26 + 1;
  if (repeat > kMaxNumeralLength) return std::to_string(value);
  const char letter = static_cast<char>((upper ? 'A' : 'a') + (value - 1) % 26);
  return std::string(repeat, letter);
}

std::string format_list_number(std::uint32_t value, std::string_view number_format) {
  if (number_format == "lowerRoman") return format_roman_numeral(value, false);
  if (number_format == "upperRoman") return format_roman_numeral(value, true);
  if (number_format == "lowerLetter") return format_letter_numeral(value, false);
  if (number_format == "upperLetter") return format_letter_numeral(value, true);
  if (number_format == "decimalZero" && value < 10) return "0" + std::to_string(value);
  return std::to_string(value);
}

// With counters 2 and 3, formats decimal and lowerLetter, "%1.%2)" gives "2.c)", or "2.3)" when
// `is_legal` is set.
std::string expand_level_text(std::string_view level_text, bool is_legal,
                              const std::map<std::uint32_t, std::string>& formats,
                              const LevelCounters& counters) {
  std::string out;
  std::size_t i = 0;
  while (i < level_text.size()) {
    if (level_text[i] != '%') {
      out.push_back(level_text[i++]);
      continue;
    }
    // All digits after the sign belong to the placeholder, so "%10" asks for the tenth level, not
    // the first followed by 0.
    const std::size_t digits_start = ++i;
    while (i < level_text.size() && level_text[i] >= '0' && level_text[i] <= '9') ++i;
    const std::string_view digits = level_text.substr(digits_start, i - digits_start);
    std::uint64_t number = 0;
    bool fits = !digits.empty();
    for (const char c : digits) {
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
      // Checking after each digit keeps the 64-bit number from overflowing, however long the digit
      // string.
      if (number > UINT32_MAX) {
        fits = false;
        break;
      }
    }
    // Placeholders count from 1 and the maps from 0. "%0", a bare "%" and numbers that do not fit
    // all end up without a format and are copied literally below.
    const auto format = fits && number > 0 ? formats.find(static_cast<std::uint32_t>(number - 1)) : formats.end();
    if (format == formats.end()) {
      out.push_back('%');
      out.append(digits);
      continue;
    }
    const auto counter = counters.find(format->first);
    // A defined level without a counter is 0, which roman and letter formats write as nothing.
    const std::uint32_t value = counter == counters.end() ? 0 : counter->second.value;
    out += is_legal ? std::to_string(value) : format_list_number(value, format->second);
  }
  return out;
}

}  // namespace kestrevane::parser::docx::walk

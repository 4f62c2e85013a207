/*
 * Parses text into a double, and supplies the trimming step shared with the integer parsers of the
 * header. parse_f64 narrows its view in a fixed order: white space, then one sign, then the words,
 * then the digits. leading_exponent decides whether the syntax is acceptable before
 * std::from_chars computes the value, and its result is consulted again only when from_chars
 * reports a value out of range.
 */
#include "base/number_parse.h"

#include <cmath>
#include <limits>

#include "base/trim.h"

namespace qv::base {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

std::optional<double> parse_word(std::string_view text) {
  if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity")) {
    return std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(text, "nan")) return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

// Checks the unsigned decimal form and gives the power of ten of its first significant
// digit (the exponent clamped far beyond the range of double), or 0 when all digits are 0.
std::optional<long> leading_exponent(std::string_view text) {
  std::size_t i = 0;
  long integer_digits = 0;
  long fraction_digits = 0;
  std::optional<long> first_integer_index;
  std::optional<long> first_fraction_power;
  bool seen_point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (!is_digit(c)) break;
    // True at most once, at the first nonzero digit, so leading zeros do not count. In "0.05" the
    // 5 is reached with fraction_digits at 1, which gives the power -2.
    const bool first = c != '0' && !first_integer_index && !first_fraction_power;
    if (seen_point) {
      if (first) first_fraction_power = -(fraction_digits + 1);
      ++fraction_digits;
    } else {
      if (first) first_integer_index = integer_digits;
      ++integer_digits;
    }
  }
  if (integer_digits + fraction_digits == 0) return std::nullopt;

  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t start = i;
    constexpr long clamp = 1'000'000;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      // The test comes before the multiplication, so the exponent stays at or below 9,999,999 and
      // cannot overflow, while the loop still consumes and checks the remaining digits.
      if (exponent < clamp) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == start) return std::nullopt;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  // For "1234e2" this is 4 - 1 - 0 + 2 = 5, the power of ten of the leading 1.
  if (first_integer_index) return integer_digits - 1 - *first_integer_index + exponent;
  if (first_fraction_power) return *first_fraction_power + exponent;
  return 0;
}

}  // namespace

std::string_view trim_for_parse(std::string_view text, Trim trim) {
  switch (trim) {
    case Trim::ascii: return trim_ascii_white_space(text);
    case Trim::unicode: return trim_white_space(text);
    case Trim::none: break;
  }
  return text;
}

std::optional<double> parse_f64(std::string_view text, FloatSyntax syntax) {
  text = trim_for_parse(text, syntax.trim);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || (syntax.allow_plus && text.front() == '+'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (syntax.allow_words) {
    if (const std::optional<double> word = parse_word(text)) return std::copysign(*word, sign);
  }
  // Needed before from_chars, which accepts "inf" and "nan" by itself and would let them through
  // when allow_words is false. It also rejects a second sign, as in "--5".
  const std::optional<long> exponent = leading_exponent(text);
  if (!exponent) return std::nullopt;

  double value = 0.0;
  const char* const end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Overflow starts near 1e308 and underflow near 1e-324, so the sign of the first
    // digit's exponent tells them apart.
    value = *exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc{} || ptr != end) {
    return std::nullopt;
  }
  // The sign is put back last, so "-0" and an underflowing "-1e-400" both give -0.0.
  return std::copysign(value, sign);
}

}  // namespace qv::base

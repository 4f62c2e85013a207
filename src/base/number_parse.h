// Locale-free number parsing: the whole text is the number, or there is none.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/numeric_cast.h"

namespace qv::base {

enum class Trim : std::uint8_t {
  none,
  ascii,    // space, tab, line feed, form feed, carriage return
  unicode,  // every White_Space character
};

std::string_view trim_for_parse(std::string_view text, Trim trim);

struct FloatSyntax {
  bool allow_plus = true;
  // "inf", "infinity" and "nan" in any letter case, after the optional sign.
  bool allow_words = true;
  Trim trim = Trim::none;
};

// Decimal syntax: an optional sign, digits with an optional "." and fraction (at least one
// digit in all, so "5." and ".5" count), an optional exponent ("e" or "E", optional sign,
// digits). The correctly rounded double; values past the range become infinite, values
// below it zero. Hexadecimal, grouping, units and empty text give none.
std::optional<double> parse_f64(std::string_view text, FloatSyntax syntax = {});

struct IntSyntax {
  bool allow_plus = true;
  Trim trim = Trim::none;
  int radix = 10;  // 2 to 36; digits past 9 in either letter case, no prefix
};

// An optional sign ("-" only for signed types), then digits only. A lone sign, any other
// character and a value outside T give none. Leading zeros are allowed.
template <SaturatingInteger T>
std::optional<T> parse_int(std::string_view text, IntSyntax syntax = {}) {
  text = trim_for_parse(text, syntax.trim);
  if (syntax.allow_plus && !text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // "+-5" would otherwise reach from_chars as "-5".
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  T value{};
  const char* const end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, syntax.radix);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

inline std::optional<std::int64_t> parse_i64(std::string_view text, IntSyntax syntax = {}) {
  return parse_int<std::int64_t>(text, syntax);
}
inline std::optional<std::uint64_t> parse_u64(std::string_view text, IntSyntax syntax = {}) {
  return parse_int<std::uint64_t>(text, syntax);
}
inline std::optional<std::int32_t> parse_i32(std::string_view text, IntSyntax syntax = {}) {
  return parse_int<std::int32_t>(text, syntax);
}
inline std::optional<std::uint32_t> parse_u32(std::string_view text, IntSyntax syntax = {}) {
  return parse_int<std::uint32_t>(text, syntax);
}
inline std::optional<std::uint8_t> parse_u8(std::string_view text, IntSyntax syntax = {}) {
  return parse_int<std::uint8_t>(text, syntax);
}

}  // namespace qv::base

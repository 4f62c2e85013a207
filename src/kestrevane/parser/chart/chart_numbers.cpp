#include "kestrevane/parser/chart/chart_numbers.h"

#include <charconv>
#include <cmath>

#include "base/trim.h"

namespace kestrevane::parser::chart {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_decimal_literal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

}  // namespace

std::optional<double> parse_chart_decimal(std::string_view text, bool trim) {
  if (trim) text = qv::base::trim_white_space(text);
  if (!is_decimal_literal(text)) return std::nullopt;
  // from_chars takes no leading "+".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parse_chart_decimal(const std::optional<std::string>& text, bool trim) {
  if (!text) return std::nullopt;
  return parse_chart_decimal(std::string_view(*text), trim);
}

std::optional<std::uint64_t> parse_chart_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> parse_chart_unsigned(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_chart_unsigned(std::string_view(*text));
}

std::optional<std::int64_t> parse_chart_signed(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
  }
  std::int64_t value = 0;
  std::string digits = negative ? "-" + std::string(text) : std::string(text);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace kestrevane::parser::chart

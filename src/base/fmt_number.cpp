#include "base/fmt_number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "base/numeric_cast.h"

namespace qv::base {
namespace {

std::string integer_text(double value) {
  std::array<char, 24> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                       saturating_cast<std::int64_t>(value));
  (void)ec;  // 24 bytes hold any 64-bit integer
  return std::string(buffer.data(), end);
}

// Rewrites the shortest scientific form "d.ddde±x" as plain positional digits.
std::string positional_text(double value) {
  std::array<char, 40> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::scientific);
  (void)ec;  // the shortest scientific form of a double is at most 24 characters
  std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));

  std::string out;
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const std::size_t e_pos = text.find('e');
  const std::string_view mantissa = text.substr(0, e_pos);
  int exponent = 0;
  const std::string_view exp_text = text.substr(e_pos + 1);
  const char* exp_begin = exp_text.data() + (exp_text.front() == '+' ? 1 : 0);
  std::from_chars(exp_begin, exp_text.data() + exp_text.size(), exponent);

  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  // The decimal point sits after digit number (exponent + 1).
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  }
  return out;
}

}  // namespace

std::string fmt_number(double value) {
  // Ordered comparison: false for NaN and the infinities, whose fractional part is NaN.
  if (value - std::trunc(value) == 0.0) return integer_text(value);
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return positional_text(value);
}

}  // namespace qv::base

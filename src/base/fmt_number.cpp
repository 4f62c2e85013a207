#include "base/fmt_number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// The shortest digits that read back as the value, written positionally: the fixed
// form without a precision. A value with a fractional part lies below 2^53, so its
// longest text is the smallest subnormal's, about 330 characters.
std::string positional_text(double value) {
  std::array<char, 400> buffer;
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed);
  (void)ec;  // 400 bytes hold it
  return std::string(buffer.data(), end);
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

#include "base/fmt_number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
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

// The common case of a few decimals, without the general shortest search: n / 10^k is
// the double nearest to that decimal (both exact, the division rounded once), so when it
// gives back the value the decimal reads back as it. Below 1e9 a double's spacing is under
// 10^-6, so no other decimal of k places does, and the first k is the shortest text.
std::optional<std::string> few_decimals_text(double value) {
  static constexpr std::array<double, 7> kScale = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e9)) return std::nullopt;
  for (std::size_t k = 1; k < kScale.size(); ++k) {
    const double scaled = std::round(magnitude * kScale[k]);
    if (scaled / kScale[k] != magnitude) continue;
    const auto digits = static_cast<std::uint64_t>(scaled);
    const auto unit = static_cast<std::uint64_t>(kScale[k]);
    std::array<char, 32> buffer{};
    char* at = buffer.data();
    if (value < 0) *at++ = '-';
    at = std::to_chars(at, buffer.data() + buffer.size(), digits / unit).ptr;
    *at++ = '.';
    std::uint64_t fraction = digits % unit;
    for (std::size_t i = k; i-- > 0;) {
      at[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    return std::string(buffer.data(), at + k);
  }
  return std::nullopt;
}

}  // namespace

std::string fmt_number(double value) {
  // Ordered comparison: false for NaN and the infinities, whose fractional part is NaN.
  if (value - std::trunc(value) == 0.0) return integer_text(value);
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (auto text = few_decimals_text(value)) return std::move(*text);
  return positional_text(value);
}

}  // namespace qv::base

// Casts that clamp instead of invoking undefined behaviour: a value outside the target
// range becomes the nearest bound, NaN becomes 0, and everything else truncates toward
// zero exactly as static_cast would.
#pragma once

#include <concepts>
#include <limits>
#include <utility>

namespace qv::base {

template <class T>
concept SaturatingInteger = std::integral<T> && !std::same_as<std::remove_cv_t<T>, bool>;

template <SaturatingInteger To, std::floating_point From>
constexpr To saturating_cast(From value) noexcept {
  using limits = std::numeric_limits<To>;
  // 2^digits is the first value past the top of To; it is exact in every binary format,
  // whereas limits::max() itself may round up when converted.
  constexpr From upper = static_cast<From>(limits::max() / 2 + 1) * From{2};
  if (value != value) return To{0};
  if (value >= upper) return limits::max();
  if constexpr (limits::is_signed) {
    // The lowest value is -2^digits, which every binary format holds exactly.
    if (value <= static_cast<From>(limits::min())) return limits::min();
  } else {
    if (value <= From{0}) return To{0};
  }
  return static_cast<To>(value);
}

template <SaturatingInteger To, SaturatingInteger From>
constexpr To saturating_cast(From value) noexcept {
  if (std::cmp_less(value, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  if (std::cmp_greater(value, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(value);
}

}  // namespace qv::base

// Numbers as the generator writes them: never a non-finite value.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

#include "base/fmt_number.h"

namespace kestrevane::typst_gen {

// A value that is not finite is written as 0; callers leave out what a non-finite
// value would make meaningless before they get here.
inline std::string num(double value) { return qv::base::fmt_number(std::isfinite(value) ? value : 0.0); }
inline std::string pt(double value) { return num(value) + "pt"; }

// Twelve significant digits: what was worked out in binary steps (26.159609374999985)
// reads as it was meant (26.159609375), a millionth of a point or less on any page and far
// below what the PDF keeps, and a long sheet's markup is a quarter shorter to parse.
inline double twelve_digits(double value) {
  if (!std::isfinite(value)) return 0.0;
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
  double back = value;
  if (written.ec == std::errc{}) std::from_chars(buffer, written.ptr, back);
  return back;
}
inline std::string short_num(double value) { return num(twelve_digits(value)); }
inline std::string short_pt(double value) { return short_num(value) + "pt"; }

inline double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace kestrevane::typst_gen

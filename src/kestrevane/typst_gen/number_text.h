// Numbers as the generator writes them: never a non-finite value.
#pragma once

#include <cmath>
#include <string>

#include "base/fmt_number.h"

namespace kestrevane::typst_gen {

// A value that is not finite is written as 0; callers leave out what a non-finite
// value would make meaningless before they get here.
inline std::string num(double value) { return qv::base::fmt_number(std::isfinite(value) ? value : 0.0); }
inline std::string pt(double value) { return num(value) + "pt"; }

inline double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace kestrevane::typst_gen

// Lengths as Word files write them: rounded half away from zero, saturated to 64 bits,
// not-a-number as 0.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/numeric_cast.h"

namespace qv::convert::pdf_word {

inline std::int64_t round_length(double value) { return base::saturating_cast<std::int64_t>(std::round(value)); }

// Twentieths of a point.
inline std::int64_t twips(double points) { return round_length(points * 20.0); }

// English Metric Units.
inline std::int64_t emu(double points) { return round_length(points * 12700.0); }

}  // namespace qv::convert::pdf_word

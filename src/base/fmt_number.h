// The one text form of a number in generated markup, so that the same value reads the
// same everywhere in a document.
#pragma once

#include <string>

namespace qv::base {

// Whole values as a saturated 64-bit integer ("12", "-3", "0" for -0.0); other values with
// the fewest digits that read back to the same double, always positional ("0.000025");
// "inf", "-inf" and "NaN" for the non-finite ones. Never rounds to a fixed precision.
std::string fmt_number(double value);

}  // namespace qv::base

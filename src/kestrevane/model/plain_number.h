// Numbers as plain decimal text: the shortest digits that read back to the same value.
#pragma once

#include <string>

namespace kestrevane::model {

// Positional, no exponent ("100000000000000000000", "0.000025", "45292.75"); "0" for
// either zero. `x` must be finite.
std::string plain_number(double x);

}  // namespace kestrevane::model

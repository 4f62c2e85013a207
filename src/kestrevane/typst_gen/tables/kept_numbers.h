// A sheet page writes the same few positions and gaps thousands of times: each is formatted
// once on the thread and kept.
#pragma once

#include <string>

namespace kestrevane::typst_gen {

// short_num(value), as it would write it.
std::string kept_short_num(double value);

}  // namespace kestrevane::typst_gen

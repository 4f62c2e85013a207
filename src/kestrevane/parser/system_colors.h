// The colours of sysClr names, for a file that leaves out the colour last seen.
#pragma once

#include <optional>
#include <string_view>

#include "kestrevane/model/common.h"

namespace kestrevane::parser {

// The default value of a system colour ("window" white, "windowText" black, …); none for a
// name outside the list.
std::optional<model::Rgb> system_color(std::string_view name);

}  // namespace kestrevane::parser

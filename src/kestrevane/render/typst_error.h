// Error strings handed out by the bridge.
#pragma once

#include <string_view>

#include "base/result.h"

namespace kestrevane::render {

// Takes ownership of a bridge error string (freeing it) and makes it an Error;
// `fallback` stands in when the bridge gave no text.
qv::base::Error take_bridge_error(char* error, std::string_view fallback);

}  // namespace kestrevane::render

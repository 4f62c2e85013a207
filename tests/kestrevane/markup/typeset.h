// Compiles generated markup with the engine and reads back the text it set.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kestrevane::markup::testing {

// The text of every text item of the first page, in paint order, joined with nothing.
qv::base::Result<std::string> typeset_text(std::string_view markup);

}  // namespace kestrevane::markup::testing

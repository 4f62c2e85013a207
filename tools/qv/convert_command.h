// qv convert SRC TARGET [--quality N] [--max-kb K] [--save-dir DIR]
#pragma once

#include <span>

#include "app/app.h"

namespace qv::tools {

int run_convert_command(std::span<char*> args);

// The conversions of `qv invoke` and `qv ui-server`: in the helper program beside qv, as
// the window runs them.
app::ConvertJob convert_in_child();

}  // namespace qv::tools

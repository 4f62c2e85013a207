// The window's conversion job: the converters live in a module of their own, loaded when
// the first conversion needs them, so the window starts without their libraries.
#pragma once

#include <filesystem>

#include "app/app.h"

namespace qv::shell {

// Runs each conversion through the module at `module_file`; when it cannot be loaded,
// every conversion answers with the reason.
app::ConvertJob converters_from_module(std::filesystem::path module_file);

}  // namespace qv::shell

// qv convert SRC TARGET [--quality N] [--max-kb K] [--save-dir DIR]
#pragma once

#include <span>

namespace qv::tools {

int run_convert_command(std::span<char*> args);

}  // namespace qv::tools

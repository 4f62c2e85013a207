// qv targets FILE: what a file of that type converts to.
#pragma once

#include <span>

namespace qv::tools {

int run_targets_command(std::span<char*> args);

}  // namespace qv::tools

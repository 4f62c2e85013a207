// qv convert SRC TARGET [--quality N] [--max-kb K] [--save-dir DIR]
#pragma once

#include <filesystem>
#include <span>

namespace qv::tools {

int run_convert_command(std::span<char*> args);

// The general helper program beside qv.
std::filesystem::path helper_program();

}  // namespace qv::tools

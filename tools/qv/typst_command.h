// qv typst IN.typ OUT.pdf [--pdf-a] [--pdf-ua] [--tagged]
#pragma once

#include <span>

namespace qv::tools {

int run_typst_command(std::span<char*> args);

}  // namespace qv::tools

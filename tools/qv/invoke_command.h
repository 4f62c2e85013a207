// qv invoke COMMAND 'JSON-ARGS': one call through the widget's command handler, with a
// window-less shell; prints the events, then the answer.
#pragma once

#include <span>

namespace qv::tools {

int run_invoke(std::span<char*> args);

}  // namespace qv::tools

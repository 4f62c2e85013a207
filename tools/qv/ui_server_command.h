// qv ui-server --port N: the widget's page over HTTP on 127.0.0.1, answering its calls
// with the real command handler, for the browser tests.
#pragma once

#include <span>

namespace qv::tools {

int run_ui_server(std::span<char*> args);

}  // namespace qv::tools

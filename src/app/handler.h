// The one entry through which the shell delivers the page's command calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/call.h"

namespace qv::app {

// Answers `call` and returns true when its name is a command; inline commands answer
// before returning, the slow ones later through the main loop. Returns false and leaves
// the call untouched for any other name.
bool invoke_handler(App& app, Call& call);

// The shell's rejection of a name that is no command: "Command NAME not found".
std::string command_not_found_text(std::string_view name);

// The command names, in the order of the table.
std::vector<std::string_view> command_names();

}  // namespace qv::app

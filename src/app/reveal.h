// Showing a file selected in the user's file manager. Fire and forget: problems are
// written to standard error and nothing else.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace qv::app {

// The file manager's D-Bus ShowItems, else the parent folder in the default file
// manager. Never through a shell.
void reveal_in_explorer(const std::filesystem::path& path);

// Opens `uri` with the desktop's default handler; the address is handed over as one
// argument, never through a shell. The error is the system's text.
base::Result<void> open_uri_in_browser(const std::string& uri);

}  // namespace qv::app

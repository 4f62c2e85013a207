// Where the program keeps its own files.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace qv::platform {

// $TMPDIR when it names an absolute folder, else /tmp.
std::filesystem::path temp_folder();

// $XDG_DATA_HOME/app.quintavellora.desktop, or ~/.local/share/app.quintavellora.desktop;
// created (mode 0700 for the last component) on every call.
base::Result<std::filesystem::path> app_data_folder();

}  // namespace qv::platform

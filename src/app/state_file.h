// The program's small state files in the application data folder: read whole, and
// replaced whole so that a crash mid-write leaves either the old or the new file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::app {

// The whole file, or nothing when it is missing or unreadable. At most `limit` bytes
// are read.
std::optional<std::string> read_state_file(const std::filesystem::path& path, std::size_t limit);

// Writes `bytes` to a new file beside `path`, flushes it and renames it over `path`.
// An existing file that may not be written to is left alone and its error returned, as
// writing it in place would. The error is the system's text.
base::Result<void> write_state_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qv::app

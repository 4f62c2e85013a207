// Reading a text file that may not be clean UTF-8.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace qv::convert {

// The whole file as UTF-8, every ill-formed sequence replaced by U+FFFD and a leading
// byte-order mark removed; or the system's text of the failed read. A file larger than
// the source limit is refused before it is read.
base::Result<std::string> read_text_file_lossy(const std::filesystem::path& path);

}  // namespace qv::convert

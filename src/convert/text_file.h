// Reading a text file that may not be clean UTF-8.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::convert {

// The whole file as UTF-8, every ill-formed sequence replaced by U+FFFD and the
// byte-order marks at its start removed; or the system's text of the failed read. A file
// larger than the source limit is refused before it is read.
base::Result<std::string> read_text_file_lossy(const std::filesystem::path& path);

// The same text handed to `piece` in order, a bounded piece at a time, each ending on a
// character boundary; the first failure of `piece` ends the reading and is returned.
using TextSink = std::function<base::Result<void>(std::string_view)>;
base::Result<void> read_text_file_lossy(const std::filesystem::path& path, const TextSink& piece);

}  // namespace qv::convert

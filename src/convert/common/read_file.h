// Whole-file reads for inputs whose size was already checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace qv::convert {

// The file's bytes, or the system's text of the failure.
base::Result<std::string> read_whole_file(const std::filesystem::path& path);
base::Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path);

}  // namespace qv::convert

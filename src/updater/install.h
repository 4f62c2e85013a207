// Replacing the program file with a new one: written beside it, then renamed over it, so
// the program on disk is always either the old one or the whole new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"

namespace qv::updater {

// Inflates the gzip stream `archive` (at most `max_bytes` once inflated) into a new file
// beside `program`, gives it the program's permissions and renames it over `program`.
// On failure `program` is untouched and the new file is gone.
base::Result<void> install_program(std::span<const unsigned char> archive, const std::filesystem::path& program,
                                   std::uint64_t max_bytes);

}  // namespace qv::updater

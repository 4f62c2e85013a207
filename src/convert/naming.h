// Free final names for a converted file: "photo.png", then "photo (1).png", ...
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "convert/common/output.h"

namespace qv::convert {

inline constexpr std::uint32_t kMaxNameAttempts = 100'000;

// "{stem}.{target}" for attempt 0, "{stem} ({k}).{target}" after that.
std::string output_file_name(std::string_view stem, std::string_view target, std::uint32_t attempt);

// Whether anything, a dangling link included, already has the name.
using NameTakenFn = std::function<bool(const std::filesystem::path&)>;
bool name_taken(const std::filesystem::path& candidate);

// Moves the finished staging file to the first free name in `out_dir`; a name taken
// between the look and the move is never replaced, the next one is tried instead. On
// success the staging file is marked committed.
base::Result<std::filesystem::path> commit_under_free_name(StagingFile& staging, const std::filesystem::path& out_dir,
                                                           std::string_view stem, std::string_view target,
                                                           const NameTakenFn& taken = name_taken);

}  // namespace qv::convert

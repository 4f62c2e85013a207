// The conversion job: one source, one target, optional compression settings; the result
// is a new file under a free name beside the source (or in the save folder), or one
// message for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "convert/common/conversion.h"

namespace qv::convert {

// The compression of a row: `compress_row` is true for the "Compress" row.
ResolvedCompression resolve_compression(bool compress_row, const std::optional<CompressOptions>& options);

// Runs one conversion from start to end on the calling thread.
base::Result<ConvertOutput> convert_file(const std::filesystem::path& source,
                                         const std::optional<std::filesystem::path>& save_dir,
                                         std::string_view target, const std::optional<CompressOptions>& options);

// "{} KB" (rounded up) below 10 MiB, "{:.1} MB" from there on.
std::string format_kb(std::uint64_t bytes);

}  // namespace qv::convert

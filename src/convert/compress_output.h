// Shrinking an Office or PDF result in place, after its converter wrote it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "convert/job.h"

namespace qv::convert {

// Rewrites the staging file at `staging` (a "pdf", "docx", "xlsx" or "pptx" file) smaller
// when the compression can make it so; gives the quality of the kept result, absent
// when the input was kept or held no pictures.
base::Result<std::optional<std::uint8_t>> compress_output_in_place(const std::filesystem::path& staging,
                                                                   std::string_view target,
                                                                   const ResolvedCompression& compression);

}  // namespace qv::convert

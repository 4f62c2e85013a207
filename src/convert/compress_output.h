// Shrinking an Office or PDF result, after its converter wrote it or straight from the
// file the user asked to compress.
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

// The same for `source`, whose compressed form goes to the existing, empty staging file
// `staging` (named like the source); when the result is not smaller the source's bytes
// go there instead. The source is read once and the staging file written once.
base::Result<std::optional<std::uint8_t>> compress_file_into(const std::filesystem::path& source,
                                                             const std::filesystem::path& staging,
                                                             std::string_view target,
                                                             const ResolvedCompression& compression);

}  // namespace qv::convert

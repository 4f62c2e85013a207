// PDFs of consecutive page ranges of one document joined into one file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace kestrevane::render {

// The pages of `parts`, in order, in one PDF that keeps the first part's catalog and
// document information; page labels run on across the parts, and a picture that several
// parts hold is kept once. Stream data is copied as each part wrote it.
qv::base::Result<std::vector<std::uint8_t>> join_pdf_parts(std::span<const std::vector<std::uint8_t>> parts);

}  // namespace kestrevane::render

// Shrinking a PDF in one pass: JPEG pictures re-encoded at a quality, deflate streams
// recompressed at level 9, unreachable objects dropped, unfiltered streams deflated,
// and the compact layout with object streams (the classic one for encrypted files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"
#include "convert/compress/document.h"

namespace qv::convert::compress {

// One pass at quality 1..100. `images` counts the JPEG picture streams found, whether
// or not they were replaced.
base::Result<CompressedDocument> compress_pdf(std::span<const std::uint8_t> pdf, std::uint8_t quality);

// The same on `threads` threads for the pictures and streams; the bytes do not depend on it.
base::Result<CompressedDocument> compress_pdf_on_threads(std::span<const std::uint8_t> pdf, std::uint8_t quality,
                                                         std::size_t threads);

}  // namespace qv::convert::compress

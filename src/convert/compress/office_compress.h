// Shrinking a DOCX, XLSX or PPTX package: its media pictures re-encoded at a quality,
// every entry deflated at level 9 with a fixed date, folder entries left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"
#include "convert/compress/document.h"

namespace qv::convert::compress {

// One pass at quality 1..100. `images` counts the PNG and JPEG entries under a media
// folder, whether or not they were replaced.
base::Result<CompressedDocument> compress_office_file(std::span<const std::uint8_t> package, std::uint8_t quality);

// The same with the pictures re-encoded on `threads` threads; the bytes do not depend on it.
base::Result<CompressedDocument> compress_office_file_on_threads(std::span<const std::uint8_t> package,
                                                                 std::uint8_t quality, std::size_t threads);

}  // namespace qv::convert::compress

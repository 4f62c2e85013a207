// A one-page PDF that shows a picture as a JPEG, 96 pixels to the inch.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"
#include "image/encode.h"
#include "image/picture.h"

namespace qv::image {

struct ImagePdf {
  Bytes bytes;
  std::uint8_t quality = 90;  // quality of the embedded JPEG
};

// Alpha is composited over white. `jpeg_quality` is 90 when the job has no
// compression, else its q; `target_bytes` is the job's byte target T, of which
// 1,200 bytes are left for the PDF's own objects.
base::Result<ImagePdf> image_to_pdf(const Picture& picture, std::uint8_t jpeg_quality,
                                    std::optional<std::uint64_t> target_bytes);

}  // namespace qv::image

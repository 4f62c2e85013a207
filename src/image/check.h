// The guard every image source passes before it is decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/result.h"
#include "image/decode.h"
#include "image/picture.h"

namespace qv::image {

// File size, then the header's dimensions (decoder chosen by the file's extension,
// no sniffing), then the side and pixel limits.
base::Result<ImageSize> check_image_file(const std::filesystem::path& path);

// The same guard, and the picture decoded from the bytes it read: the file is read once.
base::Result<Picture> decode_checked_image_file(const std::filesystem::path& path);

// The same guard, handing back what it read.
struct CheckedImageFile {
  std::vector<std::uint8_t> bytes;
  ImageFormat format;
  ImageSize size;
};
base::Result<CheckedImageFile> read_checked_image_file(const std::filesystem::path& path);

}  // namespace qv::image

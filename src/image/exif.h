// EXIF orientation: read from a JPEG's APP1 segment and applied to the pixels.
#pragma once

#include <cstdint>
#include <span>

#include "image/picture.h"

namespace qv::image {

// The Orientation tag (1..8) of IFD0 in an APP1 payload that starts with "Exif\0\0";
// 1 when absent, malformed or out of range.
int exif_orientation(std::span<const std::uint8_t> app1);

// The picture as it should be shown for the given orientation (2..8 flip or rotate;
// anything else returns it unchanged).
Picture apply_orientation(Picture picture, int orientation);

}  // namespace qv::image

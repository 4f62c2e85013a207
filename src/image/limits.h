// Decode limits shared by the image guard and by every decoder, which apply them to
// the header's dimensions before any pixel memory is allocated.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace qv::image {

inline constexpr std::uint64_t MAX_IMAGE_FILE_BYTES = 262'144'000;
inline constexpr std::uint64_t MAX_IMAGE_SIDE = 16'384;
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 100'000'000;

// The side rule, then the pixel rule; a value equal to a limit passes.
base::Result<void> check_image_dimensions(std::uint64_t width, std::uint64_t height);

}  // namespace qv::image

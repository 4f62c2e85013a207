/*
 * Refuses a picture size that is too long on a side or too large in area, with a message that
 * names the numbers.
 */
#include "image/limits.h"

#include <string>

namespace qv::image {

base::Result<void> check_image_dimensions(std::uint64_t width, std::uint64_t height) {
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
    return base::fail("Image dimensions (" + w + "x" + h + ") exceed the maximum supported dimension of " +
                      std::to_string(MAX_IMAGE_SIDE) + "px.");
  }
  // With both sides at most 16384 the product is at most 268435456, so it cannot wrap.
  const std::uint64_t pixels = width * height;
  if (pixels > MAX_IMAGE_PIXELS) {
    return base::fail("Image contains " + std::to_string(pixels) + " pixels (" + w + "x" + h +
                      "), exceeding the safety limit of " + std::to_string(MAX_IMAGE_PIXELS) + " pixels.");
  }
  return base::ok();
}

}  // namespace qv::image

// Resampling: the triangle filter used for quality scaling and the area-averaging
// thumbnail used for icons.
#pragma once

#include <cstdint>

#include "image/picture.h"

namespace qv::image {

// Triangle (bilinear) filter of support 1, widened by the reduction ratio, to exactly
// width x height.
Picture resize_triangle(const Picture& picture, std::uint32_t width, std::uint32_t height);

// The size scale_image gives a picture of `size`.
ImageSize scaled_size(ImageSize size, float factor);

// A factor of 1.0 or more gives an unchanged copy; otherwise each side becomes
// max(1, trunc(side * factor)) and the picture is resized with the triangle filter.
Picture scale_image(const Picture& picture, float factor);
// The same, handing the picture itself back when its size does not change.
Picture scale_image(Picture&& picture, float factor);

// Area-averaging resize to exactly width x height (up or down).
Picture thumbnail(const Picture& picture, std::uint32_t width, std::uint32_t height);

// The size that fits within box x box keeping the aspect ratio: each side is
// max(1, round(side * min(box / width, box / height))). Scales up too.
ImageSize fit_within(ImageSize size, std::uint32_t box);

}  // namespace qv::image

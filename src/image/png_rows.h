// PNG's per-row filters: choosing and applying them when writing, undoing them when
// reading. Rows are 8-bit samples, `bpp` bytes per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/picture.h"

namespace qv::image::detail {

// Rows [first, end) as PNG stores them before deflate: each a filter type byte, then the
// row filtered with the type whose bytes, read as signed, sum smallest in magnitude.
std::vector<std::uint8_t> png_filter_rows(PictureView picture, std::uint32_t first, std::uint32_t end);

// Undoes the filters of the stored rows (1 + `row_bytes` bytes each) into `out`, one
// row of `row_bytes` after another; `above` is the unfiltered row before the first, or
// null at the top of the picture. False on a filter type PNG does not define, or a
// `bpp` other than 1 to 4.
bool png_unfilter_rows(std::span<const std::uint8_t> stored, std::size_t row_bytes, std::size_t bpp,
                       const std::uint8_t* above, std::uint8_t* out);

}  // namespace qv::image::detail

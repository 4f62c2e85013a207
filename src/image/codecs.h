// The format back ends behind decode.h and encode.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "image/picture.h"

namespace qv::image::detail {

using Span = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

// Refuses an empty picture, then applies the decode limits; every decoder calls it on
// the header's dimensions before allocating.
base::Result<void> check_header_size(std::uint64_t width, std::uint64_t height);

base::Result<ImageSize> png_size(Span data);
base::Result<Picture> png_decode(Span data);
// Writes the picture in its own layout.
base::Result<Bytes> png_encode(PictureView picture, int deflate_level);

base::Result<ImageSize> jpeg_size(Span data);
base::Result<Picture> jpeg_decode(Span data);
// `fitted_tables`: Huffman tables made for this picture (a second pass) in place of the
// standard ones.
base::Result<Bytes> jpeg_encode(PictureView picture, int quality, bool fitted_tables = false);

base::Result<ImageSize> webp_size(Span data);
base::Result<Picture> webp_decode(Span data);
base::Result<Bytes> webp_encode_lossless(PictureView picture);

base::Result<ImageSize> gif_size(Span data);
base::Result<Picture> gif_decode(Span data);
base::Result<Bytes> gif_encode(PictureView picture);

base::Result<ImageSize> bmp_size(Span data);
base::Result<Picture> bmp_decode(Span data);
base::Result<Bytes> bmp_encode(PictureView picture);
// A device-independent bitmap as stored in an icon: doubled height, AND mask.
base::Result<ImageSize> dib_size_in_icon(Span dib);
base::Result<Picture> dib_decode_in_icon(Span dib);

base::Result<ImageSize> tiff_size(Span data);
base::Result<Picture> tiff_decode(Span data);
base::Result<Bytes> tiff_encode(PictureView picture);

base::Result<ImageSize> ico_size(Span data);
base::Result<Picture> ico_decode(Span data);
base::Result<Bytes> ico_encode(PictureView picture);

// Little- and big-endian readers that never read past the span.
inline std::uint32_t le16(Span d, std::size_t at) {
  return at + 2 <= d.size() ? static_cast<std::uint32_t>(d[at] | (d[at + 1] << 8)) : 0;
}
inline std::uint32_t le32(Span d, std::size_t at) {
  return at + 4 <= d.size() ? static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
                                  (static_cast<std::uint32_t>(d[at + 2]) << 16) |
                                  (static_cast<std::uint32_t>(d[at + 3]) << 24)
                            : 0;
}

}  // namespace qv::image::detail

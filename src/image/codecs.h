// The format back ends behind decode.h and encode.h.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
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

// Rows of a picture being decoded on one thread as another reads them.
class RowProgress {
 public:
  void advance(std::uint32_t rows) {
    const std::lock_guard lock(mutex_);
    rows_ = rows;
    changed_.notify_all();
  }
  void fail() {
    const std::lock_guard lock(mutex_);
    failed_ = true;
    changed_.notify_all();
  }
  // False when the decode failed before row `row` was done.
  bool wait_for(std::uint32_t row) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || rows_ > row; });
    return rows_ > row;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint32_t rows_ = 0;
  bool failed_ = false;
};

// For a PNG the plain reader takes (see png_decode), the blank picture it decodes into;
// otherwise nothing. Then the decode itself, which may still refuse the file midway.
std::optional<Picture> png_plain_picture(Span data);
bool png_decode_plain_into(Span data, Picture& picture, RowProgress* progress);
base::Result<Picture> png_decode(Span data);
// Writes the picture in its own layout.
base::Result<Bytes> png_encode(PictureView picture, int deflate_level);

base::Result<ImageSize> jpeg_size(Span data);
base::Result<Picture> jpeg_decode(Span data);
// `fitted_tables`: Huffman tables made for this picture (a second pass) in place of the
// standard ones.
base::Result<Bytes> jpeg_encode(PictureView picture, int quality, bool fitted_tables = false);
// The same, each row waited for through `progress` before it is read.
base::Result<Bytes> jpeg_encode_as_decoded(PictureView picture, int quality, bool fitted_tables,
                                           RowProgress& progress);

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

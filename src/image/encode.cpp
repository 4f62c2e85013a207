#include "image/encode.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>

#include "image/codecs.h"
#include "image/decode.h"
#include "image/resize.h"

namespace qv::image {

namespace {

constexpr int kBestDeflate = 9;
constexpr int kDefaultDeflate = 6;
constexpr int kFastDeflate = 1;
constexpr int kDefaultJpegQuality = 75;

}  // namespace

float png_scale_for_quality(std::uint8_t quality) {
  return std::min(1.0F, std::max(0.1F, std::sqrt(static_cast<float>(quality) / 100.0F)));
}

float jpeg_scale_for_quality(std::uint8_t quality) {
  return quality < 50 ? (static_cast<float>(quality) * 0.65F) / 50.0F + 0.35F : 1.0F;
}

int jpeg_quality_for(std::uint8_t quality) { return std::clamp<int>(quality, 10, 95); }

float scale_for_quality(std::string_view ext, std::uint8_t quality) {
  return ext == "jpg" ? jpeg_scale_for_quality(quality) : png_scale_for_quality(quality);
}

namespace {

base::Result<Bytes> encode_png_at(PictureView picture, int deflate_level) {
  // A picture already in the layout the file stores is encoded as it is, without a copy.
  if (picture.layout == Layout::Rgba || picture.layout == Layout::Rgb) {
    return detail::png_encode(picture, deflate_level);
  }
  return detail::png_encode(has_alpha(picture.layout) ? to_rgba(picture) : to_rgb_over_white(picture), deflate_level);
}

}  // namespace

base::Result<Bytes> encode_png(PictureView picture) { return encode_png_at(picture, kBestDeflate); }

base::Result<Bytes> encode_png_fast(PictureView picture) { return encode_png_at(picture, kFastDeflate); }

base::Result<Bytes> encode_jpeg(PictureView picture, int quality) { return detail::jpeg_encode(picture, quality); }

base::Result<Bytes> encode_other_image(PictureView picture, std::string_view ext) {
  const auto format = format_from_extension(ext);
  if (!format) return base::fail("Unsupported image format");
  switch (*format) {
    case ImageFormat::Png: return detail::png_encode(picture, kDefaultDeflate);
    // The same pixels in about a fifth fewer bytes. Compression and the size searches keep
    // the standard tables, which the stored-JPEG trial compares with.
    case ImageFormat::Jpeg: return detail::jpeg_encode(picture, kDefaultJpegQuality, true);
    case ImageFormat::Webp: return detail::webp_encode_lossless(picture);
    case ImageFormat::Gif: return detail::gif_encode(picture);
    case ImageFormat::Bmp: return detail::bmp_encode(picture);
    case ImageFormat::Tiff: return detail::tiff_encode(picture);
    case ImageFormat::Ico: return detail::ico_encode(picture);
  }
  return base::fail("Unsupported image format");
}

std::optional<base::Result<Bytes>> png_to_jpeg_overlapped(std::span<const std::uint8_t> png) {
  std::optional<Picture> picture = detail::png_plain_picture(png);
  if (!picture || picture->layout != Layout::Rgb) return std::nullopt;
  detail::RowProgress progress;
  bool decoded = false;
  std::optional<base::Result<Bytes>> jpeg;
  try {
    const std::jthread decoder([&] {
      decoded = detail::png_decode_plain_into(png, *picture, &progress);
      if (!decoded) progress.fail();
    });
    jpeg = detail::jpeg_encode_as_decoded(*picture, kDefaultJpegQuality, true, progress);
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to be had
  }
  if (!decoded) return std::nullopt;
  return jpeg;
}

namespace {

// What the encoders read, and the picture itself when there is one to scale from
// without a copy.
struct Source {
  PictureView view;
  const Picture* owned = nullptr;
};

Picture scaled_copy(const Source& source, float factor) {
  return source.owned != nullptr ? scale_image(*source.owned, factor) : scale_image(to_picture(source.view), factor);
}

base::Result<Bytes> encode_as(PictureView picture, std::string_view ext, int jpeg_quality) {
  return ext == "jpg"   ? encode_jpeg(picture, jpeg_quality)
         : ext == "png" ? encode_png(picture)
                        : encode_other_image(picture, ext);
}

base::Result<EncodedImage> encode_at_quality(const Source& source, std::string_view ext, std::uint8_t quality) {
  const float factor = scale_for_quality(ext, quality);
  // At full size the picture itself is encoded: a copy would only add a decoded picture's
  // worth of memory.
  std::optional<Picture> smaller;
  if (factor < 1.0F) smaller = scaled_copy(source, factor);
  const PictureView scaled = smaller ? PictureView(*smaller) : source.view;
  auto bytes = encode_as(scaled, ext, jpeg_quality_for(quality));
  if (!bytes) return std::move(bytes).take_error();
  return EncodedImage{std::move(bytes).value(), scaled.width, scaled.height};
}

CompressedImage with_quality(EncodedImage encoded, std::uint8_t quality) {
  return CompressedImage{std::move(encoded.bytes), encoded.width, encoded.height, quality};
}

// The bytes a baseline JPEG of this program's encoder spends before its first scan's
// data: markers and tables, the same for every size and quality.
std::uint64_t jpeg_header_bytes() {
  static const std::uint64_t bytes = [] {
    const base::Result<Bytes> one = encode_jpeg(blank_picture(1, 1, Layout::Rgb), 10);
    if (!one) return std::uint64_t{0};
    std::size_t at = 2;
    while (at + 4 <= one->size() && (*one)[at] == 0xFF) {
      const std::size_t length = (std::size_t{(*one)[at + 2]} << 8) | (*one)[at + 3];
      if ((*one)[at + 1] == 0xDA) return std::uint64_t{at + 2 + length};
      at += 2 + length;
    }
    return std::uint64_t{0};
  }();
  return bytes;
}

bool fits(const Bytes& bytes, std::uint64_t target) { return bytes.size() <= target; }

// Whether an encoding at `factor` can fit at all; when it can't, it is not made.
bool may_fit(const Source& source, std::string_view ext, float factor, std::uint64_t target) {
  const ImageSize size = scaled_size(ImageSize{source.view.width, source.view.height}, factor);
  return encoded_size_floor(ext, size.width, size.height) <= target;
}

// Even quality 1 is too big: shrink the picture further, at the lowest settings. The
// result is the first pass that fits, else the last pass; a pass whose smallest possible
// file is over the target can be neither, so only those that may fit and the last are
// encoded, each a resize of the whole picture.
base::Result<CompressedImage> shrink_to_target(const Source& source, std::string_view ext, std::uint64_t target,
                                               SearchTrace* trace) {
  const float base = ext == "jpg" ? 0.363F : 0.1F;
  std::vector<float> factors;
  for (float f = 0.85F; f > 0.01F; f *= 0.85F) {
    factors.push_back(base * f);
    const ImageSize size = scaled_size(ImageSize{source.view.width, source.view.height}, base * f);
    if (size.width < 9 && size.height < 9) break;
  }
  CompressedImage result;
  for (std::size_t i = 0; i < factors.size(); ++i) {
    const bool last = i + 1 == factors.size();
    if (!last && !may_fit(source, ext, factors[i], target)) continue;
    const Picture scaled = scaled_copy(source, factors[i]);
    auto bytes = encode_as(scaled, ext, 10);
    if (!bytes) return std::move(bytes).take_error();
    if (trace != nullptr) ++trace->encodings;
    result = CompressedImage{std::move(bytes).value(), scaled.width, scaled.height, 1};
    if (fits(result.bytes, target)) break;
  }
  return result;
}

base::Result<CompressedImage> compress_to_target(const Source& source, std::string_view ext, std::uint8_t quality,
                                                 std::optional<std::uint64_t> target_bytes, SearchTrace* trace) {
  const auto encode = [&](std::uint8_t q) {
    if (trace != nullptr) ++trace->encodings;
    return encode_at_quality(source, ext, q);
  };
  if (!target_bytes) {
    auto only = encode(quality);
    if (!only) return std::move(only).take_error();
    return with_quality(std::move(only).value(), quality);
  }
  const std::uint64_t target = *target_bytes;
  const auto possible = [&](std::uint8_t q) { return may_fit(source, ext, scale_for_quality(ext, q), target); };

  if (possible(quality)) {
    auto first = encode(quality);
    if (!first) return std::move(first).take_error();
    if (fits(first->bytes, target)) return with_quality(std::move(first).value(), quality);
  }
  if (!possible(1)) return shrink_to_target(source, ext, target, trace);
  auto lowest = encode(1);
  if (!lowest) return std::move(lowest).take_error();
  if (!fits(lowest->bytes, target)) return shrink_to_target(source, ext, target, trace);

  // lo always fits and hi never does.
  int lo = 1, hi = quality;
  EncodedImage best = std::move(lowest).value();
  while (hi - lo >= 2) {
    const int mid = lo + (hi - lo) / 2;
    const auto q = static_cast<std::uint8_t>(mid);
    if (!possible(q)) {
      hi = mid;
      continue;
    }
    auto candidate = encode(q);
    if (!candidate) return std::move(candidate).take_error();
    if (fits(candidate->bytes, target)) {
      lo = mid;
      best = std::move(candidate).value();
    } else {
      hi = mid;
    }
  }
  return with_quality(std::move(best), static_cast<std::uint8_t>(lo));
}

}  // namespace

base::Result<EncodedImage> encode_image_at_quality(const Picture& picture, std::string_view ext,
                                                   std::uint8_t quality) {
  return encode_at_quality(Source{picture, &picture}, ext, quality);
}

base::Result<EncodedImage> encode_image_at_quality(PictureView picture, std::string_view ext, std::uint8_t quality) {
  return encode_at_quality(Source{picture}, ext, quality);
}

base::Result<CompressedImage> compress_image_to_target(const Picture& picture, std::string_view ext,
                                                       std::uint8_t quality,
                                                       std::optional<std::uint64_t> target_bytes,
                                                       SearchTrace* trace) {
  return compress_to_target(Source{picture, &picture}, ext, quality, target_bytes, trace);
}

base::Result<CompressedImage> compress_image_to_target(PictureView picture, std::string_view ext,
                                                       std::uint8_t quality,
                                                       std::optional<std::uint64_t> target_bytes,
                                                       SearchTrace* trace) {
  return compress_to_target(Source{picture}, ext, quality, target_bytes, trace);
}

std::uint64_t encoded_size_floor(std::string_view ext, std::uint32_t width, std::uint32_t height) {
  if (ext == "jpg") {
    // Every 16 x 16 unit of 4:2:0 takes at least four luma and two chroma blocks, and
    // the standard tables spend at least 6 and 4 bits on a block: a DC code and an
    // end-of-block. The file ends with EOI.
    const std::uint64_t units = ((std::uint64_t{width} + 15) / 16) * ((std::uint64_t{height} + 15) / 16);
    return jpeg_header_bytes() + units * 4 + 2;
  }
  if (ext == "png") {
    // Signature, IHDR, one IDAT, IEND, the zlib frame; deflate gains at most 1032:1 on
    // the filtered rows of at least RGB.
    const std::uint64_t rows = std::uint64_t{height} * (1 + std::uint64_t{width} * 3);
    return 8 + 25 + 12 + 12 + 6 + rows / 1032;
  }
  return 0;
}

}  // namespace qv::image

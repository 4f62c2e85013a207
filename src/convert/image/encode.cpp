/*
 * Encodes pictures by file extension, at a quality from which both the picture's scale and the
 * JPEG setting are derived, and searches for the best quality that fits a byte limit. The public
 * overloads wrap the caller's picture in a Source and pass it to encode_at_quality or
 * compress_to_target. The latter tries the asked quality, then quality 1, and from there either
 * bisects between the two or hands over to shrink_to_target. Each try scales from the source
 * again, so losses do not add up from one try to the next.
 */
#include "convert/image/encode.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "convert/image/codecs.h"
#include "convert/image/decode.h"
#include "convert/image/resize.h"

namespace qv::convert::image {

namespace {

constexpr int kBestDeflate = 9;
constexpr int kDefaultDeflate = 6;
constexpr int kFastDeflate = 1;
constexpr int kDefaultJpegQuality = 75;

}  // namespace

// The square root makes the pixel count, not the side, follow quality: 25 gives sides of 0.5 and a
// quarter of the pixels. Quality 1 gives 0.1, which is also the floor.
float png_scale_for_quality(std::uint8_t quality) {
  return std::min(1.0F, std::max(0.1F, std::sqrt(static_cast<float>(quality) / 100.0F)));
}

// Full size from quality 50 up; below that the scale falls in a straight line, to 0.675 at 25 and
// 0.363 at 1.
float jpeg_scale_for_quality(std::uint8_t quality) {
  return quality < 50 ? (static_cast<float>(quality) * 0.65F) / 50.0F + 0.35F : 1.0F;
}

// The encoder's setting stays within 10 to 95, so below 10 only the scale still changes the
// result.
int jpeg_quality_for(std::uint8_t quality) { return std::clamp<int>(quality, 10, 95); }

// Only the exact text "jpg" takes the JPEG curve; every other extension takes the PNG one.
float scale_for_quality(std::string_view ext, std::uint8_t quality) {
  return ext == "jpg" ? jpeg_scale_for_quality(quality) : png_scale_for_quality(quality);
}

namespace {

base::Result<Bytes> encode_png_at(PictureView picture, int deflate_level) {
  // A picture already in the layout the file stores is encoded as it is, without a copy.
  if (picture.layout == Layout::Rgba || picture.layout == Layout::Rgb) {
    return detail::png_encode(picture, deflate_level);
  }
  // Gray with alpha widens to RGBA and plain gray to RGB, so transparency survives.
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
    case ImageFormat::Jpeg: return detail::jpeg_encode(picture, kDefaultJpegQuality);
    case ImageFormat::Webp: return detail::webp_encode_lossless(picture);
    case ImageFormat::Gif: return detail::gif_encode(picture);
    case ImageFormat::Bmp: return detail::bmp_encode(picture);
    case ImageFormat::Tiff: return detail::tiff_encode(picture);
    case ImageFormat::Ico: return detail::ico_encode(picture);
  }
  return base::fail("Unsupported image format");
}

namespace {

// What the encoders read, and the picture itself when there is one to scale from
// without a copy.
struct Source {
  PictureView view;
  // Borrowed from the caller, and must outlive the Source. Null when only a view was given;
  // scaled_copy then has to build a Picture from the view first.
  const Picture* owned = nullptr;
};

Picture scaled_copy(const Source& source, float factor) {
  return source.owned != nullptr ? scale_image(*source.owned, factor) : scale_image(to_picture(source.view), factor);
}

// jpeg_quality counts only for "jpg". For the other formats the scale is the only thing that
// quality changes.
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
  // Points into smaller when there is one, so smaller must stay alive until the size has been read
  // for the result.
  const PictureView scaled = smaller ? PictureView(*smaller) : source.view;
  auto bytes = encode_as(scaled, ext, jpeg_quality_for(quality));
  if (!bytes) return std::move(bytes).take_error();
  return EncodedImage{std::move(bytes).value(), scaled.width, scaled.height};
}

CompressedImage with_quality(EncodedImage encoded, std::uint8_t quality) {
  return CompressedImage{std::move(encoded.bytes), encoded.width, encoded.height, quality};
}

// Even quality 1 is too big: shrink the picture further, at the lowest settings.
base::Result<CompressedImage> shrink_to_target(const Source& source, std::string_view ext, std::uint64_t target) {
  // The scale that quality 1 gives for each format, so shrinking carries on from where the quality
  // range ends: the first JPEG try is at 0.363 * 0.85, about 0.31.
  const float base = ext == "jpg" ? 0.363F : 0.1F;
  CompressedImage result;
  // Each round takes 15% off the sides, and the lower bound ends the loop after at most 28 rounds.
  for (float f = 0.85F; f > 0.01F; f *= 0.85F) {
    const Picture scaled = scaled_copy(source, base * f);
    // 10 is what jpeg_quality_for gives for quality 1, the quality reported in the result.
    auto bytes = encode_as(scaled, ext, 10);
    if (!bytes) return std::move(bytes).take_error();
    result = CompressedImage{std::move(bytes).value(), scaled.width, scaled.height, 1};
    if (result.bytes.size() <= target) break;
    // Gives up once both sides are under 9 pixels. The last try is then returned although it is
    // over the target, so callers have to compare the size themselves.
    if (scaled.width < 9 && scaled.height < 9) break;
  }
  return result;
}

base::Result<CompressedImage> compress_to_target(const Source& source, std::string_view ext, std::uint8_t quality,
                                                 std::optional<std::uint64_t> target_bytes) {
  auto first = encode_at_quality(source, ext, quality);
  if (!first) return std::move(first).take_error();
  // Without a target, or when the first try fits, the asked quality stands and nothing else is
  // encoded.
  if (!target_bytes || first->bytes.size() <= *target_bytes) return with_quality(std::move(first).value(), quality);
  const std::uint64_t target = *target_bytes;

  auto lowest = encode_at_quality(source, ext, 1);
  if (!lowest) return std::move(lowest).take_error();
  if (lowest->bytes.size() > target) return shrink_to_target(source, ext, target);

  // lo always fits and hi never does.
  int lo = 1, hi = quality;
  EncodedImage best = std::move(lowest).value();
  while (hi - lo >= 2) {
    // From 80 the first middle is 1 + 79 / 2 = 40; if that fits, the next is 60. Stopping when lo
    // and hi are neighbours takes at most seven encodes from 80.
    const int mid = lo + (hi - lo) / 2;
    auto candidate = encode_at_quality(source, ext, static_cast<std::uint8_t>(mid));
    if (!candidate) return std::move(candidate).take_error();
    if (candidate->bytes.size() <= target) {
      lo = mid;
      // best changes together with lo, so the bytes returned are the ones made at the quality
      // reported, and they fit even if size does not grow evenly with quality.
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
  // owned stays null here, so scaling costs an extra copy of the picture.
  return encode_at_quality(Source{picture}, ext, quality);
}

base::Result<CompressedImage> compress_image_to_target(const Picture& picture, std::string_view ext,
                                                       std::uint8_t quality,
                                                       std::optional<std::uint64_t> target_bytes) {
  return compress_to_target(Source{picture, &picture}, ext, quality, target_bytes);
}

base::Result<CompressedImage> compress_image_to_target(PictureView picture, std::string_view ext,
                                                       std::uint8_t quality,
                                                       std::optional<std::uint64_t> target_bytes) {
  return compress_to_target(Source{picture}, ext, quality, target_bytes);
}

}  // namespace qv::convert::image

// Encoders and the quality and size-target rules.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "image/picture.h"

namespace qv::image {

using Bytes = std::vector<std::uint8_t>;

struct EncodedImage {
  Bytes bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct CompressedImage {
  Bytes bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t quality = 100;  // 1..100, reported to the user
};

// RGBA when the picture has alpha, else RGB; deflate level 9, adaptive filtering.
base::Result<Bytes> encode_png(PictureView picture);

// For large pictures encoded once, such as the photographs of a PDF: the fastest deflate
// level, adaptive filtering. Files a little larger than encode_png's, in a fraction of
// the time.
base::Result<Bytes> encode_png_fast(PictureView picture);

// Baseline JPEG at `quality` (1..100, passed on unchanged). Alpha is composited
// over white.
base::Result<Bytes> encode_jpeg(PictureView picture, int quality);

// Any format named by `ext` (case-insensitive) at default settings: PNG at the
// default deflate level, JPEG at quality 75, lossless WebP, GIF through our palette
// quantiser, 24-bit BMP over white, TIFF (LZW) and ICO (one PNG entry, sides up to
// 256). Also what a conversion without compression saves. An unknown extension
// fails with "Unsupported image format".
base::Result<Bytes> encode_other_image(PictureView picture, std::string_view ext);

// encode_other_image(decoded PNG, "jpg") for the bytes of an RGB PNG the plain reader
// takes, with the decode on another thread a band of rows ahead of the encoder. Nothing
// for other PNGs, or when the decode fails midway: the caller decodes those as usual,
// which reports what is wrong.
std::optional<base::Result<Bytes>> png_to_jpeg_overlapped(std::span<const std::uint8_t> png);

// One encoding at quality q (1..100): "jpg" and "png" follow their own scale rules,
// every other extension the PNG-style scale and encode_other_image.
base::Result<EncodedImage> encode_image_at_quality(const Picture& picture, std::string_view ext,
                                                   std::uint8_t quality);
// The same from samples read in place, such as a renderer's rows. Encodings at full
// size read them directly; a smaller one first takes a packed copy to scale.
base::Result<EncodedImage> encode_image_at_quality(PictureView picture, std::string_view ext, std::uint8_t quality);

// What a search did: how many encodings it made.
struct SearchTrace {
  std::uint32_t encodings = 0;
};

// Encodes at q; with a byte target, searches down for the best quality (and then a
// smaller picture) that fits. The result may still exceed the target. An encoding whose
// smallest possible file is over the target is not made: it could only miss.
base::Result<CompressedImage> compress_image_to_target(const Picture& picture, std::string_view ext,
                                                       std::uint8_t quality,
                                                       std::optional<std::uint64_t> target_bytes,
                                                       SearchTrace* trace = nullptr);
base::Result<CompressedImage> compress_image_to_target(PictureView picture, std::string_view ext,
                                                       std::uint8_t quality,
                                                       std::optional<std::uint64_t> target_bytes,
                                                       SearchTrace* trace = nullptr);

// The fewest bytes a "jpg" or "png" encoding of a width x height picture can take,
// whatever its pixels; 0 for the other formats.
std::uint64_t encoded_size_floor(std::string_view ext, std::uint32_t width, std::uint32_t height);

// The factor encode_image_at_quality scales by at quality q; 1 keeps the full size.
float scale_for_quality(std::string_view ext, std::uint8_t quality);

// Scale factors of the quality rules, exposed for the compressors that reuse them.
float png_scale_for_quality(std::uint8_t quality);
float jpeg_scale_for_quality(std::uint8_t quality);
int jpeg_quality_for(std::uint8_t quality);

}  // namespace qv::image

// Image decoders. Each reads the header first and refuses oversized pictures
// (limits.h) before allocating pixels. JPEG EXIF orientation is applied.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "image/picture.h"

namespace qv::image {

enum class ImageFormat : std::uint8_t { Png, Jpeg, Webp, Gif, Bmp, Tiff, Ico };

// Case-insensitive: png, jpg, jpeg, jfif, webp, gif, bmp, tif, tiff, ico.
std::optional<ImageFormat> format_from_extension(std::string_view ext);
std::optional<ImageFormat> format_from_path(const std::filesystem::path& path);

// Recognises the format from the leading bytes.
std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> bytes);

// Header dimensions only (as stored, before any EXIF orientation).
base::Result<ImageSize> read_image_size(std::span<const std::uint8_t> bytes, ImageFormat format);

base::Result<Picture> decode_image(std::span<const std::uint8_t> bytes, ImageFormat format);

// The whole file, or the operating system's error text.
base::Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);

// Reads the file and decodes it with the decoder its extension names.
base::Result<Picture> decode_image_file(const std::filesystem::path& path);

}  // namespace qv::image

/*
 * Passes an image file through one guard, read_checked, and hands back the part of its result that
 * each public function promises: the size, the checked bytes, or the picture decoded from them.
 * The first test that fails ends the guard with its error, so decode_image gets data that has met
 * the file size and dimension limits.
 */
#include "image/check.h"

#include <system_error>

#include "image/decode.h"
#include "image/limits.h"

namespace qv::image {

namespace {

using CheckedFile = CheckedImageFile;

base::Result<CheckedFile> read_checked(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return base::fail(ec.message());
  // Tested before the read, so an oversized file isn't loaded into memory.
  if (size > MAX_IMAGE_FILE_BYTES) {
    return base::fail("Image file size (" + std::to_string(size >> 20) + " MB) exceeds the safety limit of " +
                      std::to_string(MAX_IMAGE_FILE_BYTES >> 20) + " MB.");
  }
  static const std::string kPrefix = "Could not read image dimensions: ";
  const auto format = format_from_path(path);
  if (!format) return base::fail(kPrefix + "The image format could not be determined");
  auto bytes = read_file_bytes(path);
  if (!bytes) return base::fail(kPrefix + bytes.error());
  auto dims = read_image_size(*bytes, *format);
  if (!dims) return base::fail(kPrefix + dims.error());
  // The header's word for the size is enough here; no pixels have been decoded yet.
  if (auto limits = check_image_dimensions(dims->width, dims->height); !limits) return std::move(limits).take_error();
  return CheckedFile{std::move(bytes).value(), *format, *dims};
}

}  // namespace

base::Result<ImageSize> check_image_file(const std::filesystem::path& path) {
  base::Result<CheckedFile> checked = read_checked(path);
  if (!checked) return std::move(checked).take_error();
  return checked->size;
}

base::Result<CheckedImageFile> read_checked_image_file(const std::filesystem::path& path) {
  return read_checked(path);
}

base::Result<Picture> decode_checked_image_file(const std::filesystem::path& path) {
  base::Result<CheckedFile> checked = read_checked(path);
  if (!checked) return std::move(checked).take_error();
  return decode_image(checked->bytes, checked->format);
}

}  // namespace qv::image

/*
 * Turns the bytes of one media picture into an image the engine can read. The general conversion
 * is tried first; when it fails, the bytes are checked for the PNG signature, and a PNG that does
 * not declare too many pixels goes to the fallback decoder. What neither path takes yields no
 * image and one warning, which names the part and carries the error of the first conversion.
 */
#include "kestrevane/parser/docx/walk/media_pictures.h"

#include <algorithm>
#include <string>
#include <utility>

#include "image/decode.h"
#include "image/limits.h"
#include "kestrevane/pictures/engine_picture.h"
#include "kestrevane/pictures/png_fallback.h"

namespace kestrevane::parser::docx::inline walk {

namespace {

bool starts_with_bytes(std::span<const std::uint8_t> data, std::string_view prefix) {
  return data.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), data.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool declares_too_many_pixels(std::span<const std::uint8_t> png) {
  namespace img = qv::image;
  const auto size = img::read_image_size(png, img::ImageFormat::Png);
  // A size that cannot be read counts as not too many, so a PNG with a broken header still reaches
  // the fallback.
  return size && !img::check_image_dimensions(size->width, size->height);
}

}  // namespace

std::optional<model::Image> decode_media_picture(std::span<const std::uint8_t> data, std::string_view part,
                                                 std::vector<ConversionWarning>& warnings) {
  auto picture = pictures::picture_for_engine(data);
  model::Image image;
  if (picture) {
    image.data = std::move(picture->bytes);
    image.format = picture->format;
    image.text_families = std::move(picture->text_families);
    return image;
  }
  // A damaged PNG keeps what can be recovered of it, or the placeholder; one whose header
  // asks for more than the picture limits is left out as any other.
  if (starts_with_bytes(data, "\x89PNG\r\n\x1a\n") && !declares_too_many_pixels(data)) {
    pictures::PictureRecord repaired = pictures::decode_png_with_fallback(data, warnings);
    image.data = std::move(repaired.bytes);
    image.format = repaired.format;
    return image;
  }
  warnings.push_back(ConversionWarning::skipped("DOCX", "picture " + std::string(part) + " omitted: " + picture.error()));
  return std::nullopt;
}

}  // namespace kestrevane::parser::docx::walk

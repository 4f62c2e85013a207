/*
 * Turns the bytes of a picture into something the engine has been seen to read, or into an error
 * with a reason. picture_for_engine picks a route by content: rasters are size-checked and then
 * kept or encoded again, metafiles are converted to SVG, and SVG has its filters bounded before it
 * is checked. Both the raster and the SVG route end with a trial read by the engine.
 * check_engine_picture repeats just the header and SVG checks, without decoding or a trial read.
 */
#include "kestrevane/pictures/engine_picture.h"

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "image/decode.h"
#include "image/encode.h"
#include "image/jpeg_coding.h"
#include "image/limits.h"
#include "kestrevane/fonts/family_chain.h"
#include "kestrevane/metafile/emf.h"
#include "kestrevane/metafile/wmf.h"
#include "kestrevane/render/typst_engine.h"
#include "kestrevane/pictures/svg_check.h"
#include "kestrevane/pictures/svg_filter_bounds.h"

namespace kestrevane::pictures {
namespace {

namespace img = qv::image;
using qv::base::fail;
using qv::base::Result;

// Quality of a photo encoded again: close to the source, a fraction of a lossless file.
constexpr int kPhotoQuality = 90;
// Past this many pixels a lossless encoding uses the fast deflate level.
constexpr std::uint64_t kFastPngPixels = 2'000'000;

// Reads past the end give 0 instead of failing, so the signature tests below can run on input of
// any length. A short file then simply does not match.
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return at + 2 <= b.size() ? static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8)) : 0;
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return at + 4 <= b.size() ? le16(b, at) | (le16(b, at + 2) << 16) : 0;
}

// A header record first; the converter decides the rest.
bool is_emf(std::span<const std::uint8_t> b) {
  // The second field is the header record's own size, which has to lie between 8 and the length of
  // the whole file.
  return le32(b, 0) == 1 && le32(b, 4) >= 8 && le32(b, 4) <= b.size();
}

bool is_wmf(std::span<const std::uint8_t> b) {
  if (le32(b, 0) == 0x9AC6CDD7) return true;
  const std::uint32_t version = le16(b, 4);
  // A file without the leading key has to match in three fields at once, since a first word of 1
  // or 2 alone is too common to identify anything.
  return (le16(b, 0) == 1 || le16(b, 0) == 2) && le16(b, 2) == 9 && (version == 0x100 || version == 0x300);
}

std::string_view as_text(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Markup whose first element, after a prolog, is an <svg> root.
bool is_svg(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '<') return false;
  text.remove_prefix(first);
  std::size_t at = 0;
  // Each pass skips one declaration, comment or doctype and the white space after it. Any other
  // element leaves end at npos, so <html> is turned down even when an <svg> follows inside it.
  while (at < text.size() && text[at] == '<') {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<svg")) return true;
    const auto past = [&](std::string_view terminator) {
      const std::size_t found = rest.find(terminator);
      return found == std::string_view::npos ? found : found + terminator.size();
    };
    std::size_t end = std::string_view::npos;
    if (rest.starts_with("<?")) end = past("?>");
    else if (rest.starts_with("<!--")) end = past("-->");
    else if (rest.starts_with("<!DOCTYPE")) {
      // An internal subset holds '>' of its own.
      const std::size_t bracket = rest.find('[');
      // In <!DOCTYPE svg [<!ENTITY a "b">]> the first '>' closes the entity, not the doctype. The
      // '[' comes before it, so the search is for "]>" instead.
      end = bracket != std::string_view::npos && bracket < rest.find('>') ? past("]>") : past(">");
    }
    if (end == std::string_view::npos) return false;
    at += end;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  }
  return false;
}

Result<EnginePicture> checked_svg(std::string text) {
  // The filters are rewritten first, so that the check and the engine both see the exact text that
  // is returned.
  text = bounded_svg_filters(text);
  if (auto safe = check_svg_for_engine(text); !safe) return std::move(safe).take_error();
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  if (auto read = render::check_image_with_engine(bytes, 5); !read) {
    return fail("the engine cannot read the SVG: " + read.error());
  }
  return EnginePicture{std::move(bytes), model::ImageFormat::Svg};
}

bool opaque(const img::Picture& picture) {
  if (!img::has_alpha(picture.layout)) return true;
  const std::size_t step = static_cast<std::size_t>(img::channels(picture.layout));
  // Alpha is read as the last sample of each pixel: with four channels that is index 3, 7, 11 and
  // so on. One value other than 255 is enough to rule out JPEG, which has no alpha.
  for (std::size_t i = step - 1; i < picture.pixels.size(); i += step)
    if (picture.pixels[i] != 255) return false;
  return true;
}

// A lossy source stays lossy: a photo encoded losslessly is many times its size.
Result<EnginePicture> encode_decoded(const img::Picture& picture, bool photo) {
  if (photo && opaque(picture)) {
    auto jpeg = img::encode_jpeg(picture, kPhotoQuality);
    if (!jpeg) return std::move(jpeg).take_error();
    return EnginePicture{std::move(jpeg).value(), model::ImageFormat::Jpeg};
  }
  // The product is taken in 64 bits. A picture of 2000 × 1000 is exactly at the bound and still
  // gets the normal encoder; one more row switches to the fast one.
  const bool large = std::uint64_t{picture.width} * picture.height > kFastPngPixels;
  auto png = large ? img::encode_png_fast(picture) : img::encode_png(picture);
  if (!png) return std::move(png).take_error();
  return EnginePicture{std::move(png).value(), model::ImageFormat::Png};
}

std::uint8_t engine_kind(model::ImageFormat format) { return static_cast<std::uint8_t>(format); }

bool lossy_webp(std::span<const std::uint8_t> b) {
  // The first chunk's name follows the 12 bytes of the RIFF header. The trailing space matters:
  // "VP8L" and "VP8X" do not match, and such files are encoded as PNG.
  return b.size() >= 16 && std::memcmp(b.data() + 12, "VP8 ", 4) == 0;
}

Result<void> check_declared_size(std::span<const std::uint8_t> bytes, img::ImageFormat format) {
  const auto size = img::read_image_size(bytes, format);
  if (!size) return fail("the picture's header cannot be read: " + size.error());
  // This has to come before any decoder or the engine sees the bytes, because the declared size
  // decides how much memory they would take.
  if (auto limits = img::check_image_dimensions(size->width, size->height); !limits) return limits;
  if (format == img::ImageFormat::Jpeg) return img::check_jpeg_data_length(bytes);
  return qv::base::ok();
}

Result<EnginePicture> raster_for_engine(std::span<const std::uint8_t> bytes, img::ImageFormat format) {
  if (auto declared = check_declared_size(bytes, format); !declared) return std::move(declared).take_error();
  std::optional<model::ImageFormat> kept;
  if (format == img::ImageFormat::Png) kept = model::ImageFormat::Png;
  if (format == img::ImageFormat::Jpeg) kept = model::ImageFormat::Jpeg;
  if (format == img::ImageFormat::Gif) kept = model::ImageFormat::Gif;
  // A refusal by the engine is not an error yet. The picture falls through to our own decoders,
  // which may read what the engine does not.
  if (kept && render::check_image_with_engine(bytes, engine_kind(*kept))) {
    return EnginePicture{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), *kept};
  }
  auto decoded = img::decode_image(bytes, format);
  if (!decoded) return fail("the picture cannot be decoded: " + decoded.error());
  const bool photo = format == img::ImageFormat::Jpeg || (format == img::ImageFormat::Webp && lossy_webp(bytes));
  auto encoded = encode_decoded(decoded.value(), photo);
  if (!encoded) return fail("the picture cannot be encoded again: " + encoded.error());
  // The new file gets the same trial read as an original would, so nothing leaves here on the
  // encoder's word alone.
  if (auto read = render::check_image_with_engine(encoded->bytes, engine_kind(encoded->format)); !read) {
    return fail("the engine cannot read the picture: " + read.error());
  }
  return encoded;
}

}  // namespace

Result<EnginePicture> picture_for_engine(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return fail("the picture is empty");
  if (const auto format = img::sniff_format(bytes)) return raster_for_engine(bytes, *format);
  if (is_emf(bytes) || is_wmf(bytes)) {
    // Both tests cannot hold for the same bytes: an EMF starts with the 32-bit value 1, which
    // makes its second word 0, where a WMF without the key needs 9.
    const bool emf = is_emf(bytes);
    // The metafile's fonts are seldom on this machine: its text goes through the
    // substitutes the document's own text would get.
    std::set<std::string> faces;
    // The callback fills faces by reference while the conversion runs, so the set must outlive
    // that call and is complete only after it.
    const metafile::TextFamilies families = [&faces](std::string_view face, std::string_view text) {
      faces.emplace(face);
      return fonts::build_family_chain(face, text, fonts::current_font_subst_context());
    };
    auto svg = emf ? metafile::convert_emf_to_svg(bytes, families) : metafile::convert_wmf_to_svg(bytes, families);
    if (!svg) return fail(emf ? "the EMF picture cannot be converted" : "the WMF picture cannot be converted");
    auto picture = checked_svg(std::move(*svg));
    // Coming from a set, the list is sorted and names each face once, however many text runs used
    // it.
    if (picture) picture->text_families.assign(faces.begin(), faces.end());
    return picture;
  }
  if (is_svg(as_text(bytes))) return checked_svg(std::string(as_text(bytes)));
  return fail("the picture's format is not one that can be shown");
}

Result<void> check_engine_picture(std::span<const std::uint8_t> bytes, model::ImageFormat format) {
  if (format == model::ImageFormat::Svg) return check_svg_for_engine(as_text(bytes));
  const auto sniffed = img::sniff_format(bytes);
  // The declared format must agree with the content: JPEG bytes declared as Png are refused, and
  // so is a format such as WebP that the engine is not given.
  const bool matches = sniffed && ((format == model::ImageFormat::Png && *sniffed == img::ImageFormat::Png) ||
                                   (format == model::ImageFormat::Jpeg && *sniffed == img::ImageFormat::Jpeg) ||
                                   (format == model::ImageFormat::Gif && *sniffed == img::ImageFormat::Gif));
  if (!matches) return fail("the picture is not PNG, JPEG or GIF data");
  return check_declared_size(bytes, *sniffed);
}

}  // namespace kestrevane::pictures

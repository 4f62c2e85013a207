/*
 * Turns a model picture into the file the Typst source names, and writes the markup that places
 * it. write_image looks for a shared picture by source bytes and recipe, and only on a miss copies
 * or crops; the result must pass the engine check before it is stored. Raster crops are decoded,
 * cut and encoded again, while SVG crops are edits to the text of the root tag. A crop that cannot
 * be made falls back to the whole source bytes. write_transformed_image needs only the resulting
 * name, the size and the rotation.
 */
#include "kestrevane/typst_gen/images/images.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

#include "base/number_parse.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "image/decode.h"
#include "image/encode.h"
#include "image/exif.h"
#include "image/resize.h"
#include "kestrevane/pictures/engine_picture.h"
#include "kestrevane/typst_gen/images/shared_pictures.h"
#include "kestrevane/typst_gen/number_text.h"

namespace kestrevane::typst_gen::images {
namespace {

namespace img = qv::image;

const char* extension_of(model::ImageFormat format) {
  switch (format) {
    case model::ImageFormat::Png: return "png";
    case model::ImageFormat::Jpeg: return "jpeg";
    case model::ImageFormat::Gif: return "gif";
    case model::ImageFormat::Bmp: return "bmp";
    case model::ImageFormat::Tiff: return "tiff";
    case model::ImageFormat::Svg: return "svg";
  }
  return "png";
}

// SVG has no raster codec, so it gives none, which crop_raster answers with the untouched source.
std::optional<img::ImageFormat> codec_of(model::ImageFormat format) {
  switch (format) {
    case model::ImageFormat::Png: return img::ImageFormat::Png;
    case model::ImageFormat::Jpeg: return img::ImageFormat::Jpeg;
    case model::ImageFormat::Gif: return img::ImageFormat::Gif;
    case model::ImageFormat::Bmp: return img::ImageFormat::Bmp;
    case model::ImageFormat::Tiff: return img::ImageFormat::Tiff;
    case model::ImageFormat::Svg: break;
  }
  return std::nullopt;
}

// A NaN fraction cuts nothing.
double fraction(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

// round(f × size), half away from zero, within [0, size].
std::uint32_t cut_pixels(double value, std::uint32_t size) {
  // The clamp comes before the cast because converting an out-of-range double to an integer is
  // undefined. A fraction of 0.125 on 100 pixels gives 12.5, so 13 are cut.
  const double rounded = std::clamp(std::round(fraction(value) * size), 0.0, 4294967295.0);
  return std::min(static_cast<std::uint32_t>(rounded), size);
}

// The EXIF orientation of a JPEG's first APP1 segment; 1 when there is none.
int jpeg_orientation(std::span<const std::uint8_t> data) {
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
  std::size_t at = 2;
  // Each turn reads one segment header: 0xFF, the marker, then a big-endian length of two bytes.
  // Anything else at this place ends the walk with orientation 1.
  while (at + 4 <= data.size() && data[at] == 0xFF) {
    const std::uint8_t marker = data[at + 1];
    // Start of scan or end of image: no more header segments can be walked by length from here.
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t length = (std::size_t{data[at + 2]} << 8) | data[at + 3];
    // The length counts its own two bytes, so less than 2 is malformed and would make length - 2
    // below wrap around. The second test keeps the payload inside the data.
    if (length < 2 || at + 2 + length > data.size()) break;
    if (marker == 0xE1) {
      const int orientation = img::exif_orientation(data.subspan(at + 4, length - 2));
      // An APP1 segment that yields 1 does not end the search, since JPEG files may carry several
      // of them, XMP for example; a later one can still decide.
      if (orientation != 1) return orientation;
    }
    at += 2 + length;
  }
  return 1;
}

// The format has meaning only when cropped is true. On a fallback the bytes are the source's own
// and the caller must keep the source format, whatever this field says.
struct Encoded {
  std::vector<std::uint8_t> bytes;
  bool cropped = false;
  model::ImageFormat format = model::ImageFormat::Png;
};

// Quality of a cropped photo: close to the source at a fraction of a lossless file's size.
constexpr int kCroppedPhotoQuality = 90;
// Past this many pixels a lossless crop uses the fast deflate level.
constexpr std::uint64_t kFastPngPixels = 2'000'000;

// The pixels the picture's frame covers at Office's own default picture resolution.
std::optional<img::ImageSize> shown_pixels(const model::Image& image) {
  constexpr double kDefaultPictureDpi = 220.0;
  if (!image.width || !image.height) return std::nullopt;
  // Sizes are in points, 72 to the inch: a frame 144 points wide covers 144 × 220 / 72 = 440
  // pixels.
  const double w = *image.width * kDefaultPictureDpi / 72.0;
  const double h = *image.height * kDefaultPictureDpi / 72.0;
  // Written as a negated conjunction so that NaN fails too. The upper bound keeps the casts below
  // within 32 bits.
  if (!(std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1 && w < 1e6 && h < 1e6)) return std::nullopt;
  return img::ImageSize{static_cast<std::uint32_t>(std::ceil(w)), static_cast<std::uint32_t>(std::ceil(h))};
}

// Cuts on the stored pixel grid and encodes the rest: JPEG stays JPEG, the other raster formats
// become PNG. Every failure returns the source bytes with cropped false, so callers need no error
// path.
Encoded crop_raster(const model::Image& image, const model::CropRect& crop) {
  const auto codec = codec_of(image.format);
  if (!codec) return {image.data, false};
  const std::span<const std::uint8_t> data(image.data);
  // The size check comes before any pixel memory: the header is all that is read.
  const auto size = img::read_image_size(data, *codec);
  if (!size) return {image.data, false};
  // Four bytes per pixel, computed in 64 bits so that large header dimensions cannot wrap and slip
  // under the limit.
  const std::uint64_t bytes = std::uint64_t{size.value().width} * size.value().height * 4;
  if (bytes > kMaxCropPixelBytes) return {image.data, false};
  auto decoded = img::decode_image(data, *codec);
  if (!decoded) return {image.data, false};
  img::Picture picture = std::move(decoded).value();
  // The crop counts on the pixel grid as stored; the decoder has turned it upright.
  if (image.format == model::ImageFormat::Jpeg) {
    const int orientation = jpeg_orientation(data);
    if (orientation >= 2 && orientation <= 8) {
      // Orientations 6 and 8 are quarter turns in opposite directions, so each undoes the other;
      // the remaining ones are their own inverse. Undoing the turn must come before width and
      // height are read, because 5 to 8 swap them.
      const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
      picture = img::apply_orientation(std::move(picture), inverse);
    }
  }
  const std::uint32_t w = picture.width;
  const std::uint32_t h = picture.height;
  const std::uint32_t x0 = cut_pixels(crop.left, w);
  const std::uint32_t y0 = cut_pixels(crop.top, h);
  const std::uint32_t xr = cut_pixels(crop.right, w);
  const std::uint32_t yb = cut_pixels(crop.bottom, h);
  // At least one column and one row must remain. Cutting 0.5 from both sides of 100 pixels gives
  // 50 + 50 >= 100, so the picture stays whole. The 64-bit sums cannot wrap.
  if (std::uint64_t{x0} + xr >= w || std::uint64_t{y0} + yb >= h) return {image.data, false};
  const std::uint32_t cw = w - x0 - xr;
  const std::uint32_t ch = h - y0 - yb;
  const std::size_t channels = static_cast<std::size_t>(img::channels(picture.layout));
  const std::size_t stride = picture.row_bytes();
  // The view starts at the first kept pixel and keeps the full row stride, so cropping copies
  // nothing. It points into the decoded picture, which must outlive it.
  const std::span<const std::uint8_t> samples(picture.pixels.data() + std::size_t{y0} * stride + x0 * channels,
                                              picture.pixels.size() - std::size_t{y0} * stride - x0 * channels);
  const img::PictureView view(cw, ch, picture.layout, stride, samples);
  // A photo stays a photo: encoded losslessly it would be many times its own size. Its
  // pixels past the resolution Office itself keeps pictures at only make the file larger.
  if (image.format == model::ImageFormat::Jpeg) {
    // Reduction needs spare pixels on both sides; otherwise one side would have to be enlarged.
    if (const auto shown = shown_pixels(image); shown && (cw > shown->width && ch > shown->height)) {
      // The side that needs more of its pixels decides; the other follows, rounded up.
      const bool by_width = std::uint64_t{shown->width} * ch >= std::uint64_t{shown->height} * cw;
      const std::uint32_t rw = by_width ? shown->width
                                        : static_cast<std::uint32_t>((std::uint64_t{cw} * shown->height + ch - 1) / ch);
      const std::uint32_t rh = by_width ? static_cast<std::uint32_t>((std::uint64_t{ch} * shown->width + cw - 1) / cw)
                                        : shown->height;
      auto jpeg = img::encode_jpeg(img::resize_triangle(img::to_picture(view), rw, rh), kCroppedPhotoQuality);
      if (!jpeg) return {image.data, false};
      return {std::move(jpeg).value(), true, model::ImageFormat::Jpeg};
    }
    auto jpeg = img::encode_jpeg(view, kCroppedPhotoQuality);
    if (!jpeg) return {image.data, false};
    return {std::move(jpeg).value(), true, model::ImageFormat::Jpeg};
  }
  auto png = std::uint64_t{cw} * ch > kFastPngPixels ? img::encode_png_fast(view) : img::encode_png(view);
  if (!png) return {image.data, false};
  // The format is left at the default of Encoded, PNG, whatever the source was.
  return {std::move(png).value(), true};
}

// The SVG with its root viewBox, width and height cut to the crop; none when the text
// does not have the form this needs.
std::optional<std::string> crop_svg(const model::Image& image, const model::CropRect& crop) {
  const std::string text(image.data.begin(), image.data.end());
  if (!qv::base::is_valid_utf8(text)) return std::nullopt;
  // The first '>' is taken as the end of the root tag, and the tag must open the text apart from
  // white space. A leading XML declaration or comment therefore gives none, and write_image keeps
  // the SVG whole.
  const std::size_t close = text.find('>');
  if (close == std::string::npos) return std::nullopt;
  const std::string_view head = std::string_view(text).substr(0, close);
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || head.substr(first, 4) != "<svg") return std::nullopt;
  constexpr std::string_view kKey = "viewBox=\"";
  const std::size_t k = head.find(kKey);
  if (k == std::string_view::npos) return std::nullopt;
  const std::size_t value_start = k + kKey.size();
  const std::size_t value_end = head.find('"', value_start);
  if (value_end == std::string_view::npos) return std::nullopt;
  const auto numbers = parse_number_list(head.substr(value_start, value_end - value_start));
  if (!numbers || numbers->size() != 4) return std::nullopt;
  const double vx = (*numbers)[0];
  const double vy = (*numbers)[1];
  const double vw = (*numbers)[2];
  const double vh = (*numbers)[3];
  // The later division of the box into fractions needs finite numbers and a positive size.
  if (!std::isfinite(vx) || !std::isfinite(vy) || !std::isfinite(vw) || !std::isfinite(vh) || vw <= 0 || vh <= 0) {
    return std::nullopt;
  }
  const double l = fraction(crop.left);
  const double t = fraction(crop.top);
  const double r = fraction(crop.right);
  const double b = fraction(crop.bottom);
  // With a viewBox of "0 0 200 100" and 0.25 cut from left and right, the width becomes 0.5 × 200
  // = 100 and the origin moves to 50: "50 0 100 100".
  const double nw = (1 - l - r) * vw;
  const double nh = (1 - t - b) * vh;
  if (!(nw > 0) || !(nh > 0)) return std::nullopt;
  const double nx = l * vw + vx;
  const double ny = vy + t * vh;
  std::string cut = text.substr(0, k) + "viewBox=\"" + num(nx) + " " + num(ny) + " " + num(nw) + " " + num(nh) +
                    "\"" + text.substr(value_end + 1);
  // Width and height follow the new box so that their ratio matches it; left at the old values,
  // they could letterbox the cut drawing. An attribute the root lacks is not added.
  cut = replace_root_attribute(cut, "width", nw);
  return replace_root_attribute(cut, "height", nh);
}

// A crop with four zero sides counts as none, so the source bytes are used without being decoded.
bool crop_active(const std::optional<model::CropRect>& crop) {
  return crop && (crop->left != 0 || crop->top != 0 || crop->right != 0 || crop->bottom != 0);
}

// How write_image makes its file from the picture's bytes: copies that agree share it.
std::string picture_recipe(const model::Image& image) {
  std::string recipe = std::to_string(static_cast<int>(image.format));
  if (!crop_active(image.crop)) return recipe;
  for (const double side : {image.crop->left, image.crop->top, image.crop->right, image.crop->bottom}) {
    recipe += ' ';
    // The exact bits of each side go in, so two crops that differ by less than printed digits
    // would show never share a file.
    recipe += std::to_string(std::bit_cast<std::uint64_t>(side));
  }
  // The size a cropped photo is reduced to.
  if (const auto shown = shown_pixels(image)) {
    recipe += ' ' + std::to_string(shown->width) + 'x' + std::to_string(shown->height);
  }
  return recipe;
}

}  // namespace

// Returns the name for the markup, or none when the engine check refuses the bytes. Whatever comes
// to influence the output must also enter the recipe, or a picture would receive a file made for
// another one.
std::optional<std::string> write_image(TypstGenContext& context, const model::Image& image) {
  const std::string recipe = picture_recipe(image);
  if (auto shared = shared_picture(context, image.data, recipe)) return shared;
  std::vector<std::uint8_t> bytes;
  model::ImageFormat format = image.format;
  if (!crop_active(image.crop)) {
    bytes = image.data;
  } else if (image.format == model::ImageFormat::Svg) {
    if (auto cut = crop_svg(image, *image.crop)) bytes.assign(cut->begin(), cut->end());
    else bytes = image.data;
  } else {
    Encoded encoded = crop_raster(image, *image.crop);
    bytes = std::move(encoded.bytes);
    // Only a real crop changes the format; after a fallback the bytes are still in the source's
    // format, and both the check and the extension must agree with them.
    if (encoded.cropped) format = encoded.format;
  }
  // The engine's own decoder must never meet a picture it cannot read or one whose header
  // asks for more pixels than the picture limits allow: either fails the whole document.
  if (!pictures::check_engine_picture(bytes, format)) return std::nullopt;
  // Stored under the source bytes and recipe, not the produced bytes, so the lookup at the top can
  // hit before any decoding.
  return add_shared_picture(context, image.data, recipe, std::move(bytes), extension_of(format));
}

// Rotates about the centre when asked, and leaves out any size or angle that is missing or not
// finite.
void write_transformed_image(std::string& out, const model::Image& image, std::string_view name) {
  const bool rotated = image.rotation && *image.rotation != 0 && std::isfinite(*image.rotation);
  const bool sized = image.width && image.height && std::isfinite(*image.width) && std::isfinite(*image.height);
  const bool moved = rotated && sized;
  if (moved) {
    const double w = *image.width;
    const double h = *image.height;
    const double theta = *image.rotation * M_PI / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // Turning about the top left corner carries the centre away; the move brings it back. For 200
    // × 100 at 90 degrees the centre (100, 50) lands at (-50, 100), so dx is 150 and dy is -50.
    const double dx = w / 2 - (c * w / 2 - s * h / 2);
    const double dy = h / 2 - (c * h / 2 + s * w / 2);
    out += "#move(dx: " + pt(dx) + ", dy: " + pt(dy) + ")[#rotate(" + num(*image.rotation) + "deg, origin: top + left)[";
  } else if (rotated) {
    // Without both sizes the shift cannot be computed, so Typst finds the centre itself.
    out += "#rotate(" + num(*image.rotation) + "deg, origin: center)[";
  }
  out += "#image(\"" + std::string(name) + "\"";
  const bool has_width = image.width && std::isfinite(*image.width);
  const bool has_height = image.height && std::isfinite(*image.height);
  if (has_width) out += ", width: " + pt(*image.width);
  if (has_height) out += ", height: " + pt(*image.height);
  // Typst's default fit, cover, would trim a picture whose own ratio differs from the given box.
  if (has_width && has_height) out += ", fit: \"stretch\"";
  out += ")";
  // Moved implies rotated, so a moved picture closes two content blocks and a merely rotated one
  // closes one.
  if (rotated) out += "]";
  if (moved) out += "]";
}

// Splits at commas and Unicode white space. Empty pieces are skipped, so "0, 5" and "0,,5" both
// give two numbers; one unreadable piece fails the whole list, while empty text gives an empty
// list.
std::optional<std::vector<double>> parse_number_list(std::string_view text) {
  std::vector<double> numbers;
  std::size_t i = 0;
  std::size_t piece_start = 0;
  const auto flush = [&](std::size_t end) {
    if (end == piece_start) return true;
    const auto value = qv::base::parse_f64(text.substr(piece_start, end - piece_start));
    if (!value) return false;
    numbers.push_back(*value);
    return true;
  };
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    // A sequence cut off by the end of the text must not be read past it.
    length = std::min(length, text.size() - i);
    char32_t cp = b;
    if (length > 1) {
      // Keeps the payload bits of the lead byte, then adds six from each following byte: E2 80 83
      // becomes 2, 0x80, then U+2003, an em space.
      cp = b & (0xFF >> (length + 1));
      for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (cp == ',' || qv::base::is_white_space(cp)) {
      if (!flush(i)) return std::nullopt;
      piece_start = i + length;
    }
    i += length;
  }
  // The last number has no separator after it, so it is flushed here.
  if (!flush(text.size())) return std::nullopt;
  return numbers;
}

// Swaps the number of one attribute in the root tag and keeps its unit. The text comes back
// unchanged when the value is not finite or the attribute is not found.
std::string replace_root_attribute(std::string_view svg, std::string_view attribute, double value) {
  const std::size_t close = svg.find('>');
  if (close == std::string_view::npos || !std::isfinite(value)) return std::string(svg);
  const std::string key = std::string(attribute) + "=\"";
  const std::string_view head = svg.substr(0, close);
  // Only where the name begins an attribute: "width" is not the end of "stroke-width".
  std::size_t at = head.find(key);
  while (at != std::string_view::npos && (at == 0 || !qv::base::is_white_space(static_cast<unsigned char>(head[at - 1])))) {
    at = head.find(key, at + 1);
  }
  if (at == std::string_view::npos) return std::string(svg);
  const std::size_t value_start = at + key.size();
  const std::size_t value_end = svg.find('"', value_start);
  if (value_end == std::string_view::npos) return std::string(svg);
  std::string_view old = svg.substr(value_start, value_end - value_start);
  // Whatever follows the leading digits, dots and minus signs is the unit: "200mm" with a value of
  // 100 becomes "100mm".
  const std::size_t unit = old.find_first_not_of("0123456789.-");
  const std::string_view suffix = unit == std::string_view::npos ? std::string_view() : old.substr(unit);
  return std::string(svg.substr(0, value_start)) + num(value) + std::string(suffix) + std::string(svg.substr(value_end));
}

}  // namespace kestrevane::typst_gen::images

/*
 * Turns a model picture into Typst markup, appended to a buffer as a block or returned as a string
 * for inline use. The block form peels off the corner shape, then the view rectangle, by calling
 * itself on a copy with that field cleared, so the last call writes the bare image. Both forms get
 * a file name from `images::write_image` and fall back to an empty box when there is none. Only
 * the block form heeds the corner shape and the view rectangle.
 */
#include "kestrevane/typst_gen/blocks/picture_blocks.h"

#include <algorithm>
#include <cmath>

#include "kestrevane/typst_gen/images/images.h"
#include "kestrevane/typst_gen/number_text.h"

namespace kestrevane::typst_gen {
namespace {

// A frame side that is not finite counts as absent.
std::optional<double> frame_side(const std::optional<double>& side) {
  if (side && std::isfinite(*side)) return side;
  return std::nullopt;
}

}  // namespace

ConvertOutcome<void> write_image_block(std::string& out, const model::Image& image, TypstGenContext& context) {
  const std::optional<double> width = frame_side(image.width);
  const std::optional<double> height = frame_side(image.height);
  // A clip needs both sides, so a picture with one side absent or not finite skips the shape and
  // is written plain.
  if (image.corner_shape != model::CornerShape::None && width && height) {
    std::string radius = "50%";
    if (image.corner_shape == model::CornerShape::RoundedRectangle) {
      const double shorter = std::isnan(*width) ? *height : std::isnan(*height) ? *width : std::min(*width, *height);
      // `corner_radius` is a fraction of the shorter side: 0.25 on an 80 by 40 pt frame gives 10
      // pt.
      radius = pt(shorter * image.corner_radius);
    }
    out += "#box(width: " + pt(*width) + ", height: " + pt(*height) + ", clip: true, radius: " + radius + ")[";
    model::Image inner = image;
    inner.corner_shape = model::CornerShape::None;
    auto written = write_image_block(out, inner, context);
    if (!written) return written;
    // The inner call's line break would count as a space inside the box's content.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    out += "]\n";
    return {};
  }
  if (image.view_rect && width && height) {
    const auto [left, top, right, bottom] = *image.view_rect;
    // The four values are fractions of the frame. With a width of 200 pt, left 0.1 and right 0.2
    // give a picture 140 pt wide, 20 pt in; left and right of -0.5 give 400 pt at -100 pt, of
    // which the box shows the middle half.
    const double inner_width = (1 - left - right) * *width;
    const double inner_height = (1 - top - bottom) * *height;
    // A picture squeezed to nothing writes no markup and still counts as success.
    if (!(std::isfinite(inner_width) && inner_width > 0 && std::isfinite(inner_height) && inner_height > 0)) return {};
    const double dx = left * *width;
    const double dy = top * *height;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return {};
    out += "#box(width: " + pt(*width) + ", height: " + pt(*height) + ", clip: true)[#place(top + left, dx: " + pt(dx) +
           ", dy: " + pt(dy) + ")[";
    model::Image inner = image;
    inner.view_rect.reset();
    inner.width = inner_width;
    inner.height = inner_height;
    auto written = write_image_block(out, inner, context);
    if (!written) return written;
    out += "]]\n";
    return {};
  }
  const auto name = image.data.empty() ? std::nullopt : images::write_image(context, image);
  if (!name) {
    // Nothing the engine can load: an empty frame of the picture's size holds its place.
    out += "#box(";
    if (width) out += "width: " + pt(*width);
    if (height) out += std::string(width ? ", " : "") + "height: " + pt(*height);
    out += ")\n";
    return {};
  }
  out += "#image(\"" + *name + "\"";
  if (width) out += ", width: " + pt(*width);
  if (height) out += ", height: " + pt(*height);
  // Typst's default fit, "cover", would crop a picture whose proportions differ from the frame's.
  if (width && height) out += ", fit: \"stretch\"";
  out += ")\n";
  return {};
}

ConvertOutcome<std::string> write_image(TypstGenContext& context, const model::Image& image) {
  std::string size;
  const bool wide = image.width && std::isfinite(*image.width) && *image.width > 0;
  const bool tall = image.height && std::isfinite(*image.height) && *image.height > 0;
  if (wide) size += ", width: " + pt(*image.width);
  if (tall) size += ", height: " + pt(*image.height);
  const auto name = image.data.empty() ? std::nullopt : images::write_image(context, image);
  // `size` opens with ", " to follow the file name; as the box's first argument it must lose those
  // two characters.
  if (!name) return "#box(" + (size.empty() ? std::string() : size.substr(2)) + ")";
  // Word stretches a floating picture to its frame as it does an inline one, never crops it.
  if (wide && tall) size += ", fit: \"stretch\"";
  return "#image(\"" + *name + "\"" + size + ")";
}

}  // namespace kestrevane::typst_gen

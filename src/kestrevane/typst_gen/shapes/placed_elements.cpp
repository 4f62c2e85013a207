/*
 * Writes one element as a Typst `#place` at its own coordinates, with the content picked by the
 * kind the element holds. A picture takes the longest path: its outer shadow goes first so that it
 * lies beneath, then the move, rotate and scale wrappers open, and the picture, inner shadow and
 * outline are written inside them so that they turn together. Shadow offsets belong to the page,
 * so those drawn in turned content are turned back first. When a nested writer fails, its outcome
 * is returned at once and `out` is left with open brackets, so that text is unusable.
 */
#include "kestrevane/typst_gen/shapes/placed_elements.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "kestrevane/typst_gen/blocks/floats.h"
#include "kestrevane/typst_gen/blocks/picture_blocks.h"
#include "kestrevane/typst_gen/images/tiled_image.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/custom_geometry.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"
#include "kestrevane/typst_gen/shapes/shape_svg.h"
#include "kestrevane/typst_gen/shapes/shape_writer.h"
#include "kestrevane/typst_gen/shapes/text_shapes.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/text_cells.h"

namespace kestrevane::typst_gen {
namespace {

bool crop_is_zero(const std::optional<model::CropRect>& crop) {
  return !crop || (crop->left == 0 && crop->top == 0 && crop->right == 0 && crop->bottom == 0);
}

// The shadow is the element's box grown by half the outline on each side, as a stroke is centred
// on the edge: width 100 with a visible outline of 4 gives a rectangle 104 wide that starts at `sx
// - 2`. Joins other than 2 round the corners, starting from the same half width. The caller must
// have checked that `image.shadow` is set.
void write_hard_shadow(std::string& out, const model::FixedElement& element, const model::Image& image, double sx,
                       double sy) {
  const model::Shadow& shadow = *image.shadow;
  const bool visible = image.outline && image.outline->dash != model::DashStyle::SolidAlt;
  const double half = visible ? std::max(0.5 * image.outline->width, 0.0) : 0.0;
  const double radius_input = visible && image.outline->join != 2 ? half : 0.0;
  const double w2 = std::max(element.width + 2 * half, 0.0);
  const double h2 = std::max(element.height + 2 * half, 0.0);
  const double radius = shapes::clamp_corner_radius(radius_input, w2, h2);
  const double dx = sx - half;
  const double dy = sy - half;
  // A length that is not finite has no usable Typst form, so the shadow is dropped and the picture
  // still gets written.
  for (const double value : {dx, dy, w2, h2, radius}) {
    if (!std::isfinite(value)) return;
  }
  out += "#place(top + left, dx: " + pt(dx) + ", dy: " + pt(dy) + ", rect(width: " + pt(w2) + ", height: " + pt(h2) +
         ", radius: " + pt(radius) + ", fill: " + shapes::rgba_text(shadow.color, shapes::alpha_of(shadow.opacity)) + "))\n";
}

// `image.outline` must be set. Placing the outline takes it out of the flow, so it lies over the
// picture instead of below it; a line that is not drawn leaves the placed content empty.
void write_outline(std::string& out, const model::FixedElement& element, const model::Image& image) {
  const model::LineStyle& line = *image.outline;
  out += "#place(top + left)[";
  if (line.dash != model::DashStyle::SolidAlt && line.width > 0 && std::isfinite(line.width)) {
    const model::ClipPath* path = image.clip_path ? &*image.clip_path : nullptr;
    const auto* preset = path ? std::get_if<model::clip_path::Preset>(path) : nullptr;
    const auto* custom = path ? std::get_if<model::clip_path::Custom>(path) : nullptr;
    // Preset codes: 0 rectangle, 1 rounded rectangle (its corner ratio), 2 ellipse.
    const bool ellipse = preset && preset->code == 2;
    const bool rounded = preset && preset->code == 1;
    if (custom) out += "#curve(fill-rule: \"even-odd\", ";
    else if (ellipse) out += "#ellipse(";
    else out += "#rect(";
    if (!custom) out += "width: " + pt(element.width) + ", height: " + pt(element.height) + ", ";
    out += "fill: none, stroke: ";
    out += shapes::format_line_stroke(line);
    if (rounded) {
      const double radius = shapes::shorter_side(element.width, element.height) * preset->value;
      if (std::isfinite(radius)) out += ", radius: " + pt(radius);
    }
    if (custom) {
      for (const model::SubPath& sub_path : custom->sub_paths) {
        shapes::write_curve_polyline(out, element.width, element.height, sub_path);
      }
    }
    out += ")\n";
  }
  out += "]\n";
}

// The outline the picture is cut to, as a shape's geometry.
model::ShapeGeometry picture_geometry(const model::Image& image) {
  namespace g = model::shape_geometry;
  // A clip path outranks the corner shape, and a preset code other than 1 or 2 counts as a
  // rectangle.
  if (image.clip_path) {
    if (const auto* custom = std::get_if<model::clip_path::Custom>(&*image.clip_path)) return g::Custom{custom->sub_paths};
    const auto& preset = std::get<model::clip_path::Preset>(*image.clip_path);
    if (preset.code == 1) return g::RoundedRectangle{preset.value};
    if (preset.code == 2) return g::Ellipse{};
    return g::Rectangle{};
  }
  if (image.corner_shape == model::CornerShape::RoundedRectangle) return g::RoundedRectangle{image.corner_radius};
  if (image.corner_shape == model::CornerShape::Ellipse) return g::Ellipse{};
  return g::Rectangle{};
}

// Drawn inside the picture's turn and mirroring, where its offset, which is the page's,
// is turned back and mirrored.
void write_picture_inner_shadow(std::string& out, const model::FixedElement& element, const model::Image& image,
                                bool wrapped, TypstGenContext& context) {
  const model::Shadow& shadow = *image.inner_shadow;
  const double turn = wrapped && image.rotation ? *image.rotation : 0.0;
  // Content inside the wrappers is mirrored first and then rotated, so the page offset is undone
  // in the reverse order: turned back here, then mirrored below. With direction 90 and a turn of
  // 90, `theta` is 0 and the offset runs along local x, which the rotation brings back to page
  // direction 90. Without wrappers the page offset is used as it is.
  const double theta = (shadow.direction - turn) * M_PI / 180.0;
  double dx = shadow.distance * std::cos(theta), dy = shadow.distance * std::sin(theta);
  if (wrapped && image.flip_horizontal != 0) dx = -dx;
  if (wrapped && image.flip_vertical != 0) dy = -dy;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  out += "#place(top + left)[";
  shapes::write_inner_shadow_svg(out, context, picture_geometry(image), element.width, element.height, shadow, 1.0, dx,
                                 dy);
  out += "]\n";
}

ConvertOutcome<void> write_fixed_image(std::string& out, const model::FixedElement& element, const model::Image& image,
                                       TypstGenContext& context) {
  // A rotation that is not finite turns nothing.
  const bool rotated = image.rotation && *image.rotation != 0 && std::isfinite(*image.rotation);
  if (image.shadow) {
    // The shadow turns with the picture about its centre; its offset stays the page's.
    const double turn = rotated ? *image.rotation : 0.0;
    const model::Shadow& shadow = *image.shadow;
    const double theta = (shadow.direction - turn) * M_PI / 180.0;
    const double sx = shadow.distance * std::cos(theta);
    const double sy = shadow.distance * std::sin(theta);
    if (rotated) {
      const double a = turn * M_PI / 180.0;
      // The rotation is about the top left corner, so a move of centre minus rotated centre makes
      // it act about the centre. A box of 100 by 50 turned by 90 degrees has its centre at (50,
      // 25), which rotates to (-25, 50), so the move is (75, -25).
      const double hw = element.width / 2, hh = element.height / 2;
      out += "#move(dx: " + pt(hw - (std::cos(a) * hw - std::sin(a) * hh)) +
             ", dy: " + pt(hh - (std::sin(a) * hw + std::cos(a) * hh)) + ")[#rotate(" + num(turn) +
             "deg, origin: top + left, reflow: false)[";
    }
    if (shadow.blur_radius > 0) {
      shapes::write_shape_svg(out, context, model::shape_geometry::Rectangle{}, element.width, element.height,
                              image.outline, shadow, 1.0, 1.0, sx, sy);
    } else {
      write_hard_shadow(out, element, image, sx, sy);
    }
    if (rotated) out += "]]\n";
  }
  const bool flip_h = image.flip_horizontal != 0;
  const bool flip_v = image.flip_vertical != 0;
  const bool flipped = flip_h || flip_v;
  bool wrapped = false;
  if (rotated || flipped) {
    const double w = image.width.value_or(element.width);
    const double h = image.height.value_or(element.height);
    const double a = rotated ? *image.rotation * M_PI / 180.0 : 0.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double x = flip_h ? w : 0.0;
    const double y = flip_v ? h : 0.0;
    // The same centre rule with mirroring added: scaling by -100% about the top left throws the
    // picture to the other side of the origin, and the terms in `x` and `y` bring it back. A
    // horizontal flip alone at width 100 gives `mx` = 100 + 50 - 50 = 100, which moves the span
    // from -100 to 0 back to 0 to 100.
    const double mx = c * x - s * y + w / 2 - (c * w / 2 - s * h / 2);
    const double my = s * x + c * y + h / 2 - (s * w / 2 + c * h / 2);
    // If the move is not finite, the picture is written unturned and unmirrored. `wrapped` records
    // this for the inner shadow's offset and for the closing brackets.
    if (std::isfinite(mx) && std::isfinite(my)) {
      wrapped = true;
      out += "#move(dx: " + pt(mx) + ", dy: " + pt(my) + ")[";
      if (rotated) out += "#rotate(" + num(*image.rotation) + "deg, origin: top + left)[";
      if (flipped) {
        out += std::string("#scale(x: ") + (flip_h ? "-100%" : "100%") + ", y: " + (flip_v ? "-100%" : "100%") +
               ", origin: top + left)[";
      }
    }
  }
  if (image.tile) {
    images::write_tiled_image(out, image, image.width.value_or(element.width), image.height.value_or(element.height),
                              context);
  } else if (auto written = write_image_block(out, image, context); !written) {
    return written;
  }
  if (image.inner_shadow) write_picture_inner_shadow(out, element, image, wrapped, context);
  if (image.outline) write_outline(out, element, image);
  // One bracket for each wrapper opened, under the same conditions, or the markup would not
  // balance.
  if (wrapped) {
    if (flipped) out += "]";
    if (rotated) out += "]";
    out += "]";
  }
  return {};
}

void write_smart_art(std::string& out, const model::FixedElement& element,
                     const model::fixed_element_kind::SmartArt& art) {
  out += "#block(width: " + pt(element.width) + ", height: " + pt(element.height) +
         ", stroke: 1pt + rgb(70, 130, 180), radius: 4pt, inset: 10pt, fill: rgb(245, 248, 255))[\n";
  out += "#align(center)[#text(size: 11pt, weight: \"bold\", fill: rgb(70, 130, 180))[SmartArt Diagram]]\n\n";
  // Nodes that are all at depth 0 are drawn as numbered boxes; one deeper node switches the whole
  // diagram to the indented form. With no nodes the test holds and only the heading is written.
  const bool list_form = std::all_of(art.nodes.begin(), art.nodes.end(),
                                     [](const model::SmartArtNode& node) { return node.depth == 0; });
  for (std::size_t i = 0; i < art.nodes.size(); ++i) {
    const model::SmartArtNode& node = art.nodes[i];
    const std::string text = nfc_string(node.text);
    if (list_form) {
      // "1." at the start of content would read as a numbered list item.
      out += "#box(stroke: 0.5pt + rgb(70, 130, 180), radius: 3pt, inset: 6pt)[#text(weight: \"bold\")[" +
             std::to_string(i + 1) + "\\. ] " + text + "]\n";
      if (i + 1 < art.nodes.size()) out += "#align(center)[#text(size: 14pt)[\xE2\x86\x93]]\n";
    } else if (node.depth == 0) {
      // A block of its own: a bare line feed would run it into its sibling.
      out += "#block[#text(weight: \"bold\")[" + text + "]]\n";
    } else {
      // Depths far beyond any real diagram are drawn at the same deep indent.
      const double indent = 16.0 * static_cast<double>(std::min<std::uint64_t>(node.depth, 64));
      // Depth 2 is set in by 32pt, depth 64 and all beyond it by 1024pt.
      out += "#pad(left: " + pt(indent) + ")[" + (node.depth == 1 ? "\xE2\x94\x9C " : "\xE2\x94\x94 ") + text + "]\n";
    }
  }
  out += "]\n";
}

}  // namespace

double fixed_element_dy(const model::FixedElement& element, double container_height) {
  const double y = element.y;
  const auto* image = std::get_if<model::Image>(&element.kind);
  const bool rule = image && image->format != model::ImageFormat::Svg &&
                    (!image->rotation || *image->rotation == 0) && crop_is_zero(image->crop) &&
                    image->corner_shape == model::CornerShape::None && !image->view_rect && y > 0;
  if (!rule) return y;
  // The gap below the picture is worked out in double and in single precision. If the double gap
  // is the larger, `y` is rounded to single precision and moved one step toward zero, which is
  // upward as `y` is above 0; otherwise it is returned unchanged. With a container of 540, a
  // height of 500 and `y` at 40, both gaps are 0 and `y` stays 40.
  const double d = container_height - y - element.height;
  const double d32 = static_cast<double>(static_cast<float>(container_height) -
                                         (static_cast<float>(y) + static_cast<float>(element.height)));
  if (d > d32) return static_cast<double>(std::nextafter(static_cast<float>(y), 0.0f));
  return y;
}

ConvertOutcome<void> write_fixed_element(std::string& out, const model::FixedElement& element,
                                         double container_height, TypstGenContext& context) {
  out += "#place(top + left, dx: " + pt(element.x) + ", dy: " + pt(fixed_element_dy(element, container_height)) +
         ")[\n";
  ConvertOutcome<void> result;
  if (const auto* shape = std::get_if<model::TextBoxShape>(&element.kind)) {
    const TextBoxShapeScope scope(true);
    result = write_text_shape(out, element, *shape, context);
  } else if (const auto* image = std::get_if<model::Image>(&element.kind)) {
    result = write_fixed_image(out, element, *image, context);
  } else if (const auto* drawn = std::get_if<model::Shape>(&element.kind)) {
    // Like smart art and charts, this branch leaves `result` at its default, which is success.
    shapes::write_shape(out, *drawn, element.width, element.height, context);
  } else if (const auto* table = std::get_if<model::Table>(&element.kind)) {
    // The flag is put back before `result` is tested, so a failed table does not leave it set, and
    // an outer fixed element keeps its own value.
    const bool saved = std::exchange(context.in_fixed_element, true);
    result = write_table_block(out, *table, context);
    context.in_fixed_element = saved;
  } else if (const auto* art = std::get_if<model::fixed_element_kind::SmartArt>(&element.kind)) {
    write_smart_art(out, element, *art);
  } else if (const auto* chart = std::get_if<model::Box<model::Chart>>(&element.kind)) {
    write_chart_block(out, **chart, Size2{element.width, element.height}, std::nullopt);
  }
  if (!result) return result;
  out += "]\n";
  return {};
}

}  // namespace kestrevane::typst_gen

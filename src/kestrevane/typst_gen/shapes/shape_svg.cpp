#include "kestrevane/typst_gen/shapes/shape_svg.h"

#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "base/fmt_number.h"
#include "kestrevane/typst_gen/images/shared_pictures.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/custom_geometry.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"
#include "kestrevane/typst_gen/shapes/shape_writer.h"

namespace kestrevane::typst_gen::shapes {

namespace {

// Numbers of the picture: one that is not finite spoils the whole picture, which the
// engine would refuse.
class SvgNumbers {
 public:
  std::string operator()(double value) {
    if (!std::isfinite(value)) finite_ = false;
    return qv::base::fmt_number(std::isfinite(value) ? value : 0.0);
  }
  bool finite() const { return finite_; }

 private:
  bool finite_ = true;
};

std::string path_element(const model::shape_geometry::Custom& path, double w, double h, double pad,
                         bool outline_drawn, SvgNumbers& n) {
  std::string closed;
  std::string open;
  for (const model::SubPath& sub_path : path.sub_paths) {
    if (sub_path.points.empty()) continue;
    const bool is_closed = sub_path_closed(sub_path);
    if (!is_closed && !outline_drawn) continue;
    std::string& text = is_closed ? closed : open;
    for (std::size_t i = 0; i < sub_path.points.size(); ++i) {
      const model::Point& p = sub_path.points[i];
      text += i == 0 ? "M " : " L ";
      text += n(p.x * w + pad) + " " + n(p.y * h + pad);
    }
    if (is_closed) text += " Z ";
  }
  std::string element;
  if (!closed.empty()) element += "<path d=\"" + closed + "\" fill-rule=\"evenodd\"/>";
  if (!open.empty()) element += "<path d=\"" + open + "\" fill=\"none\"/>";
  return element;
}

std::string svg_element(const model::ShapeGeometry& geometry, double w, double h, double pad, bool outline_drawn,
                        SvgNumbers& n) {
  namespace g = model::shape_geometry;
  if (std::holds_alternative<g::Rectangle>(geometry)) {
    return "<rect x=\"" + n(pad) + "\" y=\"" + n(pad) + "\" width=\"" + n(w) + "\" height=\"" + n(h) + "\"/>";
  }
  if (std::holds_alternative<g::Ellipse>(geometry)) {
    return "<ellipse cx=\"" + n(w / 2 + pad) + "\" cy=\"" + n(h / 2 + pad) + "\" rx=\"" + n(w / 2) + "\" ry=\"" +
           n(h / 2) + "\"/>";
  }
  if (const auto* rounded = std::get_if<g::RoundedRectangle>(&geometry)) {
    const double side = shorter_side(w, h);
    const double r = clamp_corner_radius(side * rounded->radius, w, h);
    return "<rect x=\"" + n(pad) + "\" y=\"" + n(pad) + "\" width=\"" + n(w) + "\" height=\"" + n(h) + "\" rx=\"" +
           n(r) + "\" ry=\"" + n(r) + "\"/>";
  }
  if (const auto* polygon = std::get_if<g::Polygon>(&geometry)) {
    if (polygon->points.size() < 3) return {};
    std::string points;
    for (const model::Point& p : polygon->points) {
      if (!points.empty()) points += " ";
      points += n(p.x * w + pad) + "," + n(p.y * h + pad);
    }
    return "<polygon points=\"" + points + "\"/>";
  }
  if (const auto* path = std::get_if<g::Custom>(&geometry)) return path_element(*path, w, h, pad, outline_drawn, n);
  return {};
}

}  // namespace

std::vector<std::string> svg_point_list(std::span<const model::Point> points, double width, double height,
                                        double pad) {
  std::vector<std::string> texts;
  texts.reserve(points.size());
  for (const model::Point& p : points) texts.push_back(num(p.x * width + pad) + "," + num(p.y * height + pad));
  return texts;
}

// The engine rasterises a blur again at every placement, shared picture or not, at about
// 1.6 µs a square point: a shadowed shape copied 1,000 times took over a minute. Past this
// much blurred area in one generation (about 50 shadows of a 200 × 100 pt shape, or four
// of a whole slide; a deck is generated in pieces of slides) the shadows are drawn sharp.
constexpr double kMaxBlurredShadowArea = 2'000'000.0;

void write_shape_svg(std::string& out, TypstGenContext& context, const model::ShapeGeometry& geometry, double width,
                     double height, const std::optional<model::LineStyle>& line, const model::Shadow& shadow,
                     double fill_alpha, double line_alpha, double dx, double dy) {
  const bool outline_drawn = outline_is_visible(line) && line_alpha > 0;
  const bool fill_drawn = fill_alpha > 0;
  if (!outline_drawn && !fill_drawn) return;

  const double reach = !outline_drawn ? 0.0 : line->join == 2 ? line->width * 4.0 : line->width * 0.5;
  double sigma = std::max(shadow.blur_radius * 0.3333333333333333, 0.0);
  if (sigma > 0) {
    const double blurred = (width + 2 * (2.6 * sigma + reach)) * (height + 2 * (2.6 * sigma + reach));
    if (!(context.blurred_shadow_area + blurred <= kMaxBlurredShadowArea)) sigma = 0.0;
    else context.blurred_shadow_area += blurred;
  }
  const double pad = 2.6 * sigma + reach;
  const double picture_width = width + 2 * pad;
  const double picture_height = height + 2 * pad;
  if (!std::isfinite(picture_width) || !std::isfinite(picture_height) || !(picture_width > 0) ||
      !(picture_height > 0)) {
    return;
  }

  SvgNumbers n;
  const std::string element = svg_element(geometry, width, height, pad, outline_drawn, n);
  if (element.empty()) return;
  const std::string big_w = n(picture_width);
  const std::string big_h = n(picture_height);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + big_w + "\" height=\"" + big_h +
                    "\" viewBox=\"0 0 " + big_w + " " + big_h + "\">";
  if (sigma > 0) {
    svg += "<defs><filter id=\"blur\" filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + big_w +
           "\" height=\"" + big_h + "\" color-interpolation-filters=\"sRGB\"><feGaussianBlur stdDeviation=\"" +
           n(sigma) + "\"/></filter></defs><g filter=\"url(#blur)\"";
  } else {
    svg += "<g";
  }
  svg += " opacity=\"" + n(clamp_opacity(shadow.opacity)) + "\"";
  if (fill_drawn) {
    svg += " fill=\"" + rgb_text(shadow.color) + "\"";
    if (fill_alpha < 1) svg += " fill-opacity=\"" + n(fill_alpha) + "\"";
  } else {
    svg += " fill=\"none\"";
  }
  if (outline_drawn) {
    svg += " stroke=\"" + rgb_text(shadow.color) + "\" stroke-width=\"" + n(std::max(line->width, 0.0)) +
           "\" stroke-linejoin=\"" + join_name(line->join) + "\"";
    if (line_alpha < 1) svg += " stroke-opacity=\"" + n(line_alpha) + "\"";
  } else {
    svg += " stroke=\"none\"";
  }
  svg += ">" + element + "</g></svg>";
  if (!n.finite()) return;

  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size());
  std::optional<std::string> shared = images::shared_picture(context, bytes, "svg");
  const std::string name = shared ? std::move(*shared)
                                  : images::add_shared_picture(context, bytes, "svg",
                                                               std::vector<std::uint8_t>(svg.begin(), svg.end()), "svg");
  out += "#place(top + left, dx: " + pt(dx - pad) + ", dy: " + pt(dy - pad) + ")[#pdf.artifact(image(\"" + name +
         "\", width: " + pt(picture_width) + ", height: " + pt(picture_height) + "))]\n";
}

}  // namespace kestrevane::typst_gen::shapes

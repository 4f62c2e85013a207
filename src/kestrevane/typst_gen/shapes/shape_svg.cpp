#include "kestrevane/typst_gen/shapes/shape_svg.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "base/fmt_number.h"
#include "kestrevane/typst_gen/images/shared_pictures.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/custom_geometry.h"
#include "kestrevane/typst_gen/shapes/shape_fill.h"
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

// The picture stored under the next picture number, or the number of the same picture
// written before, placed with its top-left corner at (dx, dy).
void place_svg(std::string& out, TypstGenContext& context, const std::string& svg, double dx, double dy,
               double width, double height) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size());
  std::optional<std::string> shared = images::shared_picture(context, bytes, "svg");
  const std::string name = shared ? std::move(*shared)
                                  : images::add_shared_picture(context, bytes, "svg",
                                                               std::vector<std::uint8_t>(svg.begin(), svg.end()), "svg");
  out += "#place(top + left, dx: " + pt(dx) + ", dy: " + pt(dy) + ")[#pdf.artifact(image(\"" + name +
         "\", width: " + pt(width) + ", height: " + pt(height) + "))]\n";
}

std::string svg_open(const std::string& w, const std::string& h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
         " " + h + "\">";
}

std::string filter_open(const char* id, const std::string& w, const std::string& h) {
  return std::string("<filter id=\"") + id + "\" filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + w +
         "\" height=\"" + h + "\" color-interpolation-filters=\"sRGB\">";
}

// Shadow inside the outline: the shape's silhouette moved by the offset and blurred,
// and what it leaves uncovered inside the shape painted in the shadow's colour.
std::string inner_shadow_filter(const model::Shadow& shadow, double sigma, double dx, double dy, double alpha,
                                const std::string& w, const std::string& h, SvgNumbers& n) {
  std::string filter = filter_open("inner", w, h);
  filter += "<feOffset in=\"SourceAlpha\" dx=\"" + n(dx) + "\" dy=\"" + n(dy) + "\" result=\"moved\"/>";
  if (sigma > 0) filter += "<feGaussianBlur in=\"moved\" stdDeviation=\"" + n(sigma) + "\" result=\"blurred\"/>";
  filter += std::string("<feComposite in=\"SourceAlpha\" in2=\"") + (sigma > 0 ? "blurred" : "moved") +
            "\" operator=\"out\" result=\"rim\"/><feFlood flood-color=\"" +
            rgb_text(shadow.color) + "\" flood-opacity=\"" + n(clamp_opacity(shadow.opacity) * alpha) +
            "\"/><feComposite in2=\"rim\" operator=\"in\"/></filter>";
  return filter;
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

namespace {

// A straight edge blurred with a deviation of a third of the radius covers Φ(3d / r) at d
// inside it; the entries give, for coverages 0 to 1, the smooth fade over d from 0 to r
// (nothing below half a coverage, which lies outside the outline).
const std::string& soft_edge_table() {
  static const std::string table = [] {
    constexpr int kEntries = 33;
    std::string text;
    for (int k = 0; k < kEntries; ++k) {
      const double coverage = static_cast<double>(k) / (kEntries - 1);
      double low = 0.0, high = 8.0;  // the depth, in deviations, that has this coverage
      for (int step = 0; step < 60; ++step) {
        const double mid = (low + high) / 2;
        (0.5 * std::erfc(-mid / std::numbers::sqrt2) < coverage ? low : high) = mid;
      }
      const double t = coverage <= 0.5 ? 0.0 : std::clamp(low / 3.0, 0.0, 1.0);
      if (k > 0) text += " ";
      text += qv::base::fmt_number(std::round(t * t * (3 - 2 * t) * 10000) / 10000);
    }
    return text;
  }();
  return table;
}

// Takes the area of one more rasterised picture from the generation's budget.
bool spend_blurred_area(TypstGenContext& context, double area) {
  if (!(context.blurred_shadow_area + area <= kMaxBlurredShadowArea)) return false;
  context.blurred_shadow_area += area;
  return true;
}

// The blur of an inner shadow, none once the generation's blurred area is spent.
double inner_shadow_sigma(TypstGenContext& context, const model::Shadow& shadow, double width, double height) {
  const double sigma = std::max(finite_or(shadow.blur_radius, 0.0) * 0.3333333333333333, 0.0);
  return sigma > 0 && spend_blurred_area(context, width * height) ? sigma : 0.0;
}

}  // namespace

void write_inner_shadow_svg(std::string& out, TypstGenContext& context, const model::ShapeGeometry& geometry,
                            double width, double height, const model::Shadow& shadow, double alpha, double dx,
                            double dy) {
  if (!(alpha > 0) || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return;
  SvgNumbers n;
  const std::string element = svg_element(geometry, width, height, 0.0, false, n);
  if (element.empty()) return;
  const double sigma = inner_shadow_sigma(context, shadow, width, height);
  // A margin past the shape keeps the moved and blurred silhouette clear of the border.
  const double pad = 3 * sigma + std::hypot(dx, dy) + 1;
  const std::string padded = svg_element(geometry, width, height, pad, false, n);
  const std::string w = n(width + 2 * pad), h = n(height + 2 * pad);
  std::string svg = svg_open(w, h) + "<defs>" + inner_shadow_filter(shadow, sigma, dx, dy, alpha, w, h, n) +
                    "</defs><g filter=\"url(#inner)\" fill=\"#000\" stroke=\"none\">" + padded + "</g></svg>";
  if (!n.finite()) return;
  place_svg(out, context, svg, -pad, -pad, width + 2 * pad, height + 2 * pad);
}

bool write_soft_edged_shape_svg(std::string& out, TypstGenContext& context, const model::Shape& shape, double width,
                                double height, double inner_dx, double inner_dy) {
  const double radius = shape.soft_edge ? finite_or(*shape.soft_edge, 0.0) : 0.0;
  if (!(radius > 0) || shape_has_pattern(shape) || shape_has_gradient(shape)) return false;
  const bool outline_drawn = outline_is_visible(shape.outline) && shape.outline->dash == model::DashStyle::Solid;
  if (outline_is_visible(shape.outline) && !outline_drawn) return false;
  const double fill_alpha = shape.fill ? clamp_opacity(shape.fill_opacity.value_or(1.0)) : 0.0;
  if (!(fill_alpha > 0) && !outline_drawn) return false;
  const double reach = !outline_drawn ? 0.0 : shape.outline->join == 2 ? shape.outline->width * 4.0
                                                                         : shape.outline->width * 0.5;
  // A margin of the radius keeps the fade clear of the picture's border.
  const double pad = std::max(finite_or(reach, 0.0), 0.0) + radius;
  const double picture_width = width + 2 * pad, picture_height = height + 2 * pad;
  if (!std::isfinite(picture_width) || !std::isfinite(picture_height) || !(width > 0) || !(height > 0)) return false;
  if (!spend_blurred_area(context, picture_width * picture_height)) return false;

  SvgNumbers n;
  const std::string element = svg_element(shape.geometry, width, height, pad, outline_drawn, n);
  if (element.empty()) return false;
  const std::string w = n(picture_width), h = n(picture_height);
  // The silhouette blurred over a third of the radius is half covered on the outline and
  // whole the radius inside it; the table maps that to the fade pictures get.
  std::string svg = svg_open(w, h) + "<defs>" + filter_open("soft", w, h) +
                    "<feComponentTransfer in=\"SourceAlpha\" result=\"solid\"><feFuncA type=\"linear\" "
                    "slope=\"1000\"/></feComponentTransfer><feGaussianBlur in=\"solid\" stdDeviation=\"" +
                    n(radius / 3) + "\" result=\"blurred\"/><feComponentTransfer in=\"blurred\" result=\"fade\">"
                    "<feFuncA type=\"table\" tableValues=\"" + soft_edge_table() + "\"/></feComponentTransfer>"
                    "<feComposite in=\"SourceGraphic\" in2=\"fade\" operator=\"in\"/></filter>";
  const bool inner = shape.inner_shadow && fill_alpha > 0;
  if (inner) {
    // Drawn in the shape's own box, so that the soft group's picture holds it as it is.
    const double sigma = inner_shadow_sigma(context, *shape.inner_shadow, width, height);
    svg += inner_shadow_filter(*shape.inner_shadow, sigma, inner_dx, inner_dy, fill_alpha, w, h, n);
  }
  svg += "</defs><g filter=\"url(#soft)\">";
  if (fill_alpha > 0) {
    svg += "<g fill=\"" + rgb_text(*shape.fill) + "\" stroke=\"none\"";
    if (fill_alpha < 1) svg += " fill-opacity=\"" + n(fill_alpha) + "\"";
    svg += ">" + element + "</g>";
  }
  if (inner) svg += "<g filter=\"url(#inner)\" fill=\"#000\" stroke=\"none\">" + element + "</g>";
  if (outline_drawn) {
    svg += "<g fill=\"none\" stroke=\"" + rgb_text(shape.outline->color) + "\" stroke-width=\"" +
           n(std::max(shape.outline->width, 0.0)) + "\" stroke-linejoin=\"" + join_name(shape.outline->join) + "\"";
    const double line_alpha = clamp_opacity(shape.stroke_opacity.value_or(1.0));
    if (line_alpha < 1) svg += " stroke-opacity=\"" + n(line_alpha) + "\"";
    svg += ">" + element + "</g>";
  }
  svg += "</g></svg>";
  if (!n.finite()) return false;
  place_svg(out, context, svg, -pad, -pad, picture_width, picture_height);
  return true;
}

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
  std::string svg = svg_open(big_w, big_h);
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

  place_svg(out, context, svg, dx - pad, dy - pad, picture_width, picture_height);
}

}  // namespace kestrevane::typst_gen::shapes

#include "kestrevane/typst_gen/shapes/shape_bevel.h"

#include <algorithm>
#include <cmath>

#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/custom_geometry.h"
#include "kestrevane/typst_gen/shapes/shape_fill.h"
#include "kestrevane/typst_gen/shapes/shape_writer.h"

namespace kestrevane::typst_gen::shapes {

namespace {

namespace g = model::shape_geometry;

// A light from the top: the upper edge lightened, the lower one darkened, each over the
// bevel's width and fading towards the flat face. The light's small turn about the view
// is not drawn: a slanted band would miss the edges of a wide shape.
std::string bevel_paint(const model::Bevel& bevel, double height) {
  const double reach = std::clamp(finite_or(bevel.width, 0.0) / height, 0.0, 0.45) * 100.0;
  return "gradient.linear((rgb(255, 255, 255, 45%), 0%), (rgb(255, 255, 255, 0%), " + num(reach) +
         "%), (rgb(0, 0, 0, 0%), " + num(100.0 - reach) + "%), (rgb(0, 0, 0, 35%), 100%), angle: 90deg)";
}

}  // namespace

void write_shape_bevel(std::string& out, const model::Shape& shape, double width, double height) {
  if (!shape.bevel || !shape_has_fill(shape)) return;
  if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)) return;
  const std::string fill = ", fill: " + bevel_paint(*shape.bevel, height) + ", stroke: none";
  const auto& geometry = shape.geometry;
  std::string drawn;
  if (std::holds_alternative<g::Rectangle>(geometry)) {
    drawn = "#rect(width: " + pt(width) + ", height: " + pt(height) + fill + ")";
  } else if (std::holds_alternative<g::Ellipse>(geometry)) {
    drawn = "#ellipse(width: " + pt(width) + ", height: " + pt(height) + fill + ")";
  } else if (const auto* rounded = std::get_if<g::RoundedRectangle>(&geometry)) {
    drawn = "#rect(width: " + pt(width) + ", height: " + pt(height) + fill +
            ", radius: " + pt(shorter_side(width, height) * finite_or(rounded->radius, 0.0)) + ")";
  } else if (const auto* polygon = std::get_if<g::Polygon>(&geometry)) {
    if (polygon->points.empty()) return;
    drawn = "#polygon(";
    write_point_list(drawn, width, height, polygon->points);
    drawn += fill + ")";
  } else if (const auto* path = std::get_if<g::Custom>(&geometry)) {
    if (path->sub_paths.empty()) return;
    drawn = "#curve(fill-rule: \"even-odd\"" + fill;
    for (const model::SubPath& sub_path : path->sub_paths) write_curve_polyline(drawn, width, height, sub_path);
    drawn += ")";
  } else {
    return;
  }
  out += "#place(top + left)[" + drawn + "]\n";
}

}  // namespace kestrevane::typst_gen::shapes

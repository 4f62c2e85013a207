/*
 * Scales outlines held as fractions of a box up to points, either straight into Typst text or into
 * point lists, and thins out geometry that has too many points. Both writers append to the
 * caller's string. Curve elements each start with a comma, so they must follow an argument already
 * written, while the point list has commas only between its points.
 */
#include "kestrevane/typst_gen/shapes/custom_geometry.h"

#include "kestrevane/typst_gen/number_text.h"

namespace kestrevane::typst_gen::shapes {

void write_point_list(std::string& out, double width, double height, std::span<const model::Point> points) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ", ";
    out += "(" + pt(points[i].x * width) + ", " + pt(points[i].y * height) + ")";
  }
}

void write_curve_polyline(std::string& out, double width, double height, const model::SubPath& sub_path) {
  for (std::size_t i = 0; i < sub_path.points.size(); ++i) {
    const model::Point& p = sub_path.points[i];
    out += i == 0 ? ", curve.move((" : ", curve.line((";
    out += pt(p.x * width) + ", " + pt(p.y * height) + "))";
  }
  if (sub_path_closed(sub_path)) out += ", curve.close()";
}

std::vector<model::Point> scale_points(std::span<const model::Point> points, double width, double height) {
  std::vector<model::Point> scaled;
  scaled.reserve(points.size());
  for (const model::Point& p : points) scaled.push_back({p.x * width, p.y * height});
  return scaled;
}

std::vector<std::vector<model::Point>> closed_subpaths_scaled(const model::shape_geometry::Custom& path, double width,
                                                              double height) {
  std::vector<std::vector<model::Point>> outlines;
  for (const model::SubPath& sub_path : path.sub_paths) {
    if (sub_path_closed(sub_path)) outlines.push_back(scale_points(sub_path.points, width, height));
  }
  return outlines;
}

std::optional<model::ShapeGeometry> bounded_geometry(const model::ShapeGeometry& geometry) {
  namespace g = model::shape_geometry;
  if (const auto* path = std::get_if<g::Custom>(&geometry)) {
    std::size_t total = 0;
    for (const model::SubPath& sub_path : path->sub_paths) total += sub_path.points.size();
    if (total <= kMaxGeometryPoints) return std::nullopt;
    g::Custom kept;
    std::size_t used = 0;
    for (const model::SubPath& sub_path : path->sub_paths) {
      // `used` never passes the bound, so the subtraction cannot wrap. A sub-path that does not
      // fit is skipped whole and later ones are still tried: with 60,000, 50,000 and 30,000
      // points, the first and third are kept.
      if (sub_path.points.size() > kMaxGeometryPoints - used) continue;
      used += sub_path.points.size();
      kept.sub_paths.push_back(sub_path);
    }
    return kept;
  }
  if (const auto* polygon = std::get_if<g::Polygon>(&geometry)) {
    if (polygon->points.size() <= kMaxGeometryPoints) return std::nullopt;
    // A polygon over the bound is emptied, not cut short, as closing a shorter list would draw a
    // different shape.
    return g::Polygon{};
  }
  if (const auto* polyline = std::get_if<g::Polyline>(&geometry)) {
    if (polyline->points.size() <= kMaxGeometryPoints) return std::nullopt;
    return g::Polyline{polyline->flags, {}};
  }
  return std::nullopt;
}

}  // namespace kestrevane::typst_gen::shapes

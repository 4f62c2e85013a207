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

}  // namespace kestrevane::typst_gen::shapes

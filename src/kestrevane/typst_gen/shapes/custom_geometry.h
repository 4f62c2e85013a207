// Polygon and path outlines, stored as fractions of the shape's box, scaled and written
// as Typst polygon points or curve elements.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/model/shape.h"

namespace kestrevane::typst_gen::shapes {

// "(x pt, y pt), …" with each point scaled by the box.
void write_point_list(std::string& out, double width, double height, std::span<const model::Point> points);

// ", curve.move(…)", ", curve.line(…)" per point and ", curve.close()" when closed.
void write_curve_polyline(std::string& out, double width, double height, const model::SubPath& sub_path);

std::vector<model::Point> scale_points(std::span<const model::Point> points, double width, double height);

// The closed sub-paths, each scaled to the box; open ones are left out.
std::vector<std::vector<model::Point>> closed_subpaths_scaled(const model::shape_geometry::Custom& path, double width,
                                                              double height);

// The most points one geometry draws; readers hold to it, and the writer keeps to it
// for any model it is handed.
inline constexpr std::size_t kMaxGeometryPoints = 100'000;

// The geometry cut to the bound: a sub-path or point list that would pass it adds nothing.
// None when the geometry is within the bound.
std::optional<model::ShapeGeometry> bounded_geometry(const model::ShapeGeometry& geometry);

inline bool sub_path_closed(const model::SubPath& sub_path) { return sub_path.mode != 0; }

}  // namespace kestrevane::typst_gen::shapes

// a:custGeom read into flattened sub-paths: guides evaluated, curves and arcs cut into
// straight segments with fixed counts, so writers only draw polygons.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/parser/drawingml/geometry_guides.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::drawingml {

// One geometry never holds more points than this; a command that would pass it adds
// nothing, so a few bytes of arcTo cannot ask for millions.
inline constexpr std::size_t kMaxGeometryPoints = 100'000;
inline constexpr std::size_t kMaxArcSegments = 512;

struct GeometryGuides {
  std::map<std::string, double, std::less<>> values;
  double width = 0.0;
  double height = 0.0;
  GuideContext context() const { return GuideContext{&values, width, height}; }
};

// left, top, right, bottom as fractions of the box.
using TextRect = std::array<double, 4>;

struct CustomGeometry {
  std::optional<TextRect> text_rect;
  std::vector<model::SubPath> sub_paths;  // mode 1 closed, 0 open
  bool operator==(const CustomGeometry&) const = default;
};

// The sub-paths being built; points are in the current path's own units until finished.
struct PathBuilder {
  std::vector<model::SubPath> finished;
  std::vector<model::Point> current;
  double path_width = 0.0;
  double path_height = 0.0;
  bool closed = false;
  std::size_t point_count = 0;  // in finished and current together
  // The painting of the path being read, given to each of its sub-paths.
  model::PathFill fill = model::PathFill::Normal;
  bool stroked = true;

  bool has_room(std::size_t more) const { return point_count + more <= kMaxGeometryPoints; }
  void append(model::Point p) {
    current.push_back(p);
    ++point_count;
  }
};

// Called right after the custGeom start event; consumes events through its end tag.
CustomGeometry read_custom_geometry(xml::Reader& reader, double box_width, double box_height);

// "moveTo" 0, "lnTo" 1, "cubicBezTo" 2, "quadBezTo" 3, anything else 255.
std::uint8_t path_command_code(std::string_view local_name);
void finish_sub_path(PathBuilder& builder);
// A path element's own "fill" and "stroke"; none gives the defaults (the shape's fill, stroked).
void set_path_paint(PathBuilder& builder, const xml::Event* tag);
void close_sub_path(PathBuilder& builder);
std::optional<TextRect> read_text_rect(const xml::Event& tag, const GeometryGuides& guides, double box_width,
                                       double box_height);
void read_arc_to(const xml::Event& tag, const GeometryGuides& guides, PathBuilder& builder);
// Appends up to 512 points, 16 per quarter turn; nothing when the list is empty or the
// geometry is full.
void arc_to_points(PathBuilder& builder, double wr, double hr, double start_angle, double swing_angle);
// Appends 16 points, the last equal to p3.
void cubic_to_points(PathBuilder& builder, model::Point p0, model::Point c1, model::Point c2, model::Point p3);
void define_guide(GeometryGuides& guides, std::string_view name, double value);
// One gd element: its formula evaluated and stored when it gives a finite value.
void read_guide(const xml::Event& tag, GeometryGuides& guides);

}  // namespace kestrevane::parser::drawingml

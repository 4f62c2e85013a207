#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/heap_optional.h"

namespace kestrevane::model {

enum class DashStyle : std::uint8_t {
  Solid = 0,
  Dash = 1,
  Dot = 2,
  DashDot = 3,
  DashDotDot = 4,
  Double = 5,
  SolidAlt = 6,
  ShortDot = 7,
  ShortDash = 8,
  LongDash = 9,
  ShortDashDot = 10,
  LongDashDot = 11,
  ShortDashDotDot = 12,
  LongDashDotDot = 13,
};

// Outline of shapes and pictures; border side of paragraphs, cells and pages.
struct LineStyle {
  double width = 0.0;
  Rgb color;
  DashStyle dash = DashStyle::Solid;
  std::uint8_t join = 0;  // 0 round, 1 bevel, 2 miter
  std::uint8_t cap = 0;   // 0 flat, 1 round, 2 square
  bool operator==(const LineStyle&) const = default;
};

struct GradientStop {
  double position = 0.0;  // 0 to 1
  Rgb color;
  std::optional<double> alpha;  // 0 to 1; none is opaque
  bool operator==(const GradientStop&) const = default;
};

// A gradient that spreads outward from a focus rectangle instead of along a line. The
// focus is given by its distances from the box's left, top, right and bottom edges, as
// fractions of the box (the centre point is 0.5 from every edge).
struct GradientPath {
  std::uint8_t kind = 0;  // 0 circle, 1 rect, 2 the shape's own outline
  double left = 0.5;
  double top = 0.5;
  double right = 0.5;
  double bottom = 0.5;
  bool operator==(const GradientPath&) const = default;
};

// How a sub-path paints its interior: as the shape's fill, not at all, or that fill made
// darker or lighter (the shaded faces of preset outlines such as a cube).
enum class PathFill : std::uint8_t { Normal = 0, None = 1, Darken = 2, DarkenLess = 3, Lighten = 4, LightenLess = 5 };

// Coordinates are fractions of the owner's width and height.
struct SubPath {
  std::vector<Point> points;
  std::uint64_t mode = 0;  // non-zero: closed back to its first point
  PathFill fill = PathFill::Normal;
  bool stroked = true;
  bool operator==(const SubPath&) const = default;
};

// A shadow cast outside the shape, or inside its outline; lengths in pt, direction in
// degrees.
struct Shadow {
  double blur_radius = 0.0;
  double distance = 0.0;
  double direction = 0.0;
  double opacity = 1.0;
  Rgb color;
  bool operator==(const Shadow&) const = default;
};

struct PatternFill {
  std::uint8_t preset = 0;
  Rgb foreground;
  Rgb background;
  bool operator==(const PatternFill&) const = default;
};

namespace shape_geometry {

struct Rectangle {
  bool operator==(const Rectangle&) const = default;
};
struct Ellipse {
  bool operator==(const Ellipse&) const = default;
};
// Ends in pt within the shape's box; flags[0] the start arrow, flags[1] the end arrow.
struct Line {
  std::array<std::uint8_t, 2> flags{};
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
  bool operator==(const Line&) const = default;
};
// An open polyline; ends in pt within the shape's box. flags[0] is the start
// (head-end) arrow, flags[1] the end (tail-end) arrow.
struct Polyline {
  std::array<std::uint8_t, 2> flags{};
  std::vector<Point> points;
  bool operator==(const Polyline&) const = default;
};
// Radius as a fraction of the shorter side.
struct RoundedRectangle {
  double radius = 0.0;
  bool operator==(const RoundedRectangle&) const = default;
};
// A closed polygon; points as fractions of the box.
struct Polygon {
  std::vector<Point> points;
  bool operator==(const Polygon&) const = default;
};
// Filled with the even-odd rule.
struct Custom {
  std::vector<SubPath> sub_paths;
  bool operator==(const Custom&) const = default;
};

}  // namespace shape_geometry

// Alternatives in discriminant order.
using ShapeGeometry =
    std::variant<shape_geometry::Rectangle, shape_geometry::Ellipse, shape_geometry::Line,
                 shape_geometry::Polyline, shape_geometry::RoundedRectangle,
                 shape_geometry::Polygon, shape_geometry::Custom>;

// A top bevel seen from the front: its width and height in pt, and the turn of the light
// that falls from the top, in degrees.
struct Bevel {
  double width = 0.0;
  double height = 0.0;
  double rotation = 0.0;
  bool operator==(const Bevel&) const = default;
};

struct Shape {
  std::optional<double> rotation;  // clockwise degrees
  std::optional<double> fill_opacity;
  std::optional<double> stroke_opacity;
  // The effects most shapes never set are kept on the heap, so that a block, which is as
  // large as its largest kind, stays small for the millions of cells of a sheet.
  HeapOptional<Shadow> shadow;
  HeapOptional<Shadow> inner_shadow;
  HeapOptional<double> soft_edge;  // pt over which the edge fades to nothing
  HeapOptional<std::array<double, 3>> glow;
  HeapOptional<Bevel> bevel;
  ShapeGeometry geometry;
  HeapOptional<std::vector<GradientStop>> gradient;
  double gradient_angle = 0.0;
  std::optional<LineStyle> outline;  // none: no outline
  std::optional<Rgb> fill;
  std::optional<PatternFill> pattern;
  HeapOptional<GradientPath> gradient_path;  // none: the gradient runs along gradient_angle
  bool operator==(const Shape&) const = default;
};

}  // namespace kestrevane::model

/*
 * Carries child elements from a group's own coordinate space onto the slide, editing them in
 * place. Usually the box and any point-based geometry are scaled first, then mirrored, then turned
 * about the group's centre. The order matters, because mirroring uses the scaled sizes and the
 * turn starts from the mirrored position. A turned line under unequal scaling, in a group without
 * flips, is mapped end by end instead. Elements whose box is not finite are removed last.
 */
#include "kestrevane/parser/pptx/pptx_deck_groups.h"

#include <cmath>
#include <numbers>

namespace kestrevane::parser::pptx {

namespace {

constexpr double kRad = std::numbers::pi / 180.0;

// Points into the element, so a write through it changes the element's turn. The optional behind
// it may be empty, and kinds other than images, text boxes and shapes give null.
std::optional<double>* rotation_of(model::FixedElement& element) {
  if (auto* image = std::get_if<model::Image>(&element.kind)) return &image->rotation;
  if (auto* box = std::get_if<model::TextBoxShape>(&element.kind)) return &box->rotation;
  if (auto* shape = std::get_if<model::Shape>(&element.kind)) return &shape->rotation;
  return nullptr;
}

// With y growing downwards a positive angle turns clockwise: 90 degrees about the origin takes (1,
// 0) to (0, 1), which lies below it.
model::Point rotate_about(model::Point p, model::Point centre, double degrees) {
  const double c = std::cos(degrees * kRad), s = std::sin(degrees * kRad);
  const double dx = p.x - centre.x, dy = p.y - centre.y;
  return {dx * c - dy * s + centre.x, dx * s + dy * c + centre.y};
}

model::Point group_centre(const GroupTransform& g) { return {g.off_x + g.ext_cx / 2.0, g.off_y + g.ext_cy / 2.0}; }

bool finite_box(const model::FixedElement& e) {
  return std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.width) && std::isfinite(e.height);
}

// A child's box mirrored inside the group's box, with its own turn and flips mirrored.
void mirror(const GroupTransform& g, model::FixedElement& e) {
  std::optional<double>* rotation = rotation_of(e);
  if (g.flip_h) {
    // Swaps the gaps to the two edges: in a group at 100 and 200 wide, a box at 120 and 30 wide
    // moves to 250, so 20 from the left becomes 20 from the right.
    e.x = 2.0 * g.off_x + g.ext_cx - e.x - e.width;
    if (auto* image = std::get_if<model::Image>(&e.kind)) image->flip_horizontal ^= 1;
  }
  if (g.flip_v) {
    e.y = 2.0 * g.off_y + g.ext_cy - e.y - e.height;
    if (auto* image = std::get_if<model::Image>(&e.kind)) image->flip_vertical ^= 1;
  }
  // One mirror turns a clockwise rotation into an anticlockwise one; two cancel.
  if (rotation && rotation->has_value() && g.flip_h != g.flip_v) **rotation = -**rotation;
  // Needs the box and the geometry already scaled, since lines and polylines are mirrored in
  // points of that box.
  if (auto* shape = std::get_if<model::Shape>(&e.kind)) mirror_geometry(shape->geometry, e.width, e.height, g.flip_h, g.flip_v);
}

}  // namespace

void mirror_geometry(model::ShapeGeometry& geometry, double width, double height, bool flip_h, bool flip_v) {
  namespace g = model::shape_geometry;
  if (!flip_h && !flip_v) return;
  // Lines and polylines are in points of the box, polygons and paths in fractions of it.
  const auto in_points = [&](model::Point& p) {
    if (flip_h) p.x = width - p.x;
    if (flip_v) p.y = height - p.y;
  };
  const auto in_fractions = [&](model::Point& p) {
    if (flip_h) p.x = 1.0 - p.x;
    if (flip_v) p.y = 1.0 - p.y;
  };
  if (auto* line = std::get_if<g::Line>(&geometry)) {
    model::Point a{line->x1, line->y1}, b{line->x2, line->y2};
    in_points(a);
    in_points(b);
    line->x1 = a.x, line->y1 = a.y, line->x2 = b.x, line->y2 = b.y;
  } else if (auto* poly = std::get_if<g::Polyline>(&geometry)) {
    for (auto& p : poly->points) in_points(p);
  } else if (auto* polygon = std::get_if<g::Polygon>(&geometry)) {
    for (auto& p : polygon->points) in_fractions(p);
  } else if (auto* path = std::get_if<g::Custom>(&geometry)) {
    for (auto& sub_path : path->sub_paths)
      for (auto& p : sub_path.points) in_fractions(p);
  }
}

model::Point map_group_point(const GroupTransform& g, const model::FixedElement& e, model::Point p, double theta) {
  const double c = std::cos(theta), s = std::sin(theta);
  // The point first turns about the centre of the element's box, still in child space; scale and
  // offset follow, then the group's own turn. Flips are not applied, so a caller with a flipped
  // group needs another route.
  const double X = (p.x - e.width / 2.0) * c - (p.y - e.height / 2.0) * s + e.x + e.width / 2.0;
  const double Y = (p.x - e.width / 2.0) * s + (p.y - e.height / 2.0) * c + e.y + e.height / 2.0;
  model::Point out{(X - g.child_off_x) * g.scale_x() + g.off_x, (Y - g.child_off_y) * g.scale_y() + g.off_y};
  if (g.rotation != 0.0) out = rotate_about(out, group_centre(g), g.rotation);
  return out;
}

void map_group_elements(const GroupTransform& g, std::vector<model::FixedElement>& elements, std::size_t first) {
  const double sx = g.scale_x(), sy = g.scale_y();
  // An outline has one width for both directions, so it takes the average: scales of 2 and 4 widen
  // it by 3.
  const double mean = (sx + sy) / 2.0;
  for (std::size_t i = first; i < elements.size(); ++i) {
    model::FixedElement& e = elements[i];
    auto* shape = std::get_if<model::Shape>(&e.kind);
    auto* line = shape ? std::get_if<model::shape_geometry::Line>(&shape->geometry) : nullptr;
    // A turned line under unequal scaling is no longer a turned box: map its ends.
    if (line && std::abs(sx - sy) > 1e-9 && shape->rotation &&
        std::abs(std::fmod(std::fmod(*shape->rotation, 360.0) + 360.0, 360.0)) > 1e-9 && !g.flip_h && !g.flip_v) {
      const double theta = *shape->rotation * kRad;
      const model::Point a = map_group_point(g, e, {line->x1, line->y1}, theta);
      const model::Point b = map_group_point(g, e, {line->x2, line->y2}, theta);
      e.x = std::min(a.x, b.x);
      e.y = std::min(a.y, b.y);
      e.width = std::abs(a.x - b.x);
      e.height = std::abs(a.y - b.y);
      *line = model::shape_geometry::Line{line->flags, a.x - e.x, a.y - e.y, b.x - e.x, b.y - e.y};
      // The mapped ends already hold the line's turn and the group's, so a rotation left here
      // would turn the line again. The general steps below are skipped for the same reason.
      shape->rotation.reset();
      continue;
    }
    // With a child offset of 10, a scale of 2 and a group offset of 100, an x of 30 lands at 140.
    e.x = (e.x - g.child_off_x) * sx + g.off_x;
    e.y = (e.y - g.child_off_y) * sy + g.off_y;
    e.width *= sx;
    e.height *= sy;
    if (auto* image = std::get_if<model::Image>(&e.kind)) {
      if (image->width) *image->width *= sx;
      if (image->height) *image->height *= sy;
      if (image->outline) image->outline->width *= mean;
      // The group's scale reaches its pictures' tiles as it reaches their frames.
      if (image->tile) {
        image->tile->width *= sx, image->tile->offset_x *= sx;
        image->tile->height *= sy, image->tile->offset_y *= sy;
      }
    } else if (line) {
      line->x1 *= sx, line->x2 *= sx, line->y1 *= sy, line->y2 *= sy;
    } else if (auto* poly = shape ? std::get_if<model::shape_geometry::Polyline>(&shape->geometry) : nullptr) {
      for (auto& p : poly->points) p.x *= sx, p.y *= sy;
    }
    if (g.flip_h || g.flip_v) mirror(g, e);
    if (g.rotation != 0.0) {
      // The box itself stays unrotated: only its centre moves round the group's centre, and the
      // angle is added to the element's own rotation.
      const model::Point centre =
          rotate_about({e.x + e.width / 2.0, e.y + e.height / 2.0}, group_centre(g), g.rotation);
      e.x = centre.x - e.width / 2.0;
      e.y = centre.y - e.height / 2.0;
      if (std::optional<double>* rotation = rotation_of(e)) *rotation = rotation->value_or(0.0) + g.rotation;
    }
  }
  // Nothing not finite reaches the page.
  std::size_t kept = first;
  // Closes the gaps in place and keeps the order of the elements; those before `first` are neither
  // checked nor moved.
  for (std::size_t i = first; i < elements.size(); ++i)
    if (finite_box(elements[i])) {
      if (kept != i) elements[kept] = std::move(elements[i]);
      ++kept;
    }
  elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(kept), elements.end());
}

}  // namespace kestrevane::parser::pptx

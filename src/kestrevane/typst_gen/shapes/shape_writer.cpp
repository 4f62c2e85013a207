/*
 * Turns one shape into Typst markup, painted back to front: outer shadow, fill, inner shadow,
 * outline, then bevel. write_shape is the entry; it settles the size and geometry, then opens a
 * rotation wrapper that it closes last. Lines and polylines skip the wrapper and the shadows and
 * have their points turned instead. All parts are appended to one string in painting order, so
 * moving a call changes what covers what. Shadows are written inside the wrapper, which is why
 * their directions have the shape's rotation taken off first.
 */
#include "kestrevane/typst_gen/shapes/shape_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/custom_geometry.h"
#include "kestrevane/typst_gen/shapes/shadow_outline.h"
#include "kestrevane/typst_gen/shapes/shape_bevel.h"
#include "kestrevane/typst_gen/shapes/shape_fill.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"
#include "kestrevane/typst_gen/shapes/shape_svg.h"

namespace kestrevane::typst_gen::shapes {

namespace {

namespace g = model::shape_geometry;

constexpr double kDegree = std::numbers::pi / 180.0;

bool is_line_kind(const model::ShapeGeometry& geometry) {
  return std::holds_alternative<g::Line>(geometry) || std::holds_alternative<g::Polyline>(geometry);
}

// The part of the outline that lies outside the shape's edge, since a stroke is centred on it: a
// width of 3 gives 1.5. An undrawn outline, or a width that is negative or not finite, gives 0.
double half_line_width(const std::optional<model::LineStyle>& line) {
  return line_is_drawn(line) ? std::max(finite_or(line->width, 0.0) / 2, 0.0) : 0.0;
}

struct Bounds {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// The ring must not be empty, as its first point seeds the box; with_holes puts a default box in
// for empty rings.
Bounds bounds_of(const std::vector<model::Point>& ring) {
  Bounds b{ring.front().x, ring.front().y, ring.front().x, ring.front().y};
  for (const model::Point& p : ring) {
    b.min_x = std::min(b.min_x, p.x);
    b.min_y = std::min(b.min_y, p.y);
    b.max_x = std::max(b.max_x, p.x);
    b.max_y = std::max(b.max_y, p.y);
  }
  return b;
}

// Even-odd ray test towards +x.
bool point_in_ring(const std::vector<model::Point>& ring, model::Point t) {
  bool inside = false;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    const model::Point& a = ring[k];
    // The remainder joins the last point back to the first, so rings need not repeat their start.
    const model::Point& b = ring[(k + 1) % ring.size()];
    // The edge's ends must lie on different sides of the ray's height, which also keeps b.y - a.y
    // from being zero, and a corner at that height is not counted twice. For the square from (0,
    // 0) to (10, 10) and t = (5, 5), only the edge at x = 10 lies beyond t, so one flip leaves it
    // inside.
    if ((a.y > t.y) != (b.y > t.y) && a.x + (t.y - a.y) * (b.x - a.x) / (b.y - a.y) > t.x) inside = !inside;
  }
  return inside;
}

// Edge tests the hole search may spend on one shape. Each ring is tested against every
// other, so many overlapping rings would cost the square of the points; past this budget
// the rings not yet tested count as outer rings.
constexpr std::size_t kHoleTestBudget = 20'000'000;

// Each outline is a hole when its first point lies inside an odd number of the others.
std::vector<ShadowOutline> with_holes(std::vector<std::vector<model::Point>> rings) {
  // One count runs over all rings of the shape and is not reset for the next ring. Once it passes
  // the budget, a parity found so far may be half counted and is dropped below.
  std::size_t spent = 0;
  std::vector<Bounds> bounds;
  bounds.reserve(rings.size());
  for (const auto& ring : rings) bounds.push_back(ring.empty() ? Bounds{} : bounds_of(ring));
  std::vector<ShadowOutline> outlines;
  outlines.reserve(rings.size());
  for (std::size_t i = 0; i < rings.size(); ++i) {
    bool hole = false;
    if (!rings[i].empty()) {
      // One point stands for the whole ring, so a ring that only partly overlaps another is judged
      // by where it starts.
      const model::Point t = rings[i].front();
      for (std::size_t j = 0; j < rings.size(); ++j) {
        // A ring whose box the ray misses cannot be crossed; this keeps paths of many
        // small rings quick.
        if (j == i || rings[j].empty() || t.y < bounds[j].min_y || t.y > bounds[j].max_y || t.x > bounds[j].max_x) {
          continue;
        }
        spent += rings[j].size();
        if (spent > kHoleTestBudget) break;
        if (point_in_ring(rings[j], t)) hole = !hole;
      }
    }
    outlines.push_back({{}, hole && spent <= kHoleTestBudget});
  }
  // The points are moved out only after the last test, because each ring is still read while the
  // others are being judged.
  for (std::size_t i = 0; i < rings.size(); ++i) outlines[i].points = std::move(rings[i]);
  return outlines;
}

// `turn`: the rotation the shadow is written under, taken off its direction.
void write_shadow(std::string& out, const model::Shape& shape, double width, double height,
                  TypstGenContext& context, double turn) {
  // The shape must have a shadow; write_shape checks that before calling.
  const model::Shadow& shadow = *shape.shadow;
  // The wrapper will add the turn again: a shadow at 45 degrees on a shape turned by 30 is written
  // at 15 and lands at 45 on the page.
  const double theta = (finite_or(shadow.direction, 0.0) - turn) * kDegree;
  const double distance = finite_or(shadow.distance, 0.0);
  const double dx = distance * std::cos(theta);
  const double dy = distance * std::sin(theta);
  const double blur = finite_or(shadow.blur_radius, 0.0);
  // Stays 0 for a shape without fill, which leaves the outline alone to cast the shadow. A pattern
  // counts as opaque whatever the fill opacity says.
  double fill_alpha = 0.0;
  if (shape_has_pattern(shape)) {
    fill_alpha = 1.0;
  } else if (shape_has_gradient(shape) || shape.fill) {
    fill_alpha = clamp_opacity(shape.fill_opacity.value_or(1.0));
  }
  const double line_alpha = clamp_opacity(shape.stroke_opacity.value_or(1.0));
  const bool outline_visible = outline_is_visible(shape.outline);

  // Sharp shadow of an unfilled shape: the outline is drawn again in the shadow colour. A custom
  // path goes through the stroke shadow writer, other geometry through write_shape.
  if (blur <= 0 && fill_alpha <= 0) {
    if (!outline_visible || !(line_alpha > 0)) return;
    if (const auto* path = std::get_if<g::Custom>(&shape.geometry)) {
      write_path_stroke_shadow(out, path->sub_paths, width, height, shape.outline, shadow, true, line_alpha, dx, dy);
      return;
    }
    // The copy carries neither shadow nor rotation, so the nested write_shape call draws only the
    // outline, and the turn of the surrounding wrapper is not applied twice.
    model::Shape copy;
    copy.geometry = shape.geometry;
    copy.outline = shape.outline;
    copy.outline->color = shadow.color;
    // The two opacities multiply: an outline at 0.5 under a shadow at 0.4 is drawn at 0.2.
    copy.stroke_opacity = line_alpha * clamp_opacity(shadow.opacity);
    out += "#place(top + left, dx: " + pt(dx) + ", dy: " + pt(dy) + ")[";
    write_shape(out, copy, width, height, context);
    out += "]\n";
    return;
  }

  // Blur or translucency needs a picture. Past this branch the fill is opaque and any visible
  // outline is too, so both can be cast as one flat silhouette without a darker band where they
  // overlap.
  if (blur > 0 || fill_alpha < 1 || (outline_visible && line_alpha < 1)) {
    model::Shadow soft = shadow;
    soft.blur_radius = blur;
    write_shape_svg(out, context, shape.geometry, width, height, shape.outline, soft, fill_alpha, line_alpha, dx, dy);
    return;
  }

  const std::uint8_t alpha = alpha_of(shadow.opacity);
  // The silhouette is the shape grown by this much on every side, to take in the outer half of the
  // outline.
  const double h = half_line_width(shape.outline);
  // Rounds the grown corners by the same amount, unless nothing is drawn around the shape or the
  // join code is 2, which keeps them square.
  const double corner = !line_is_drawn(shape.outline) || shape.outline->join == 2 ? 0.0 : h;

  const auto* polygon = std::get_if<g::Polygon>(&shape.geometry);
  const auto* path = std::get_if<g::Custom>(&shape.geometry);
  if (polygon || path) {
    std::vector<std::vector<model::Point>> rings;
    if (polygon) rings.push_back(scale_points(polygon->points, width, height));
    if (path) rings = closed_subpaths_scaled(*path, width, height);
    // A path may yield no closed ring; then only the stroke shadow written next can show.
    if (!rings.empty()) write_shadow_outline(out, with_holes(std::move(rings)), h, corner > 0, shadow, alpha, dx, dy);
    if (path) write_path_stroke_shadow(out, path->sub_paths, width, height, shape.outline, shadow, false, 1.0, dx, dy);
    return;
  }

  // A 100 by 50 box with an outline of 4 has h = 2, so its shadow is 104 by 54 and starts 2
  // further left and up than the plain offset.
  const double big_w = std::max(width + 2 * h, 0.0);
  const double big_h = std::max(height + 2 * h, 0.0);
  const std::string fill = rgba_text(shadow.color, alpha);
  out += "#place(top + left, dx: " + pt(dx - h) + ", dy: " + pt(dy - h) + ")[";
  if (std::holds_alternative<g::Ellipse>(shape.geometry)) {
    out += "#ellipse(width: " + pt(big_w) + ", height: " + pt(big_h) + ", fill: " + fill + ")";
  } else {
    double radius = std::max(corner, 0.0);
    if (const auto* rounded = std::get_if<g::RoundedRectangle>(&shape.geometry)) {
      // Growing a rounded box grows its radius by the same h: 100 by 50 with a fraction of 0.2 and
      // h = 2 gives 10 + 2 = 12. This replaces the corner chosen from the join.
      radius = std::max(h + shorter_side(width, height) * finite_or(rounded->radius, 0.0), 0.0);
    }
    out += "#rect(width: " + pt(big_w) + ", height: " + pt(big_h) +
           ", radius: " + pt(clamp_corner_radius(radius, big_w, big_h)) + ", fill: " + fill + ")";
  }
  out += "]\n";
}

// Turns points about the box centre (hw, hh), clockwise on the page for positive angles because y
// runs downwards. In a 100 by 20 box turned by 90 degrees, (0, 10) becomes (50, -40). write_shape
// also reads its sine, cosine and half sizes for the wrapper, even while it is inactive and passes
// points through unchanged.
struct Rotation {
  double c = 1, s = 0, hw = 0, hh = 0;
  bool active = false;
  model::Point apply(model::Point p) const {
    if (!active) return p;
    return {c * (p.x - hw) - s * (p.y - hh) + hw, s * (p.x - hw) + c * (p.y - hh) + hh};
  }
};

// Preset outlines paint some of their paths differently: an outline-only path, a
// face without an outline, a face made darker or lighter.
bool has_own_painting(const g::Custom& path) {
  return std::any_of(path.sub_paths.begin(), path.sub_paths.end(), [](const model::SubPath& sub_path) {
    return sub_path.fill != model::PathFill::Normal || !sub_path.stroked;
  });
}

// Moves each channel part of the way to black or white: Darken takes 200 to 120, LightenLess takes
// 100 to 131. Normal and None return the colour as it is.
model::Rgb shaded(const model::Rgb& color, model::PathFill fill) {
  // Towards black or white by this share.
  double share = 0.0;
  double target = 0.0;
  switch (fill) {
    case model::PathFill::Darken: share = 0.4; break;
    case model::PathFill::DarkenLess: share = 0.2; break;
    case model::PathFill::Lighten: share = 0.4, target = 255.0; break;
    case model::PathFill::LightenLess: share = 0.2, target = 255.0; break;
    default: return color;
  }
  const auto mix = [&](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(std::round(c + (target - c) * share), 0.0, 255.0));
  };
  return model::Rgb{mix(color.r), mix(color.g), mix(color.b)};
}

// Shades the solid colour, the gradient stops and the pattern colours alike, so the result holds
// whichever of them the fill writer uses.
model::Shape shaded_fill(const model::Shape& shape, model::PathFill fill) {
  model::Shape copy = shape;
  if (copy.fill) copy.fill = shaded(*copy.fill, fill);
  if (copy.gradient)
    for (auto& stop : *copy.gradient) stop.color = shaded(stop.color, fill);
  if (copy.pattern) {
    copy.pattern->foreground = shaded(copy.pattern->foreground, fill);
    copy.pattern->background = shaded(copy.pattern->background, fill);
  }
  return copy;
}

// Faces first, each run of sub-paths of one painting filled together, then the outline
// of every stroked sub-path over them.
void write_painted_paths(std::string& out, const model::Shape& shape, double width, double height,
                         const g::Custom& path) {
  const auto& subs = path.sub_paths;
  // The box keeps the shape's size for the turn around its centre.
  out += "#box(width: " + pt(width) + ", height: " + pt(height) + ")[";
  if (shape_has_fill(shape)) {
    // Neighbours with the same fill share one curve so that the even-odd rule can cut holes
    // between them; as separate curves the inner one would be painted over the outer. Fills of
    // Normal, Normal, Darken give two curves.
    for (std::size_t i = 0; i < subs.size();) {
      std::size_t end = i + 1;
      while (end < subs.size() && subs[end].fill == subs[i].fill) ++end;
      if (subs[i].fill != model::PathFill::None) {
        out += "#place(top + left)[#curve(fill-rule: \"even-odd\"";
        write_shape_fill(out, shaded_fill(shape, subs[i].fill));
        out += ", stroke: none";
        for (std::size_t k = i; k < end; ++k) write_curve_polyline(out, width, height, subs[k]);
        out += ")]\n";
      }
      i = end;
    }
  }
  // Collected apart first, so that no empty curve is written when no sub-path is stroked.
  std::string strokes;
  if (line_is_drawn(shape.outline))
    for (const model::SubPath& sub_path : subs)
      if (sub_path.stroked) write_curve_polyline(strokes, width, height, sub_path);
  if (!strokes.empty()) {
    out += "#place(top + left)[#curve(fill: none";
    write_shape_stroke(out, shape.outline, shape.stroke_opacity);
    out += strokes + ")]\n";
  }
  out += "]\n";
}

void write_segment(std::string& out, model::Point a, model::Point b) {
  out += "start: (" + pt(a.x) + ", " + pt(a.y) + "), end: (" + pt(b.x) + ", " + pt(b.y) + ")";
}

// Only lines and polylines use the rotation, since other shapes are already inside the turned
// wrapper. Fill and stroke writers bring their own leading comma, so each call must open with an
// argument of its own.
void write_geometry(std::string& out, const model::Shape& shape, double width, double height,
                    const Rotation& rotation) {
  const auto& geometry = shape.geometry;
  if (std::holds_alternative<g::Rectangle>(geometry)) {
    out += "#rect(";
    write_shape_box_args(out, shape, width, height);
    out += ")\n";
  } else if (std::holds_alternative<g::Ellipse>(geometry)) {
    out += "#ellipse(";
    write_shape_box_args(out, shape, width, height);
    out += ")\n";
  } else if (const auto* rounded = std::get_if<g::RoundedRectangle>(&geometry)) {
    out += "#rect(";
    write_shape_box_args(out, shape, width, height);
    // The stored radius is a fraction of the shorter side: 0.25 in a 100 by 40 box gives 10pt.
    out += ", radius: " + pt(shorter_side(width, height) * rounded->radius) + ")\n";
  } else if (const auto* line = std::get_if<g::Line>(&geometry)) {
    // The engine's lines take no "stroke: none"; a line marked as not drawn is left out.
    if (shape.outline && !line_is_drawn(shape.outline)) return;
    const model::Point a = rotation.apply({line->x1, line->y1});
    const model::Point b = rotation.apply({line->x2, line->y2});
    const bool start_arrow = line->flags[0] != 0;
    const bool end_arrow = line->flags[1] != 0;
    if (start_arrow || end_arrow) out += "#place(top + left)[";
    out += "#line(";
    write_segment(out, a, b);
    write_shape_stroke(out, shape.outline, shape.stroke_opacity);
    out += ")\n";
    if (start_arrow || end_arrow) {
      out += "]\n";
      if (end_arrow) write_arrowhead(out, shape.outline, shape.stroke_opacity, a.x, a.y, b.x, b.y);
      // The ends are swapped so that the tip falls on the line's start and points away from the
      // line.
      if (start_arrow) write_arrowhead(out, shape.outline, shape.stroke_opacity, b.x, b.y, a.x, a.y);
    }
  } else if (const auto* polyline = std::get_if<g::Polyline>(&geometry)) {
    if (shape.outline && !line_is_drawn(shape.outline)) return;
    std::vector<model::Point> points;
    points.reserve(polyline->points.size());
    for (const model::Point& p : polyline->points) points.push_back(rotation.apply(p));
    // The arrowheads below read the second and the last but one point, so fewer than two points
    // must leave here.
    if (points.size() < 2) return;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      // Each segment is placed from the box's origin; left in the flow, the lines would push one
      // another down.
      out += "#place(top + left)[#line(";
      write_segment(out, points[i], points[i + 1]);
      write_shape_stroke(out, shape.outline, shape.stroke_opacity);
      out += ")]\n";
    }
    const std::size_t last = points.size() - 1;
    if (polyline->flags[1] != 0) {
      write_arrowhead(out, shape.outline, shape.stroke_opacity, points[last - 1].x, points[last - 1].y,
                      points[last].x, points[last].y);
    }
    if (polyline->flags[0] != 0) {
      write_arrowhead(out, shape.outline, shape.stroke_opacity, points[1].x, points[1].y, points[0].x, points[0].y);
    }
  } else if (const auto* polygon = std::get_if<g::Polygon>(&geometry)) {
    // With no point the next argument would follow "#polygon(" with its comma, which does
    // not parse; there is nothing to draw anyway.
    if (polygon->points.empty()) return;
    out += "#polygon(";
    write_point_list(out, width, height, polygon->points);
    write_shape_fill(out, shape);
    write_shape_stroke(out, shape.outline, shape.stroke_opacity);
    out += ")\n";
  } else if (const auto* path = std::get_if<g::Custom>(&geometry)) {
    // A single curve has one fill and one stroke, so a path whose parts differ has to be split up.
    if (has_own_painting(*path)) {
      write_painted_paths(out, shape, width, height, *path);
      return;
    }
    out += "#curve(fill-rule: \"even-odd\"";
    write_shape_fill(out, shape);
    write_shape_stroke(out, shape.outline, shape.stroke_opacity);
    for (const model::SubPath& sub_path : path->sub_paths) write_curve_polyline(out, width, height, sub_path);
    out += ")\n";
  }
}

// Where the inner shadow's silhouette moves, in the box turned by `turn`.
model::Point inner_shadow_offset(const model::Shape& shape, double turn) {
  if (!shape.inner_shadow) return {};
  // Uses the same correction as the outer shadow: direction 90 and distance 3 in a box turned by
  // 90 give (3, 0), which the wrapper turns to straight down on the page.
  const double theta = (finite_or(shape.inner_shadow->direction, 0.0) - turn) * kDegree;
  const double distance = finite_or(shape.inner_shadow->distance, 0.0);
  return {distance * std::cos(theta), distance * std::sin(theta)};
}

// The fill, the shadow inside the outline over it, then the outline over both.
void write_under_inner_shadow(std::string& out, const model::Shape& shape, double width, double height,
                              TypstGenContext& context, const Rotation& rotation, model::Point offset) {
  // The outline is held back because the inner shadow is painted over the whole inside and would
  // cover the outline's inner half.
  model::Shape fill_only = shape;
  fill_only.outline.reset();
  write_geometry(out, fill_only, width, height, rotation);
  // A translucent fill weakens its inner shadow equally; a pattern counts as opaque here as in
  // write_shadow.
  const double alpha = shape_has_pattern(shape) ? 1.0 : clamp_opacity(shape.fill_opacity.value_or(1.0));
  write_inner_shadow_svg(out, context, shape.geometry, width, height, *shape.inner_shadow, alpha, offset.x, offset.y);
  if (!line_is_drawn(shape.outline)) return;
  model::Shape outline_only = shape;
  outline_only.fill.reset();
  outline_only.gradient.reset();
  outline_only.pattern.reset();
  // Over the fill, not below it in the flow.
  out += "#place(top + left)[";
  write_geometry(out, outline_only, width, height, rotation);
  out += "]\n";
}

}  // namespace

double shorter_side(double width, double height) { return std::isnan(height) ? width : std::min(width, height); }

double clamp_corner_radius(double radius, double width, double height) {
  const double upper = shorter_side(width, height) / 2;
  // Written as negated tests so that NaN also ends at 0. A radius of 30 in a 100 by 40 box is cut
  // to 20.
  if (!(radius > 0) || !(upper > 0)) return 0.0;
  return std::min(radius, upper);
}

void write_shape_box_args(std::string& out, const model::Shape& shape, double width, double height) {
  out += "width: " + pt(width) + ", height: " + pt(height);
  write_shape_fill(out, shape);
  write_shape_stroke(out, shape.outline, shape.stroke_opacity);
}

void write_arrowhead(std::string& out, const std::optional<model::LineStyle>& line,
                     std::optional<double> line_opacity, double from_x, double from_y, double to_x, double to_y) {
  if (!line_is_drawn(line)) return;
  const double ux0 = to_x - from_x;
  const double uy0 = to_y - from_y;
  const double length = std::hypot(ux0, uy0);
  // Without a usable length there is no direction, and the divisions below would fail; coinciding
  // points get no head.
  if (!std::isfinite(length) || length < 0.001) return;
  const double ux = ux0 / length;
  const double uy = uy0 / length;
  // Four times the line width within 3 to 12: a width of 0.5 gives 3, 1 gives 4 and 5 gives 12.
  const double size = std::clamp(4 * finite_or(line->width, 0.0), 3.0, 12.0);
  const double half_base = 0.45 * size;
  // Centre of the head's base, one head length back from the tip. From (0, 0) to (10, 0) at width
  // 1 the base centre is (6, 0) and the base corners are (6, 1.8) and (6, -1.8).
  const double bx = to_x - ux * size;
  const double by = to_y - uy * size;
  out += "#place(top + left)[#polygon((" + pt(to_x) + ", " + pt(to_y) + "), (" + pt(bx - uy * half_base) + ", " +
         pt(by + ux * half_base) + "), (" + pt(bx + uy * half_base) + ", " + pt(by - ux * half_base) +
         "), fill: " + paint_text(line->color, line_opacity) + ")]\n";
}

void write_shape(std::string& out, const model::Shape& shape, double width, double height,
                 TypstGenContext& context) {
  if (!std::isfinite(width) || !std::isfinite(height)) return;
  // A replacement geometry starts the call over; it must itself need no further bounding, or the
  // recursion would not end.
  if (auto bounded = bounded_geometry(shape.geometry)) {
    model::Shape cut = shape;
    cut.geometry = std::move(*bounded);
    write_shape(out, cut, width, height, context);
    return;
  }
  const bool line_kind = is_line_kind(shape.geometry);
  const double r = finite_or(shape.rotation.value_or(0.0), 0.0);
  const double theta = r * kDegree;
  Rotation rotation{std::cos(theta), std::sin(theta), width / 2, height / 2, false};
  // Depends on the rotation being present, not on its value: an angle that is not finite is
  // wrapped with 0 degrees.
  const bool wrapped = shape.rotation && !line_kind;
  if (wrapped) {
    // The markup turns about the top left corner, so this move brings the centre back. For 100 by
    // 20 at 90 degrees the centre (50, 10) swings to (-10, 50), and the move of (60, -40) returns
    // it.
    const double dx = rotation.hw - (rotation.hw * rotation.c - rotation.hh * rotation.s);
    const double dy = rotation.hh - (rotation.hw * rotation.s + rotation.hh * rotation.c);
    out += "#move(dx: " + pt(dx) + ", dy: " + pt(dy) + ")[#rotate(" + num(r) +
           "deg, origin: top + left, reflow: false)[";
  }
  // The silhouette turns with the shape; its offset stays the page's.
  if (shape.shadow && !line_kind) write_shadow(out, shape, width, height, context, wrapped ? r : 0.0);
  rotation.active = shape.rotation && line_kind && std::abs(r) >= 0.001;
  const model::Point inner = inner_shadow_offset(shape, wrapped ? r : 0.0);
  // When the soft-edged picture is written it already holds fill, inner shadow and outline, so
  // nothing more may be drawn here. On false it has written nothing and the normal route takes
  // over.
  if (line_kind || !write_soft_edged_shape_svg(out, context, shape, width, height, inner.x, inner.y)) {
    if (!line_kind && shape.inner_shadow && shape_has_fill(shape)) {
      write_under_inner_shadow(out, shape, width, height, context, rotation, inner);
    } else {
      write_geometry(out, shape, width, height, rotation);
    }
  }
  // Comes last but before the wrapper closes, so the bevel lies on top and turns with the shape.
  write_shape_bevel(out, shape, width, height);
  if (wrapped) out += "]]\n";
}

}  // namespace kestrevane::typst_gen::shapes

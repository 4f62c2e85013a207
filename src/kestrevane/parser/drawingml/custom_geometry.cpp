/*
 * Turns the events inside a custom geometry element into lists of points, scaled so that 1.0 is
 * the full width or height of the path, plus an optional text rectangle. Guide formulas fill a
 * name-to-value map as they arrive, and later formulas, points, arcs and the rectangle look their
 * operands up in it, so document order matters. Drawing commands append to the one open sub-path
 * in PathBuilder. finish_sub_path scales those points and moves them to the finished list, so it
 * has to run before the path's size or paint changes.
 */
#include "kestrevane/parser/drawingml/custom_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrevane/parser/ascii_tokens.h"
#include "kestrevane/parser/drawingml/attributes.h"

namespace kestrevane::parser::drawingml {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kFullTurn = 21600000.0;
constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// Tied to the step of 0.0625 (1/16) in cubic_to_points; changing one alone would end the curve
// short of its last point or beyond it.
constexpr std::size_t kPointsPerCubic = 16;
// How far from its box, in box sizes, a path may reach.
constexpr double kMaxPathReach = 1000.0;

double angle_radians(double angle) { return angle / kFullTurn * kTwoPi; }

// Gives none for an unknown operator or a wrong operand count. Division by zero or the root of a
// negative number is not caught here: it yields an infinity or NaN, which read_guide refuses to
// store.
std::optional<double> evaluate(std::string_view op, const std::vector<double>& v) {
  const std::size_t n = v.size();
  const auto arity = [&](std::size_t count) { return n == count; };
  if (op == "*/" && arity(3)) return v[0] * v[1] / v[2];
  if (op == "+-" && arity(3)) return v[0] + v[1] - v[2];
  if (op == "+/" && arity(3)) return (v[0] + v[1]) / v[2];
  if (op == "?:" && arity(3)) return v[0] > 0 ? v[1] : v[2];
  if (op == "val" && arity(1)) return v[0];
  if (op == "abs" && arity(1)) return std::fabs(v[0]);
  if (op == "sqrt" && arity(1)) return std::sqrt(v[0]);
  if (op == "min" && arity(2)) return v[1] < v[0] ? v[1] : v[0];
  if (op == "max" && arity(2)) return v[1] > v[0] ? v[1] : v[0];
  // The operands are low, value, high: 0 75 50 gives 50, and 0 -5 50 gives 0.
  if (op == "pin" && arity(3)) return v[0] > v[1] ? v[0] : std::min(v[1], v[2]);
  if (op == "mod" && arity(3)) return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (op == "sin" && arity(2)) return v[0] * std::sin(angle_radians(v[1]));
  if (op == "cos" && arity(2)) return v[0] * std::cos(angle_radians(v[1]));
  if (op == "tan" && arity(2)) return v[0] * std::tan(angle_radians(v[1]));
  // The operands come as x then y, while atan2 takes y first. The result goes back to 60,000ths of
  // a degree, so 1 1 gives 2,700,000, which is 45 degrees.
  if (op == "at2" && arity(2)) return std::atan2(v[1], v[0]) / kTwoPi * kFullTurn;
  if (op == "cat2" && arity(3)) return v[0] * std::cos(std::atan2(v[2], v[1]));
  if (op == "sat2" && arity(3)) return v[0] * std::sin(std::atan2(v[2], v[1]));
  return std::nullopt;
}

std::optional<double> operand(const xml::Event& tag, std::string_view key, const GeometryGuides& guides) {
  const auto text = attr_value(tag, key);
  if (!text) return std::nullopt;
  return resolve_guide_operand(guides.context(), *text);
}

bool finite_point(const model::Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A drawing command whose points are still arriving. It is applied at its end tag, because only
// then is the number of points known.
struct PendingCommand {
  std::uint8_t code = 255;
  std::string_view name;
  std::array<model::Point, 3> points{};
  std::size_t count = 0;  // may pass 3; only the first three are kept
};

// Curves need exactly their number of points and a last point to start from, otherwise they add
// nothing. A line with no open sub-path starts one.
void apply_command(PathBuilder& builder, const PendingCommand& command) {
  const auto& p = command.points;
  switch (command.code) {
    case 0:
      finish_sub_path(builder);
      if (command.count > 0 && builder.has_room(1)) builder.append(p[0]);
      break;
    case 1:
      if (command.count > 0 && builder.has_room(1)) builder.append(p[0]);
      break;
    case 2:
      if (command.count == 3 && !builder.current.empty()) {
        cubic_to_points(builder, builder.current.back(), p[0], p[1], p[2]);
      }
      break;
    case 3:
      if (command.count == 2 && !builder.current.empty()) {
        const model::Point last = builder.current.back();
        // The quadratic curve is raised to a cubic of the same shape: each inner control point
        // lies two thirds of the way from an end to the quadratic's control point. With ends 0 and
        // 6 and control 3, they are 2 and 4.
        constexpr double k = 0.6666666666666666;
        const model::Point c1{last.x + (p[0].x - last.x) * k, last.y + (p[0].y - last.y) * k};
        const model::Point c2{p[1].x + (p[0].x - p[1].x) * k, p[1].y + (p[0].y - p[1].y) * k};
        cubic_to_points(builder, last, c1, c2, p[1]);
      }
      break;
    default:
      break;
  }
}

// Where the tag, w or h is missing, or a size is not positive, the box size stands in, so points
// are then read in the box's own units.
void set_path_size(PathBuilder& builder, const xml::Event* tag, double box_width, double box_height) {
  builder.path_width = box_width;
  builder.path_height = box_height;
  if (!tag) return;
  if (const auto w = attr_i64(*tag, "w"); w && *w > 0) builder.path_width = static_cast<double>(*w);
  if (const auto h = attr_i64(*tag, "h"); h && *h > 0) builder.path_height = static_cast<double>(*h);
}

}  // namespace

std::uint8_t path_command_code(std::string_view local_name) {
  if (local_name == "moveTo") return 0;
  if (local_name == "lnTo") return 1;
  if (local_name == "cubicBezTo") return 2;
  if (local_name == "quadBezTo") return 3;
  return 255;
}

void define_guide(GeometryGuides& guides, std::string_view name, double value) {
  const auto it = guides.values.find(name);
  if (it != guides.values.end()) {
    it->second = value;
  } else {
    guides.values.emplace(std::string(name), value);
  }
}

void read_guide(const xml::Event& tag, GeometryGuides& guides) {
  const auto name = attr_value(tag, "name");
  const auto formula = attr_value(tag, "fmla");
  if (!name || !formula) return;
  AsciiTokens tokens(*formula);
  const auto op = tokens.next();
  if (!op) return;
  std::vector<double> values;
  while (const auto token = tokens.next()) {
    const auto value = resolve_guide_operand(guides.context(), *token);
    if (!value) return;
    values.push_back(*value);
  }
  const auto result = evaluate(*op, values);
  if (result && std::isfinite(*result)) define_guide(guides, *name, *result);
}

void finish_sub_path(PathBuilder& builder) {
  const bool closed = builder.closed;
  // Cleared before the empty check, because closing a one-point sub-path removes that point but
  // leaves the flag set, and the next sub-path would then come out closed.
  builder.closed = false;
  if (builder.current.empty()) return;
  std::vector<model::Point> points = std::move(builder.current);
  builder.current.clear();
  const double w = builder.path_width;
  const double h = builder.path_height;
  // One positive dimension is enough, as for a horizontal line; on the other axis the points
  // become 0. With a width of 200, x = 50 becomes 0.25.
  bool keep = w > 0 || h > 0;
  for (model::Point& p : points) {
    p = model::Point{w > 0 ? p.x / w : 0.0, h > 0 ? p.y / h : 0.0};
    // Coordinates past the double range would reach the drawing as infinities, and a point
    // thousands of boxes away comes only from broken guides: such a path is dropped.
    if (!finite_point(p) || std::fabs(p.x) > kMaxPathReach || std::fabs(p.y) > kMaxPathReach) keep = false;
  }
  if (!keep) {
    builder.point_count -= points.size();
    return;
  }
  builder.finished.push_back(model::SubPath{std::move(points), closed ? 1u : 0u, builder.fill, builder.stroked});
}

void set_path_paint(PathBuilder& builder, const xml::Event* tag) {
  builder.fill = model::PathFill::Normal;
  builder.stroked = true;
  if (!tag) return;
  if (const auto fill = attr_value(*tag, "fill")) {
    if (*fill == "none") builder.fill = model::PathFill::None;
    else if (*fill == "darken") builder.fill = model::PathFill::Darken;
    else if (*fill == "darkenLess") builder.fill = model::PathFill::DarkenLess;
    else if (*fill == "lighten") builder.fill = model::PathFill::Lighten;
    else if (*fill == "lightenLess") builder.fill = model::PathFill::LightenLess;
  }
  if (const auto stroke = attr_value(*tag, "stroke")) builder.stroked = *stroke != "false" && *stroke != "0";
}

void close_sub_path(PathBuilder& builder) {
  if (builder.current.empty()) return;
  builder.closed = true;
  const model::Point first = builder.current.front();
  const model::Point last = builder.current.back();
  // A last point equal to the first repeats a corner that closing already joins, so it goes, and
  // point_count has to follow.
  if (std::fabs(first.x - last.x) <= kEpsilon && std::fabs(first.y - last.y) <= kEpsilon) {
    builder.current.pop_back();
    --builder.point_count;
  }
}

std::optional<TextRect> read_text_rect(const xml::Event& tag, const GeometryGuides& guides, double box_width,
                                       double box_height) {
  if (!(box_width > 0) || !(box_height > 0)) return std::nullopt;
  const auto l = operand(tag, "l", guides);
  const auto t = operand(tag, "t", guides);
  const auto r = operand(tag, "r", guides);
  const auto b = operand(tag, "b", guides);
  if (!l || !t || !r || !b) return std::nullopt;
  if (*l > *r || *t > *b) return std::nullopt;
  // A rectangle wholly outside the box would leave the text no room: the box holds it.
  if (*l >= box_width || *r <= 0 || *t >= box_height || *b <= 0) return std::nullopt;
  // A rectangle partly outside is cut to the box: -50 to 150 in a width of 200 gives 0 and 0.75.
  const auto fraction = [](double v, double size) { return std::clamp(v / size, 0.0, 1.0); };
  return TextRect{fraction(*l, box_width), fraction(*t, box_height), fraction(*r, box_width),
                  fraction(*b, box_height)};
}

void read_arc_to(const xml::Event& tag, const GeometryGuides& guides, PathBuilder& builder) {
  const auto wr = operand(tag, "wR", guides);
  const auto hr = operand(tag, "hR", guides);
  const auto start = operand(tag, "stAng", guides);
  const auto swing = operand(tag, "swAng", guides);
  if (!wr || !hr || !start || !swing) return;
  arc_to_points(builder, *wr, *hr, *start, *swing);
}

// The last point is taken to lie on the ellipse at start_angle, and the centre is worked out from
// that. It is already in the list, so the loop begins at 1.
void arc_to_points(PathBuilder& builder, double wr, double hr, double start_angle, double swing_angle) {
  if (builder.current.empty()) return;
  const double start = angle_radians(start_angle);
  const double swing = angle_radians(swing_angle);
  if (!std::isfinite(start) || !std::isfinite(swing) || !std::isfinite(wr) || !std::isfinite(hr)) return;
  // A quarter turn gives 16 segments, and a zero swing falls back to 1. The cap is compared as a
  // double, since converting a value too large for size_t would be undefined.
  const double steps = std::ceil(std::fabs(swing) / kQuarterTurn * 16.0);
  std::size_t n = 1;
  if (steps >= static_cast<double>(kMaxArcSegments)) {
    n = kMaxArcSegments;
  } else if (steps > 1) {
    n = static_cast<std::size_t>(steps);
  }
  if (!builder.has_room(n)) return;
  const model::Point from = builder.current.back();
  const double cx = from.x - wr * std::cos(start);
  const double cy = from.y - hr * std::sin(start);
  for (std::size_t j = 1; j <= n; ++j) {
    const double a = static_cast<double>(j) / static_cast<double>(n) * swing + start;
    builder.append(model::Point{cx + wr * std::cos(a), cy + hr * std::sin(a)});
  }
}

// Evaluates the Bernstein form at t = 1/16 up to 1. p0 is not added, as the callers pass the point
// that is already last in the list. Room is checked for all 16 points at once, so a curve is never
// cut part-way.
void cubic_to_points(PathBuilder& builder, model::Point p0, model::Point c1, model::Point c2, model::Point p3) {
  if (!builder.has_room(kPointsPerCubic)) return;
  for (std::size_t j = 1; j <= kPointsPerCubic; ++j) {
    const double t = static_cast<double>(j) * 0.0625;
    const double s = 1.0 - t;
    const double a = s * s * s;
    const double b = 3.0 * s * s * t;
    const double c = 3.0 * s * t * t;
    const double d = t * t * t;
    builder.append(model::Point{a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y});
  }
}

CustomGeometry read_custom_geometry(xml::Reader& reader, double box_width, double box_height) {
  CustomGeometry geometry;
  GeometryGuides guides;
  guides.width = box_width;
  guides.height = box_height;
  PathBuilder builder;
  set_path_size(builder, nullptr, box_width, box_height);
  std::optional<PendingCommand> pending;
  // The element's own start tag is already consumed, so an end tag met at depth 1 is its own.
  // Empty elements leave the depth alone.
  int depth = 1;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->is(xml::EventKind::End)) {
      if (depth == 1) break;
      --depth;
      if (name == "path") {
        finish_sub_path(builder);
        // Back to the box size and default paint, so that this path's settings do not reach
        // commands outside it.
        set_path_size(builder, nullptr, box_width, box_height);
        set_path_paint(builder, nullptr);
      } else if (name == "close") {
        close_sub_path(builder);
      } else if (pending) {
        if (name == pending->name) apply_command(builder, *pending);
        pending.reset();
      }
      continue;
    }
    if (event->is(xml::EventKind::Start)) {
      ++depth;
      if (name == "path") {
        finish_sub_path(builder);
        set_path_size(builder, &*event, box_width, box_height);
        set_path_paint(builder, &*event);
      } else if (const std::uint8_t code = path_command_code(name); code != 255) {
        pending = PendingCommand{code, name, {}, 0};
      } else if (name == "arcTo") {
        read_arc_to(*event, guides, builder);
      } else if (name == "rect") {
        if (auto rect = read_text_rect(*event, guides, box_width, box_height)) geometry.text_rect = rect;
      }
      continue;
    }
    if (!event->is(xml::EventKind::Empty)) continue;
    if (name == "gd") {
      read_guide(*event, guides);
    } else if (name == "path") {
      finish_sub_path(builder);
      set_path_size(builder, nullptr, box_width, box_height);
    } else if (name == "pt") {
      if (!pending) continue;
      const auto x = operand(*event, "x", guides);
      const auto y = operand(*event, "y", guides);
      if (!x || !y) continue;
      // Extra points are counted but not stored, so a cubic with four points fails its test for
      // exactly three instead of being drawn from the first three.
      if (pending->count < pending->points.size()) pending->points[pending->count] = model::Point{*x, *y};
      ++pending->count;
    } else if (name == "arcTo") {
      read_arc_to(*event, guides, builder);
    } else if (name == "close") {
      close_sub_path(builder);
    } else if (name == "rect") {
      if (auto rect = read_text_rect(*event, guides, box_width, box_height)) geometry.text_rect = rect;
    }
  }
  // Keeps the sub-path still open when the input ends before the path's end tag.
  finish_sub_path(builder);
  for (model::SubPath& path : builder.finished) {
    // Counted after close_sub_path has removed a repeated end point: a closed triangle written
    // with four points keeps three and passes, while a closed line with two distinct points is
    // left out.
    const std::size_t least = path.mode != 0 ? 3 : 2;
    if (path.points.size() >= least) geometry.sub_paths.push_back(std::move(path));
  }
  return geometry;
}

}  // namespace kestrevane::parser::drawingml

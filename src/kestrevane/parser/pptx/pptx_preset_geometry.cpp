/*
 * Turns a preset shape's name, box and adjust values into an outline. preset_outline first asks
 * for geometry built in code, where a Rectangle doubles as "nothing drawn"; the preset's XML
 * definition, with the adjust formulas put in, then supplies the sub-paths. For shapes built in
 * code the definition is still read, but only for its text rectangle. The pie, callout and chevron
 * come out in fractions of the box, while lines and connectors keep the box's own units.
 */
#include "kestrevane/parser/pptx/pptx_preset_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kestrevane/parser/drawingml/picture_shapes.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/parser/drawingml/preset_shapes.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/writer.h"

namespace kestrevane::parser::pptx {

namespace {

namespace g = model::shape_geometry;

constexpr double kFullTurn = 21'600'000.0;  // 60,000ths of a degree
constexpr double kQuarterTurn = 5'400'000.0;

// The adjust value at `i`; one that is missing or not finite gives `fallback`.
double adjust_or(std::span<const double> adjust, std::size_t i, double fallback) {
  return i < adjust.size() && std::isfinite(adjust[i]) ? adjust[i] : fallback;
}

// Guards the outlines that divide by the width and height: a zero, negative, infinite or NaN size
// fails, and the callers then return a plain Rectangle.
bool positive_box(double w, double h) { return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0; }

// Points of a path built in points of the box, as fractions of it.
g::Custom closed_path_in_fractions(std::vector<model::Point> points, double w, double h) {
  // A point outside the box stays outside: on a 200 by 100 box a callout tip at y 112.5 becomes
  // 1.125.
  for (model::Point& p : points) p = {p.x / w, p.y / h};
  return g::Custom{{model::SubPath{std::move(points), 1}}};
}

double turn_to_radians(double angle) { return angle / kFullTurn * 2.0 * std::numbers::pi; }
double radians_to_turn(double radians) { return radians / (2.0 * std::numbers::pi) * kFullTurn; }

double normalised_radians(double t) {
  const double full = 2.0 * std::numbers::pi;
  // fmod keeps the sign of its input, so a negative angle still needs a full turn added: -π/2
  // becomes 3π/2.
  t = std::fmod(t, full);
  return t < 0 ? t + full : t;
}

// The path runs from the first angle's point on the ellipse along the arc to the second, then to
// the centre. Without adjust values it sweeps from 0 to 16,200,000, three quarters of a turn.
model::ShapeGeometry pie(double w, double h, std::span<const double> adjust) {
  if (!positive_box(w, h)) return g::Rectangle{};
  const double a1 = std::clamp(adjust_or(adjust, 0, 0.0), 0.0, kFullTurn - 1);
  const double a2 = std::clamp(adjust_or(adjust, 1, 16'200'000.0), 0.0, kFullTurn - 1);
  // A start past the end wraps through zero: 16,200,000 to 5,400,000 gives -10,800,000, then
  // 10,800,000, half a turn. Equal angles give exactly one full turn.
  double swing = a2 - a1;
  if (swing <= 0) swing += kFullTurn;
  // The angles are seen from the centre; the ellipse's own parameter differs where w ≠ h.
  const auto parameter = [&](double angle) {
    // On a 200 by 100 box, 45° gives atan2(70.7, 35.4), about 63.4°; the ellipse's point at that
    // parameter lies about (44.7, 44.7) from the centre, which is again seen at 45°.
    const double theta = turn_to_radians(angle);
    return normalised_radians(std::atan2(std::sin(theta) * w / 2, std::cos(theta) * h / 2));
  };
  const double t1 = parameter(a1), t2 = parameter(a2);
  // Equal angles have equal parameters, whose difference is 0, so the whole ellipse must be told
  // apart by the swing first. Other sweeps are measured in the parameter, like the start.
  const double arc = swing == kFullTurn ? kFullTurn : radians_to_turn(normalised_radians(t2 - t1));
  drawingml::PathBuilder builder;
  builder.append({w / 2 + w / 2 * std::cos(t1), h / 2 + h / 2 * std::sin(t1)});
  drawingml::arc_to_points(builder, w / 2, h / 2, radians_to_turn(t1), arc);
  builder.append({w / 2, h / 2});
  return closed_path_in_fractions(std::move(builder.current), w, h);
}

// Walks the outline from the top left corner along the top, right, bottom and left sides. The tip
// is an offset from the centre: by default on a 200 by 100 box it is (58.3, 112.5), below the box.
model::ShapeGeometry wedge_round_rect_callout(double w, double h, std::span<const double> adjust) {
  if (!positive_box(w, h)) return g::Rectangle{};
  const double dx = adjust_or(adjust, 0, -20'833.0) * w / 100'000.0;
  const double dy = adjust_or(adjust, 1, 62'500.0) * h / 100'000.0;
  const double r = std::max(std::min(w, h) * adjust_or(adjust, 2, 16'667.0) / 100'000.0, 0.0);
  const model::Point tip{w / 2 + dx, h / 2 + dy};
  // The box's diagonals decide which side the tail leaves. With dx -41.7 and dy 62.5 on a 200 by
  // 100 box, 62.5 exceeds 20.8, so it is above or below, and the positive dy makes it below. A tip
  // exactly on a diagonal goes left or right.
  const bool vertical = std::abs(dy) > std::abs(h * dx / w);
  const bool above = vertical && dy <= 0, below = vertical && dy > 0;
  const bool right = !vertical && dx > 0, left = !vertical && dx <= 0;
  // The tail's base sits in the half the tip leans towards: for dx -41.7 and a width of 200 it
  // spans 33.3 to 83.3.
  const double xb1 = dx > 0 ? w * 7 / 12 : w * 2 / 12, xb2 = dx > 0 ? w * 10 / 12 : w * 5 / 12;
  const double yb1 = dy <= 0 ? h * 2 / 12 : h * 7 / 12, yb2 = dy <= 0 ? h * 5 / 12 : h * 10 / 12;
  drawingml::PathBuilder b;
  // Each arc goes on from the last point appended, so the point before a corner must be where that
  // arc begins, such as (w - r, 0) for the top right one.
  const auto corner = [&](double start) { drawingml::arc_to_points(b, r, r, start, kQuarterTurn); };
  b.append({0, r});
  corner(2 * kQuarterTurn);
  b.append({xb1, 0});
  // A side without the tail repeats a base point here instead, which leaves its edge straight.
  b.append(above ? tip : model::Point{xb1, 0});
  b.append({xb2, 0});
  b.append({w - r, 0});
  corner(3 * kQuarterTurn);
  b.append({w, yb1});
  b.append(right ? tip : model::Point{w, yb1});
  b.append({w, yb2});
  b.append({w, h - r});
  corner(0);
  b.append({xb2, h});
  b.append(below ? tip : model::Point{xb1, h});
  b.append({xb1, h});
  b.append({r, h});
  corner(kQuarterTurn);
  b.append({0, yb2});
  b.append(left ? tip : model::Point{0, yb1});
  b.append({0, yb1});
  return closed_path_in_fractions(std::move(b.current), w, h);
}

model::ShapeGeometry chevron(double w, double h, std::span<const double> adjust, bool notched) {
  if (!positive_box(w, h)) return g::Rectangle{};
  // The depth is a share of the shorter side, at most the width: 50,000 on a 200 by 100 box gives
  // 50, so the shoulders stand at 0.75 and the notch at 0.25.
  const double o = std::min(std::min(w, h) * adjust_or(adjust, 0, 50'000.0) / 100'000.0, w);
  const double a = std::max((w - o) / w, 0.0);
  std::vector<model::Point> points{{0, 0}, {a, 0}, {1, 0.5}, {a, 1}, {0, 1}};
  if (notched) points.push_back({o / w, 0.5});
  return g::Polygon{std::move(points)};
}

// `corners` picks a route and is not the number of bends: 2 gives one bend, 3 gives two and other
// values three. Nothing is divided by the box, so a connector of zero height still gets its
// points.
model::ShapeGeometry bent_connector(int corners, double w, double h, bool head, bool tail,
                                    std::span<const double> adjust) {
  g::Polyline line;
  line.flags = {static_cast<std::uint8_t>(head), static_cast<std::uint8_t>(tail)};
  const double xm = w * adjust_or(adjust, 0, 50'000.0) / 100'000.0;
  const double ym = h * adjust_or(adjust, 1, 50'000.0) / 100'000.0;
  if (corners == 2) line.points = {{0, 0}, {w, 0}, {w, h}};
  else if (corners == 3) line.points = {{0, 0}, {xm, 0}, {xm, h}, {w, h}};
  else line.points = {{0, 0}, {xm, 0}, {xm, ym}, {w, ym}, {w, h}};
  return line;
}

// "+- a 0 b 0" is the standard text's spelling of "+- a 0 b".
std::string normalise_formula(std::string formula) {
  // The tokens are views into `formula`, which must stay unchanged until the result is built. "+-
  // r 0 x1 0" becomes "+- r 0 x1"; text of another form is returned as it came, spacing included.
  std::vector<std::string_view> tokens;
  std::string_view rest = formula;
  while (true) {
    const std::size_t start = rest.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = rest.find_first_of(" \t\r\n");
    tokens.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  if (tokens.size() != 5 || tokens[0] != "+-" || tokens[4] != "0") return formula;
  return std::string(tokens[0]) + " " + std::string(tokens[1]) + " " + std::string(tokens[2]) + " " +
         std::string(tokens[3]);
}

}  // namespace

model::ShapeGeometry preset_geometry(std::string_view name, double w, double h, bool head_end, bool tail_end,
                                     std::span<const double> adjust) {
  if (name == "ellipse") return g::Ellipse{};
  // Curved connectors are given as one straight line to the box's far corner.
  if (name == "line" || name == "straightConnector1" || name == "curvedConnector2" || name == "curvedConnector3" ||
      name == "curvedConnector4" || name == "curvedConnector5") {
    g::Line line;
    line.flags = {static_cast<std::uint8_t>(head_end), static_cast<std::uint8_t>(tail_end)};
    line.x2 = w;
    line.y2 = h;
    return line;
  }
  if (name == "bentConnector2") return bent_connector(2, w, h, head_end, tail_end, adjust);
  if (name == "bentConnector3") return bent_connector(3, w, h, head_end, tail_end, adjust);
  // Both names take the same route, so adjust values past the second have no effect.
  if (name == "bentConnector4" || name == "bentConnector5") return bent_connector(4, w, h, head_end, tail_end, adjust);
  // The radius is a fraction held to 0.5: 16,667 gives 0.16667 and 80,000 gives 0.5.
  if (name == "roundRect")
    return g::RoundedRectangle{std::clamp(adjust_or(adjust, 0, 16'667.0) / 100'000.0, 0.0, 0.5)};
  if (name == "triangle") return g::Polygon{{{0.5, 0}, {1, 1}, {0, 1}}};
  if (name == "rtTriangle") return g::Polygon{{{0, 0}, {1, 1}, {0, 1}}};
  if (name == "diamond") return g::Polygon{{{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}}};
  if (name == "chevron") return chevron(w, h, adjust, true);
  if (name == "homePlate") return chevron(w, h, adjust, false);
  if (name == "arrow") return g::Polygon{drawingml::block_arrow_outline(0, w, h, adjust)};
  if (name == "pie") return pie(w, h, adjust);
  if (name == "wedgeRoundRectCallout") return wedge_round_rect_callout(w, h, adjust);
  // Hexagons and octagons are not regular: their sides stand flat against the box, as the
  // definitions draw them.
  if (name == "hexagon" || name == "octagon") return g::Rectangle{};
  if (auto outline = drawingml::preset_polygon_outline(name, w, h, adjust)) return g::Polygon{std::move(*outline)};
  return g::Rectangle{};
}

bool preset_has_own_geometry(std::string_view preset) {
  // The unit box matters: with an empty one, shapes that test for a positive size would return
  // Rectangle and seem to have no geometry.
  return !std::holds_alternative<g::Rectangle>(preset_geometry(preset, 1.0, 1.0, false, false, {}));
}

// Copies the wanted lists of a definition, matching their names at depth 0 only, so the definition
// must be sibling elements without a common root. A reading error gives nothing, as does a path
// with its own painting unless `how` keeps it.
std::optional<std::string> expand_preset_definition(std::string_view definition, const AdjustFormulas& overrides,
                                                    PresetExpansion how) {
  xml::Reader reader(definition);
  xml::Writer out;
  std::size_t depth = 0;
  bool copying = false, in_av = false;
  while (true) {
    auto event = reader.next();
    if (!event) return std::nullopt;
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::Eof)) break;
    const std::string_view name = e.local_name();
    if (e.opens()) {
      if (depth == 0) {
        copying = name == "avLst" || name == "gdLst" || name == "pathLst" || (how.keep_text_rect && name == "rect");
        in_av = name == "avLst";
      }
      if (copying && name == "gd") {
        std::string formula = attr_value(e, "fmla").value_or("");
        // Overrides apply inside avLst only; a guide of the same name in gdLst keeps its formula.
        if (in_av)
          if (const auto name_attr = attr_value(e, "name"))
            if (const auto found = overrides.find(*name_attr); found != overrides.end()) formula = found->second;
        formula = normalise_formula(std::move(formula));
        const xml::AttributeEdit edit{"fmla", formula};
        out.write_start(e, std::span(&edit, 1));
      } else if (copying && name == "path") {
        const auto fill = attr_value(e, "fill");
        const auto stroke = attr_value(e, "stroke");
        if (!how.keep_path_painting && ((fill && *fill != "norm") || (stroke && *stroke != "true" && *stroke != "1")))
          return std::nullopt;
        out.write(e);
      } else if (copying) {
        out.write(e);
      }
      // An empty element brings no End event, so copying has to stop here or it would run on into
      // the next sibling.
      if (e.is(xml::EventKind::Empty) && depth == 0) copying = false;
      if (e.is(xml::EventKind::Start)) ++depth;
    } else if (e.is(xml::EventKind::End)) {
      // The depth falls first but copying is cleared last, so a copied list's own closing tag is
      // still written.
      if (depth > 0) --depth;
      if (copying) out.write(e);
      if (depth == 0) copying = false;
    } else if (copying) {
      out.write(e);
    }
  }
  return out.take();
}

std::optional<drawingml::CustomGeometry> defined_preset_geometry(std::string_view name, double width, double height,
                                                                 const AdjustFormulas& overrides) {
  const std::string_view definition = parser::drawingml::preset_shape_definition(name);
  if (definition.empty()) return std::nullopt;
  const auto expanded = expand_preset_definition(definition, overrides, {true, true});
  if (!expanded) return std::nullopt;
  // The wrapper gives the lists one root. Its start tag is consumed below, so read_custom_geometry
  // gets the reader already inside the element.
  const std::string text = "<custGeom>" + *expanded + "</custGeom>";
  xml::Reader reader(text);
  auto first = reader.next();
  if (!first || !first->is(xml::EventKind::Start)) return std::nullopt;
  return drawingml::read_custom_geometry(reader, width, height);
}

// `adjust` reaches only the outlines built in code and `formulas` only the definition, so a caller
// must fill the one its preset uses, or both.
PresetOutline preset_outline(std::string_view preset, double width, double height, bool head_end, bool tail_end,
                             std::span<const double> adjust, const AdjustFormulas& formulas) {
  model::ShapeGeometry own = preset_geometry(preset, width, height, head_end, tail_end, adjust);
  if (preset == "rect") return {std::move(own), {}};
  auto defined = defined_preset_geometry(preset, width, height, formulas);
  // A preset the builder draws itself still sets its text in the definition's own rectangle.
  if (!std::holds_alternative<g::Rectangle>(own)) return {std::move(own), defined ? defined->text_rect : std::nullopt};
  // With no usable definition either, the shape stays a rectangle without a text rectangle; an
  // unknown preset name ends here.
  if (!defined || defined->sub_paths.empty()) return {std::move(own), {}};
  return {g::Custom{std::move(defined->sub_paths)}, defined->text_rect};
}

}  // namespace kestrevane::parser::pptx

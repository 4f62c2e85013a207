/*
 * Reads drawing shapes and anchor wraps out of a part's XML in streaming passes.
 * scan_drawing_shapes loads the theme's line styles once, then fills one scan result in two
 * passes: stand-alone shapes here, groups through scan_drawing_groups. The stand-alone pass
 * gathers the properties of an outermost drawing into one record and gives it to build_shape at
 * the closing tag, which decides whether the record draws anything. scan_anchor_wraps is a
 * separate pass that returns its records as a cursor. Without a part, both entry points return
 * empty results.
 */
#include "kestrevane/parser/docx/scan_shapes.h"

#include <cmath>

#include "base/trim.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx {
namespace {

namespace geo = model::shape_geometry;
using drawingml::DrawingShapeProps;

// Leaves the code untouched when the name is no wrap element, so the caller can test every child
// of an anchor.
bool wrap_code(std::string_view local, std::uint8_t& code) {
  if (local == "wrapNone") code = kWrapNone;
  else if (local == "wrapTight" || local == "wrapThrough") code = kWrapTight;
  else if (local == "wrapSquare") code = kWrapSquare;
  else if (local == "wrapTopAndBottom") code = kWrapTopAndBottom;
  else return false;
  return true;
}

// Works on fractions of the shape's box: with flip_h, (0, 1) becomes (1, 1).
model::Point mirrored(model::Point p, bool flip_h, bool flip_v) {
  return {flip_h ? 1.0 - p.x : p.x, flip_v ? 1.0 - p.y : p.y};
}

model::ShapeGeometry shape_geometry(const DrawingShapeProps& props, double width, double height) {
  const bool fh = props.flip_h;
  const bool fv = props.flip_v;
  // Custom paths win over a preset. They are copied first, so the flips do not alter the
  // properties.
  if (!props.custom_paths.empty()) {
    geo::Custom custom{props.custom_paths};
    for (model::SubPath& path : custom.sub_paths) {
      for (model::Point& p : path.points) p = mirrored(p, fh, fv);
    }
    return custom;
  }
  if (!props.preset) return geo::Rectangle{};
  const std::string& preset = *props.preset;
  if (preset == "line" || preset == "straightConnector1") {
    geo::Line line;
    line.flags = {static_cast<std::uint8_t>(props.head_end), static_cast<std::uint8_t>(props.tail_end)};
    // A line carries end points in the shape's own units, not fractions, so flipping swaps the
    // ends: a 100 wide line with flip_h runs from x = 100 to x = 0.
    line.x1 = fh ? width : 0.0;
    line.y1 = fv ? height : 0.0;
    line.x2 = fh ? 0.0 : width;
    line.y2 = fv ? 0.0 : height;
    return line;
  }
  if (preset == "oval" || preset == "ellipse") return geo::Ellipse{};
  if (preset == "roundRect") return geo::RoundedRectangle{0.1};
  std::vector<model::Point> points;
  if (preset == "diamond") {
    points = {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}};
  } else if (preset == "triangle") {
    points = {{0.5, 0}, {1, 1}, {0, 1}};
  } else {
    // Any other preset is drawn as its bounding rectangle.
    return geo::Rectangle{};
  }
  for (model::Point& p : points) p = mirrored(p, fh, fv);
  return geo::Polygon{std::move(points)};
}

// Pass 1: every outermost drawing's elements feed one record, nested drawings included.
void scan_stand_alone_shapes(const std::string& part_xml, const std::vector<drawingml::ThemeLineStyle>& theme_lines,
                             DrawingShapeScan& scan) {
  xml::Reader reader(part_xml);
  int drawing_depth = 0;
  std::optional<DrawingShapeProps> record;
  drawingml::ShapePropsDepth depth;
  int axis = 0;
  bool in_offset = false;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    // Null outside a drawing; the handlers are still called so that the depth state follows the
    // elements there.
    DrawingShapeProps* props = record ? &*record : nullptr;
    switch (event->kind) {
      case xml::EventKind::Start:
        if (name == "drawing") {
          // Only the outermost start tag resets the state; a nested drawing keeps adding to the
          // same record.
          if (drawing_depth++ == 0) {
            record.emplace();
            depth = {};
            axis = 0;
            in_offset = false;
          }
        } else if (name == "posOffset") {
          in_offset = true;
        } else if (name == "positionH") {
          axis = 1;
        } else if (name == "positionV") {
          axis = 2;
        } else {
          drawingml::on_shape_props_start(depth, props, *event);
        }
        break;
      case xml::EventKind::End:
        if (name == "drawing" && drawing_depth > 0) {
          if (--drawing_depth == 0 && record) {
            // Passing false for in_group makes build_shape refuse a record with a text box.
            if (auto shape = build_shape(*record, false, theme_lines)) scan.shapes.push_back(std::move(*shape));
            record.reset();
          }
        } else if (name == "positionH" || name == "positionV") {
          axis = 0;
        } else if (name == "posOffset") {
          in_offset = false;
        } else {
          drawingml::on_shape_props_end(depth, name);
        }
        break;
      case xml::EventKind::Empty:
        drawingml::on_shape_props_empty(depth, props, *event);
        break;
      case xml::EventKind::Text:
        // The axis is 1 inside positionH and 2 inside positionV, so offset text counts only within
        // one of them. An unreadable number leaves the offset as it was; 914400 EMU gives 72 pt.
        if (in_offset && props && axis != 0) {
          const auto text = event->text();
          if (!text) break;
          const auto emu = drawingml::parse_drawing_i64(qv::base::trim_white_space(text->view()));
          if (!emu) break;
          (axis == 1 ? props->offset_x : props->offset_y) = static_cast<double>(*emu) / 12700.0;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

DrawingCursor<AnchorWrapInfo> scan_anchor_wraps(const std::string* part_xml) {
  DrawingCursor<AnchorWrapInfo> cursor;
  if (!part_xml) return cursor;
  xml::Reader reader(*part_xml);
  bool in_anchor = false;
  AnchorWrapInfo current;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->opens()) {
      std::uint8_t code = 0;
      if (name == "anchor") {
        // The record is reused from anchor to anchor, so both fields are reset here; otherwise an
        // anchor without a wrap element would inherit the previous one's.
        current.behind_text = false;
        for (const xml::Attribute& a : event->attributes()) {
          if (a.local_name() != "behindDoc") continue;
          const auto value = a.value();
          if (value && (value->view() == "true" || value->view() == "1")) current.behind_text = true;
        }
        current.wrap = kWrapNone;
        in_anchor = true;
      } else if (in_anchor && wrap_code(name, code)) {
        // If an anchor holds several wrap elements, the last one counts.
        current.wrap = code;
      }
    } else if (event->is(xml::EventKind::End) && name == "anchor" && in_anchor) {
      cursor.items.push_back(current);
      in_anchor = false;
    }
  }
  return cursor;
}

std::optional<model::PlacedShape> build_shape(const DrawingShapeProps& props, bool in_group,
                                              const std::vector<drawingml::ThemeLineStyle>& theme_lines) {
  if (!props.is_wsp || props.is_wgp || (!in_group && props.has_text_box)) return std::nullopt;
  model::PlacedShape placed;
  placed.width = props.extent_cx.value_or(0.0);
  placed.height = props.extent_cy.value_or(0.0);
  model::Shape& shape = placed.shape;
  shape.geometry = shape_geometry(props, placed.width, placed.height);
  shape.outline = drawingml::resolve_shape_line_style(props, theme_lines);
  if (props.gradient) {
    // A flip mirrors the gradient direction: flip_h turns a into 180 - a, flip_v negates it, and
    // the result is brought into 0 to 360. With 30 degrees and both flips: 150, then -150, then
    // 210.
    double a = props.flip_h ? 180.0 - props.gradient->angle : props.gradient->angle;
    if (props.flip_v) a = -a;
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360.0;
    shape.gradient = props.gradient->stops;
    shape.gradient_angle = a;
    // The first stop also serves as the plain fill, so a gradient must have at least one stop.
    if (!props.no_fill) shape.fill = props.gradient->stops.front().color;
  } else {
    if (!props.no_fill) shape.fill = props.fill_color;
    const bool is_line = std::holds_alternative<geo::Line>(shape.geometry);
    // With no fill and no outline there is nothing to draw, but a line is kept. Shapes with a
    // gradient skip this test.
    if (!shape.fill && !is_line && !shape.outline) return std::nullopt;
  }
  shape.rotation = props.rotation;
  shape.fill_opacity = props.fill_alpha;
  placed.x = props.offset_x;
  placed.y = props.offset_y;
  placed.wrap = kWrapNone;
  return placed;
}

DrawingShapeScan scan_drawing_shapes(const std::string* part_xml, const std::string* theme_xml) {
  DrawingShapeScan scan;
  if (!part_xml) return scan;
  const auto theme_lines =
      theme_xml ? drawingml::read_line_properties(*theme_xml) : std::vector<drawingml::ThemeLineStyle>{};
  scan_stand_alone_shapes(*part_xml, theme_lines, scan);
  scan_drawing_groups(*part_xml, theme_xml, theme_lines, scan);
  return scan;
}

}  // namespace kestrevane::parser::docx

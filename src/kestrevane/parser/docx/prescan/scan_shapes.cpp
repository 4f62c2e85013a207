/*
 * Streams through a document part once for stand-alone shapes and once for anchor wraps. In the
 * shape pass each drawing gets an entry when it opens and a frame on a stack that gathers
 * properties, colours and offsets. When the drawing closes, the frame becomes a placed shape, a
 * text box look or, for a group, nothing but its subtree end. scan_drawing_shapes must run this
 * pass before the group pass, because both write to the same scan. scan_anchor_wraps stands apart
 * and yields one record per anchor in opening order.
 */
#include "kestrevane/parser/docx/prescan/scan_shapes.h"

#include <cmath>
#include <utility>

#include "base/trim.h"
#include "kestrevane/parser/docx/prescan/drawing_tags.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/custom_geometry.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/xml/mentions.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline prescan {
namespace {

namespace geo = model::shape_geometry;
using drawingml::DrawingShapeProps;

// Leaves the code untouched and returns false when the element is no wrap element, so the caller
// can try it on every child of an anchor. Tight and through wrapping share one code.
bool wrap_code(std::string_view local, std::uint8_t& code) {
  if (local == "wrapNone") code = kWrapNone;
  else if (local == "wrapTight" || local == "wrapThrough") code = kWrapTight;
  else if (local == "wrapSquare") code = kWrapSquare;
  else if (local == "wrapTopAndBottom") code = kWrapTopAndBottom;
  else return false;
  return true;
}

// Works on points given as fractions of the shape's box, so a flip is one minus the coordinate: x
// 0.25 becomes 0.75.
model::Point mirrored(model::Point p, bool flip_h, bool flip_v) {
  return {flip_h ? 1.0 - p.x : p.x, flip_v ? 1.0 - p.y : p.y};
}

// Custom paths win over a preset, and a missing or unlisted preset falls back to a rectangle.
// Flips are worked into the coordinates of paths, lines and polygons; ellipses and rectangles look
// the same either way and carry none.
model::ShapeGeometry shape_geometry(const DrawingShapeProps& props, double width, double height) {
  const bool fh = props.flip_h;
  const bool fv = props.flip_v;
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
    // End points are in the box's own units, not fractions. A line in a 100 by 50 box runs from
    // (0, 0) to (100, 50), and with a horizontal flip from (100, 0) to (0, 50).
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
    // Corners are fractions of the box with y growing downwards, so that the flip below can mirror
    // them: the triangle's tip at (0.5, 0) moves to (0.5, 1) under a vertical flip.
    points = {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}};
  } else if (preset == "triangle") {
    points = {{0.5, 0}, {1, 1}, {0, 1}};
  } else {
    return geo::Rectangle{};
  }
  for (model::Point& p : points) p = mirrored(p, fh, fv);
  return geo::Polygon{std::move(points)};
}

// What is known of one drawing between its start and end tags. The entry is held by index because
// the entry list grows while nested drawings are read.
struct OpenShapeDrawing {
  std::size_t index = 0;
  DrawingShapeProps props;
  drawingml::ShapePropsDepth depth;
  // 0 outside a position element, 1 inside positionH, 2 inside positionV; tells which offset a
  // posOffset text belongs to.
  int axis = 0;
  bool in_offset = false;
  int groups = 0;  // shapes inside a group are the group pass's
  // Open solidFill and style references: a colour counts only inside one.
  int solid_fill = 0;
  int fill_ref = 0;
  int ln_ref = 0;
  int font_ref = 0;
  double xfrm_cx = 0.0;  // EMU, the box custom geometry is drawn in
  double xfrm_cy = 0.0;
  TextBoxShape text_box;
};

// The shape's own properties come first and win; the style's references fill the gaps,
// as Word draws a shape it has just inserted.
void assign_shape_color(OpenShapeDrawing& open, const drawingml::DrawingColor& color) {
  // A colour that could not be resolved leaves its slot empty, so a later one can still fill it.
  if (!color.color) return;
  DrawingShapeProps& props = open.props;
  const bool in_props = open.depth.sppr > 0;
  // Within the shape's properties a colour must sit in a solidFill, which keeps pattern and effect
  // colours out. Outside them one in a solidFill is turned away, and what remains must sit in a
  // style reference.
  if (in_props ? open.solid_fill == 0 : open.solid_fill > 0) return;
  // The order matters: an outline lies inside the shape's properties too, so it has to be tested
  // before the fill or its colour would be taken for the fill.
  if (open.font_ref > 0) {
    if (!open.text_box.text_color) open.text_box.text_color = color.color;
  } else if ((in_props && open.depth.ln > 0) || open.ln_ref > 0) {
    if (!props.line_color) props.line_color = color.color;
  } else if (in_props || open.fill_ref > 0) {
    if (!props.fill_color) {
      props.fill_color = color.color;
      // The opacity is stored with the colour it came with, so a style's opacity cannot end up on
      // the shape's own fill.
      props.fill_alpha = color.alpha;
    }
  }
}

// Must run while the frame is still on the stack. A text box outside a group gets its look and no
// shape; other drawings get a shape if build_shape finds something to draw.
void finish_drawing(OpenShapeDrawing& open, const std::vector<drawingml::ThemeLineStyle>& theme_lines,
                    DrawingShapeScan& scan) {
  DrawingShapeEntry& entry = scan.entries[open.index];
  // Nested drawings have added their entries by now, so the list's size is one past the last of
  // them: entry 2 with nested entries 3 and 4 gets 5, and a drawing without nested ones gets its
  // own index plus one.
  entry.subtree_end = scan.entries.size();
  const DrawingShapeProps& props = open.props;
  if (props.is_wgp) return;
  if (props.is_wsp && props.has_text_box) {
    TextBoxShape box = open.text_box;
    if (!props.no_fill) box.fill = props.fill_color;
    box.border = drawingml::resolve_shape_line_style(props, theme_lines);
    box.rotation = props.rotation;
    entry.text_box = box;
    return;
  }
  entry.shape = build_shape(props, false, theme_lines);
  if (entry.shape) scan.shapes.push_back(*entry.shape);
}

// Pass 1: one entry per drawing, nested ones included; each drawing reads only its own
// elements, not those of the drawings in its text boxes.
void scan_stand_alone_shapes(const std::string& part_xml, const std::string* theme_xml,
                             const std::vector<drawingml::ThemeLineStyle>& theme_lines, DrawingShapeScan& scan) {
  const ThemeColorMap colors = theme_xml ? parse_theme_color_scheme(*theme_xml) : ThemeColorMap{};
  const ColorMap no_mapping;
  xml::Reader reader(part_xml);
  UnreadDrawingSubtrees unread;
  std::vector<OpenShapeDrawing> stack;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (unread.skip(*event)) continue;
    const std::string_view name = event->local_name();
    if (name == "drawing" && event->opens()) {
      scan.entries.emplace_back();
      stack.push_back(OpenShapeDrawing{});
      stack.back().index = scan.entries.size() - 1;
      // An empty element brings no end event, so it is finished at once; left on the stack it
      // would take in the elements that follow.
      if (event->is(xml::EventKind::Empty)) {
        finish_drawing(stack.back(), theme_lines, scan);
        stack.pop_back();
      }
      continue;
    }
    if (stack.empty()) continue;
    OpenShapeDrawing& open = stack.back();
    // Null inside a group, which keeps the group's children from overwriting the drawing's own
    // properties.
    DrawingShapeProps* props = open.groups > 0 ? nullptr : &open.props;
    switch (event->kind) {
      case xml::EventKind::Start:
        if (props && drawingml::is_color_element(name)) {
          assign_shape_color(open, drawingml::read_color(reader, *event, colors, no_mapping));
        } else if (props && name == "gradFill" && open.depth.sppr > 0 && open.depth.ln == 0) {
          // Taken only outside the outline, or a gradient line would become the fill of the shape.
          props->gradient = drawingml::read_gradient_fill(reader, colors);
        } else if (props && name == "custGeom" && open.depth.sppr > 0) {
          // The paths are scaled to the size from the transform, which therefore has to be read
          // first; DrawingML puts the transform ahead of the geometry. An empty result leaves the
          // preset in force.
          auto geometry = drawingml::read_custom_geometry(reader, open.xfrm_cx, open.xfrm_cy);
          if (!geometry.sub_paths.empty()) props->custom_paths = std::move(geometry.sub_paths);
        } else if (props && (name == "solidFill" || name == "fillRef" || name == "fontRef")) {
          ++(name == "solidFill" ? open.solid_fill : name == "fillRef" ? open.fill_ref : open.font_ref);
        } else if (props && name == "lnRef") {
          ++open.ln_ref;
          drawingml::on_shape_props_start(open.depth, props, *event);
          // A style's line reference draws the outline, as it does for group children.
          if (props->line_style_ref) props->has_line = true;
        } else if (name == "wgp" && props) {
          // The outermost group marks the whole drawing as one. From the next event on the
          // properties are null, until the count is back to zero.
          props->is_wgp = true;
          ++open.groups;
        } else if (name == "wgp" || name == "grpSp") {
          ++open.groups;
        } else if (name == "posOffset") {
          open.in_offset = true;
        } else if (name == "positionH") {
          open.axis = 1;
        } else if (name == "positionV") {
          open.axis = 2;
        } else {
          if (name == "bodyPr" && props) read_text_box_body(*event, open.text_box);
          drawingml::on_shape_props_start(open.depth, props, *event);
        }
        break;
      case xml::EventKind::End:
        if (name == "drawing") {
          // The frame is a reference into the stack, so it is finished before it is popped.
          finish_drawing(open, theme_lines, scan);
          stack.pop_back();
        } else if ((name == "wgp" || name == "grpSp") && open.groups > 0) {
          --open.groups;
        } else if (name == "solidFill" || name == "fillRef" || name == "fontRef" || name == "lnRef") {
          int& counter = name == "solidFill" ? open.solid_fill
                         : name == "fillRef" ? open.fill_ref
                         : name == "fontRef" ? open.font_ref
                                             : open.ln_ref;
          // Inside a group these elements are not counted when they open, yet their end tags still
          // arrive here; the floor keeps the counters from going negative.
          if (counter > 0) --counter;
        } else if (name == "positionH" || name == "positionV") {
          open.axis = 0;
        } else if (name == "posOffset") {
          open.in_offset = false;
        } else {
          drawingml::on_shape_props_end(open.depth, name);
        }
        break;
      case xml::EventKind::Empty:
        if (props && drawingml::is_color_element(name)) {
          assign_shape_color(open, drawingml::read_color(reader, *event, colors, no_mapping));
          break;
        }
        if (props && name == "ext" && open.depth.sppr > 0) {
          const auto cx = drawingml::attr_local_f64(*event, "cx");
          const auto cy = drawingml::attr_local_f64(*event, "cy");
          // A missing or non-finite size counts as 0, so the box handed to the custom geometry
          // stays finite.
          open.xfrm_cx = cx && std::isfinite(*cx) ? *cx : 0.0;
          open.xfrm_cy = cy && std::isfinite(*cy) ? *cy : 0.0;
        }
        if (name == "bodyPr" && props) read_text_box_body(*event, open.text_box);
        drawingml::on_shape_props_empty(open.depth, props, *event);
        break;
      case xml::EventKind::Text:
        if (open.in_offset && props && open.axis != 0) {
          const auto text = event->text();
          if (!text) break;
          // Offsets are whole EMU, 12700 to the point: 914400 gives 72 pt. Text that does not
          // parse leaves the offset as it was.
          const auto emu = drawingml::parse_drawing_i64(qv::base::trim_white_space(text->view()));
          if (!emu) break;
          (open.axis == 1 ? props->offset_x : props->offset_y) = static_cast<double>(*emu) / 12700.0;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

void read_text_box_body(const xml::Event& body_pr, TextBoxShape& box) {
  TextBoxBodyProps props;
  read_text_box_body_props(body_pr, &props);
  box.inset_left = props.inset_left;
  box.inset_right = props.inset_right;
  box.inset_top = props.inset_top;
  box.inset_bottom = props.inset_bottom;
  const auto anchor = drawingml::attr_local_value(body_pr, "anchor");
  // Bottom is tested first, then centre; a missing or other anchor means top.
  box.text_anchor = props.anchor_bottom ? 2 : anchor == "ctr" ? 1 : 0;
  box.no_wrap = !props.wrap_text;
}

DrawingCursor<AnchorWrapInfo> scan_anchor_wraps(const std::string* part_xml) {
  DrawingCursor<AnchorWrapInfo> cursor;
  if (!part_xml || !xml::may_hold_element(*part_xml, "drawing")) return cursor;
  xml::Reader reader(*part_xml);
  UnreadDrawingSubtrees unread;
  // Names of the open elements, outermost first; its size is the current depth.
  std::vector<std::string_view> open;
  // Anchors still open: an entry is made when its anchor opens, so that anchors nested
  // in its text boxes follow it, as the converters meet them.
  std::vector<std::pair<std::size_t, std::size_t>> anchors;  // entry, depth
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (unread.skip(*event)) continue;
    const std::string_view name = event->local_name();
    if (event->opens()) {
      const std::string_view parent = open.empty() ? std::string_view{} : open.back();
      std::uint8_t code = 0;
      if (name == "anchor" && parent == "drawing") {
        AnchorWrapInfo info;
        for (const xml::Attribute& a : event->attributes()) {
          if (a.local_name() != "behindDoc") continue;
          const auto value = a.value();
          if (value && (value->view() == "true" || value->view() == "1")) info.behind_text = true;
        }
        cursor.items.push_back(info);
        // The depth is what the stack will hold once the anchor is pushed. With the drawing as
        // fifth open element the anchor records 6, and a wrap element seen at a stack size of 6 is
        // its direct child.
        if (event->is(xml::EventKind::Start)) anchors.emplace_back(cursor.items.size() - 1, open.size() + 1);
      } else if (!anchors.empty() && anchors.back().second == open.size() && wrap_code(name, code)) {
        cursor.items[anchors.back().first].wrap = code;
      }
      if (event->is(xml::EventKind::Start)) open.push_back(name);
    } else if (event->is(xml::EventKind::End)) {
      // The anchor is compared before the element is popped, since its recorded depth counts the
      // anchor itself.
      if (!anchors.empty() && anchors.back().second == open.size()) anchors.pop_back();
      if (!open.empty()) open.pop_back();
    }
  }
  return cursor;
}

std::optional<model::PlacedShape> build_shape(const DrawingShapeProps& props, bool in_group,
                                              const std::vector<drawingml::ThemeLineStyle>& theme_lines) {
  // With in_group set, a shape that holds a text box is still built; outside a group
  // finish_drawing handles it.
  if (!props.is_wsp || props.is_wgp || (!in_group && props.has_text_box)) return std::nullopt;
  model::PlacedShape placed;
  placed.width = props.extent_cx.value_or(0.0);
  placed.height = props.extent_cy.value_or(0.0);
  model::Shape& shape = placed.shape;
  shape.geometry = shape_geometry(props, placed.width, placed.height);
  shape.outline = drawingml::resolve_shape_line_style(props, theme_lines);
  if (props.gradient) {
    // Mirrors the gradient with the shape and brings the angle into 0 up to 360. An angle of 45
    // becomes 135 when flipped horizontally, 315 when flipped vertically and 225 when both.
    double a = props.flip_h ? 180.0 - props.gradient->angle : props.gradient->angle;
    if (props.flip_v) a = -a;
    a = std::fmod(a, 360.0);
    // fmod keeps the sign of its argument, so a negative angle needs one more turn.
    if (a < 0) a += 360.0;
    shape.gradient = props.gradient->stops;
    shape.gradient_angle = a;
    if (auto path = props.gradient->path) {
      if (props.flip_h) std::swap(path->left, path->right);
      if (props.flip_v) std::swap(path->top, path->bottom);
      shape.gradient_path = path;
    }
    if (!props.no_fill) shape.fill = props.gradient->stops.front().color;
  } else {
    if (!props.no_fill) shape.fill = props.fill_color;
    const bool is_line = std::holds_alternative<geo::Line>(shape.geometry);
    // Without fill and outline nothing would show. A line is kept even so, and a shape with a
    // gradient does not reach this test.
    if (!shape.fill && !is_line && !shape.outline) return std::nullopt;
  }
  shape.rotation = props.rotation;
  shape.fill_opacity = props.fill_alpha;
  placed.x = props.offset_x;
  placed.y = props.offset_y;
  placed.wrap = kWrapNone;
  return placed;
}

DrawingShapeScan scan_drawing_shapes(const std::string* part_xml, const std::string* theme_xml,
                                     const DocxFaceNames* faces) {
  DrawingShapeScan scan;
  // Every entry is made at a w:drawing; a part without one spares the theme's read too.
  if (!part_xml || !xml::may_hold_element(*part_xml, "drawing")) return scan;
  // Read once here and shared by both passes.
  const auto theme_lines =
      theme_xml ? drawingml::read_line_properties(*theme_xml) : std::vector<drawingml::ThemeLineStyle>{};
  scan_stand_alone_shapes(*part_xml, theme_xml, theme_lines, scan);
  scan_drawing_groups(*part_xml, theme_xml, theme_lines, scan, faces);
  return scan;
}

}  // namespace kestrevane::parser::docx::prescan

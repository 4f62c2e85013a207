// Passes 2 to 4 of the drawing-shape scan: text boxes inside groups, the groups' children
// mapped through the composed group transforms, and the picture offset of a canvas.
#include <cmath>
#include <limits>

#include "base/trim.h"
#include "kestrevane/parser/docx/objects/docx_reader.h"
#include "kestrevane/parser/docx/prescan/scan_shapes.h"
#include "kestrevane/parser/drawingml/drawing_attributes.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/custom_geometry.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/unescape.h"

namespace kestrevane::parser::docx::inline prescan {
namespace {

namespace dml = drawingml;
namespace geo = model::shape_geometry;
using TextBoxContent = std::vector<DocxBodyElement>;

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

ThemeColorMap read_theme_colors(const std::string* theme_xml) {
  ThemeColorMap colors;
  if (!theme_xml) return colors;
  xml::Reader reader(*theme_xml);
  bool in_scheme = false;
  std::optional<std::string> slot;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->is(xml::EventKind::End)) {
      if (name == "clrScheme") break;
      if (slot && name == *slot) slot.reset();
      continue;
    }
    if (!event->opens()) continue;
    if (name == "clrScheme") {
      in_scheme = event->is(xml::EventKind::Start);
    } else if (in_scheme && !slot && event->is(xml::EventKind::Start)) {
      slot = std::string(name);
    } else if (in_scheme && slot) {
      if (const auto rgb = dml::simple_color_from_element(*event)) colors.emplace(*slot, *rgb);
    }
  }
  return colors;
}

// Pass 2: the text of every text box inside a group, read back as document content.
std::vector<TextBoxContent> capture_group_text_boxes(const std::string& part_xml, const DocxFaceNames* faces) {
  std::vector<TextBoxContent> contents;
  xml::Reader reader(part_xml);
  int groups = 0;
  std::optional<std::string> buffer;
  int nesting = 0;
  UnreadDrawingSubtrees unread;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (!buffer) {
      if (unread.skip(*event)) continue;
      if (event->is(xml::EventKind::Start) && name == "wgp") ++groups;
      if (event->is(xml::EventKind::End) && name == "wgp" && groups > 0) --groups;
      if (event->is(xml::EventKind::Start) && name == "txbxContent" && groups > 0) {
        buffer.emplace();
        nesting = 1;
      }
      continue;
    }
    if (name == "txbxContent" && event->is(xml::EventKind::Start)) ++nesting;
    if (name == "txbxContent" && event->is(xml::EventKind::End) && --nesting == 0) {
      TextBoxContent content;
      if (xml::is_valid_utf8(*buffer)) {
        const std::string document =
            R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
            R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
            R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
            R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
            R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")"
            R"( xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><w:body>)" +
            *buffer + "</w:body></w:document>";
        if (auto body = read_docx_body(document, faces)) {
          for (DocxBodyElement& element : body->children) {
            if (element.kind == DocxBodyKind::Paragraph || element.kind == DocxBodyKind::Table) {
              content.push_back(std::move(element));
            }
          }
        }
      }
      contents.push_back(std::move(content));
      buffer.reset();
      continue;
    }
    *buffer += event->raw;
  }
  return contents;
}

struct GroupTransform {
  double sx = 1.0;
  double sy = 1.0;
  double tx = 0.0;
  double ty = 0.0;
};

struct GroupXfrm {
  double off_x = 0, off_y = 0, ext_cx = 0, ext_cy = 0, ch_off_x = 0, ch_off_y = 0, ch_ext_cx = 0, ch_ext_cy = 0;
};

struct GroupDrawingState {
  std::size_t index = 0;
  std::optional<GroupXfrm> group_xfrm;
  std::optional<dml::DrawingShapeProps> props;
  TextBoxContent content;
  GroupTransform transform;
  double xfrm_off_x = 0, xfrm_off_y = 0, xfrm_ext_cx = 0, xfrm_ext_cy = 0;
  double inset_top = 0, inset_right = 0, inset_bottom = 0, inset_left = 0;
  int sppr = 0, xfrm = 0, ln = 0, fill_ref = 0, ln_ref = 0, font_ref = 0, grp_sp_pr = 0, grp_xfrm = 0;
  std::optional<model::Rgb> text_color;
  std::uint8_t text_anchor = 0;
  std::vector<GroupTransform> transforms;
  std::vector<DrawingGroupItem> items;
  double origin_x = 0, origin_y = 0;
  bool in_group = false;
  bool in_offset = false;
  int axis = 0;
  std::uint8_t wrap = kWrapNone;
  // The child being read is a picture, not a shape.
  bool picture = false;
  std::optional<std::string> picture_id;
  std::optional<PictureCrop> picture_crop;
  // Groups nested past the bound: their whole subtree is passed over.
  std::size_t skipped_groups = 0;
};

// Non-finite values read as not given.
double local_number(const xml::Event& tag, std::string_view key) {
  const auto v = dml::attr_local_f64(tag, key);
  return v && std::isfinite(*v) ? *v : 0.0;
}

bool finite_item(const DrawingGroupItem& item) {
  return std::isfinite(item.width) && std::isfinite(item.height) && std::isfinite(item.x) && std::isfinite(item.y);
}

void finish_shape(GroupDrawingState& s, const std::vector<dml::ThemeLineStyle>& theme_lines) {
  if (!s.props) return;
  dml::DrawingShapeProps props = std::move(*s.props);
  s.props.reset();
  const GroupTransform& t = s.transform;
  DrawingGroupItem item;
  item.width = std::fabs(t.sx) * s.xfrm_ext_cx / 12700.0;
  item.height = std::fabs(t.sy) * s.xfrm_ext_cy / 12700.0;
  item.x = (t.sx * s.xfrm_off_x + t.tx) / 12700.0 + s.origin_x;
  item.y = (t.sy * s.xfrm_off_y + t.ty) / 12700.0 + s.origin_y;
  // A child whose box is not finite would hand infinities to the writer: left out.
  if (!finite_item(item)) return;
  props.extent_cx = item.width;
  props.extent_cy = item.height;
  props.offset_x = item.x;
  props.offset_y = item.y;
  if (s.picture) {
    s.picture = false;
    if (!s.picture_id) return;
    item.picture_id = std::move(s.picture_id);
    item.picture_crop = s.picture_crop;
    s.picture_id.reset();
    s.picture_crop.reset();
    item.rotation = props.rotation;
    item.wrap = s.wrap;
    s.items.push_back(std::move(item));
    return;
  }
  item.shape = build_shape(props, true, theme_lines);
  item.inset_top = s.inset_top;
  item.inset_right = s.inset_right;
  item.inset_bottom = s.inset_bottom;
  item.inset_left = s.inset_left;
  if (item.shape) {
    const auto& geometry = item.shape->shape.geometry;
    if (std::holds_alternative<geo::Ellipse>(geometry)) {
      constexpr double k = 0.1464466094067262;
      item.inset_left += k * item.width;
      item.inset_right += k * item.width;
      item.inset_top += k * item.height;
      item.inset_bottom += k * item.height;
    } else if (const auto* polygon = std::get_if<geo::Polygon>(&geometry)) {
      const std::vector<model::Point> triangle = {{0.5, 0}, {1, 1}, {0, 1}};
      const std::vector<model::Point> diamond = {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}};
      if (polygon->points == triangle) {
        item.inset_left += 0.25 * item.width;
        item.inset_right += 0.25 * item.width;
        item.inset_top += 0.5 * item.height;
      } else if (polygon->points == diamond) {
        item.inset_left += 0.25 * item.width;
        item.inset_right += 0.25 * item.width;
        item.inset_top += 0.25 * item.height;
        item.inset_bottom += 0.25 * item.height;
      }
    }
  }
  if (!item.shape && s.content.empty()) return;
  item.rotation = props.rotation;
  item.content = std::move(s.content);
  s.content.clear();
  item.text_color = s.text_color;
  item.text_anchor = s.text_anchor;
  item.wrap = s.wrap;
  s.items.push_back(std::move(item));
}

void assign_color(GroupDrawingState& s, const dml::DrawingColor& color) {
  if (!color.color) return;
  dml::DrawingShapeProps& p = *s.props;
  if (s.font_ref > 0) {
    s.text_color = color.color;
  } else if (s.ln > 0 || s.ln_ref > 0) {
    if (!p.line_color) p.line_color = color.color;
    p.has_line = true;
  } else if (!p.fill_color) {
    p.fill_color = color.color;
    p.fill_alpha = color.alpha;
  }
}

void compose_group_transform(GroupDrawingState& s) {
  if (s.transforms.empty()) return;
  const GroupXfrm& g = *s.group_xfrm;
  const double sx = std::fabs(g.ch_ext_cx) > kEpsilon ? g.ext_cx / g.ch_ext_cx : 1.0;
  const double sy = std::fabs(g.ch_ext_cy) > kEpsilon ? g.ext_cy / g.ch_ext_cy : 1.0;
  const GroupTransform parent = s.transforms.size() >= 2 ? s.transforms[s.transforms.size() - 2] : GroupTransform{};
  s.transforms.back() = GroupTransform{sx * parent.sx, sy * parent.sy, (g.off_x - sx * g.ch_off_x) * parent.sx + parent.tx,
                                       (g.off_y - sy * g.ch_off_y) * parent.sy + parent.ty};
}

void open_line(dml::DrawingShapeProps& p, const xml::Event& tag) {
  p.has_line = true;
  if (const auto w = dml::attr_emu_int_pt(tag, "w")) p.line_width = w;
  const std::uint8_t cap = dml::parse_line_cap(tag);
  if (cap != dml::kNoCode) p.line_cap = cap;
}

void fallback(GroupDrawingState& s, const xml::Event& tag, std::string_view name) {
  if (s.grp_xfrm > 0) {
    if (!s.group_xfrm) return;
    GroupXfrm& g = *s.group_xfrm;
    if (name == "off") g.off_x = local_number(tag, "x"), g.off_y = local_number(tag, "y");
    if (name == "ext") g.ext_cx = local_number(tag, "cx"), g.ext_cy = local_number(tag, "cy");
    if (name == "chOff") g.ch_off_x = local_number(tag, "x"), g.ch_off_y = local_number(tag, "y");
    if (name == "chExt") g.ch_ext_cx = local_number(tag, "cx"), g.ch_ext_cy = local_number(tag, "cy");
    return;
  }
  if (!s.props) return;
  if (s.xfrm > 0) {
    if (name == "off") s.xfrm_off_x = local_number(tag, "x"), s.xfrm_off_y = local_number(tag, "y");
    if (name == "ext") s.xfrm_ext_cx = local_number(tag, "cx"), s.xfrm_ext_cy = local_number(tag, "cy");
  }
  dml::apply_shape_property_element(&*s.props, name, tag, s.sppr, s.ln);
}

bool colour_scope(const GroupDrawingState& s) {
  return s.props && (s.sppr > 0 || s.ln > 0 || s.fill_ref > 0 || s.ln_ref > 0 || s.font_ref > 0);
}

// A group picture's blip and crop; true when the tag was one of them.
bool read_group_picture(GroupDrawingState& s, const xml::Event& tag, std::string_view name) {
  if (!s.picture || !s.props) return false;
  if (name == "blip") {
    if (!s.picture_id) s.picture_id = dml::attr_local_value(tag, "embed");
    return true;
  }
  if (name == "srcRect") {
    s.picture_crop = read_picture_crop(tag);
    return true;
  }
  return false;
}

void on_group_start(GroupDrawingState& s, xml::Reader& reader, const xml::Event& tag, std::string_view name,
                    const ThemeColorMap& colors, const std::vector<TextBoxContent>& boxes, std::size_t& box_counter,
                    bool nested_box, const std::vector<dml::ThemeLineStyle>& theme_lines) {
  const ColorMap no_mapping;
  if (read_group_picture(s, tag, name)) return;
  if (dml::is_color_element(name) && colour_scope(s)) {
    assign_color(s, dml::read_color(reader, tag, colors, no_mapping));
    return;
  }
  if (name == "gradFill" && s.props && s.sppr > 0 && s.ln == 0) {
    s.props->gradient = dml::read_gradient_fill(reader, colors);
    return;
  }
  if (name == "custGeom" && s.props && s.sppr > 0) {
    auto geometry = dml::read_custom_geometry(reader, s.xfrm_ext_cx, s.xfrm_ext_cy);
    if (!geometry.sub_paths.empty()) s.props->custom_paths = std::move(geometry.sub_paths);
    return;
  }
  if (name == "ln" && s.props) {
    ++s.ln;
    open_line(*s.props, tag);
  } else if ((name == "wsp" || name == "pic") && s.in_group) {
    finish_shape(s, theme_lines);
    s.props.emplace();
    s.props->is_wsp = name == "wsp";
    s.picture = name == "pic";
    s.picture_id.reset();
    s.picture_crop.reset();
    s.content.clear();
    s.transform = s.transforms.empty() ? GroupTransform{} : s.transforms.back();
    s.xfrm_off_x = s.xfrm_off_y = s.xfrm_ext_cx = s.xfrm_ext_cy = 0;
    s.inset_top = s.inset_right = s.inset_bottom = s.inset_left = 0;
    s.sppr = s.xfrm = s.ln = s.fill_ref = s.ln_ref = s.font_ref = 0;
    s.text_color.reset();
    s.text_anchor = 0;
  } else if (name == "wgp") {
    s.in_group = true;
    s.transforms.push_back(GroupTransform{});
  } else if (name == "xfrm" && s.props && s.sppr > 0) {
    ++s.xfrm;
    s.props->flip_h = dml::attr_local_flag(tag, "flipH");
    s.props->flip_v = dml::attr_local_flag(tag, "flipV");
    s.props->rotation = dml::rotation_degrees(tag);
  } else if (name == "xfrm" && s.props) {
    // An xfrm outside spPr is the shape's no business.
  } else if (name == "xfrm" && !s.props && s.grp_sp_pr > 0) {
    ++s.grp_xfrm;
  } else if (name == "txbx" && s.props) {
    s.props->has_text_box = true;
    if (nested_box) {
      s.content.clear();
    } else {
      s.content = box_counter < boxes.size() ? boxes[box_counter] : TextBoxContent{};
      ++box_counter;
    }
  } else if (name == "spPr" && s.props) {
    ++s.sppr;
  } else if (name == "lnRef" && s.props) {
    ++s.ln_ref;
    const auto idx = dml::attr_local_f64(tag, "idx");
    if (idx && *idx > 0) {
      s.props->has_line = true;
      const auto text = dml::attr_local_value(tag, "idx");
      const auto ref = text ? drawingml::parse_opt_u64(*text) : std::nullopt;
      s.props->line_style_ref = ref && *ref > 0 ? ref : std::nullopt;
    }
  } else if (name == "grpSp" && s.in_group) {
    s.transforms.push_back(s.transforms.empty() ? GroupTransform{} : s.transforms.back());
  } else if (name == "bodyPr" && s.props) {
    const auto anchor = dml::attr_local_value(tag, "anchor");
    s.text_anchor = anchor == "b" ? 2 : anchor == "ctr" ? 1 : 0;
    s.inset_left = dml::attr_emu_int_pt(tag, "lIns").value_or(0.0);
    s.inset_top = dml::attr_emu_int_pt(tag, "tIns").value_or(0.0);
    s.inset_right = dml::attr_emu_int_pt(tag, "rIns").value_or(0.0);
    s.inset_bottom = dml::attr_emu_int_pt(tag, "bIns").value_or(0.0);
  } else if ((name == "fillRef" || name == "fontRef") && s.props) {
    ++(name == "fillRef" ? s.fill_ref : s.font_ref);
  } else if (name == "grpSpPr" && s.in_group) {
    ++s.grp_sp_pr;
    s.group_xfrm = GroupXfrm{};
  } else if (name == "posOffset") {
    s.in_offset = true;
  } else if (name == "positionH" || name == "positionV") {
    s.axis = name == "positionH" ? 1 : 2;
  } else if (name == "wrapSquare") {
    s.wrap = kWrapSquare;
  } else if (name == "wrapTight") {
    s.wrap = kWrapTight;
  } else if (name == "wrapTopAndBottom") {
    s.wrap = kWrapTopAndBottom;
  } else {
    fallback(s, tag, name);
  }
}

void on_group_empty(GroupDrawingState& s, const xml::Event& tag, std::string_view name, const ThemeColorMap& colors) {
  if (read_group_picture(s, tag, name)) return;
  if (dml::is_color_element(name) && colour_scope(s)) {
    assign_color(s, dml::DrawingColor{dml::color_from_element(tag, colors, {}), std::nullopt});
  } else if (name == "lnRef" && s.props) {
    const auto text = dml::attr_local_value(tag, "idx");
    const auto idx = text ? drawingml::parse_opt_u64(*text) : std::nullopt;
    if (idx && *idx > 0) {
      s.props->line_style_ref = idx;
      s.props->has_line = true;
    }
  } else if (name == "ln" && s.props) {
    open_line(*s.props, tag);
  } else if (name == "wrapSquare" || name == "wrapTight" || name == "wrapTopAndBottom") {
    // Word writes the wrap elements self-closing; read only as start tags they would
    // never take effect.
    s.wrap = name == "wrapSquare" ? kWrapSquare : name == "wrapTight" ? kWrapTight : kWrapTopAndBottom;
  } else {
    fallback(s, tag, name);
  }
}

void decrement(int& counter) {
  if (counter > 0) --counter;
}

void on_group_end(GroupDrawingState& s, std::string_view name, const std::vector<dml::ThemeLineStyle>& theme_lines) {
  if (name == "wsp" || (name == "pic" && s.picture)) {
    finish_shape(s, theme_lines);
  } else if (name == "wgp" || name == "grpSp") {
    if (s.in_group && !s.transforms.empty()) s.transforms.pop_back();
  } else if (s.props && name == "ln") {
    decrement(s.ln);
  } else if (s.props && name == "spPr") {
    decrement(s.sppr);
  } else if (s.props && name == "lnRef") {
    decrement(s.ln_ref);
  } else if (s.props && name == "fillRef") {
    decrement(s.fill_ref);
  } else if (s.props && name == "fontRef") {
    decrement(s.font_ref);
  } else if (name == "grpSpPr") {
    decrement(s.grp_sp_pr);
  } else if (name == "xfrm") {
    if (s.props && s.xfrm > 0) {
      --s.xfrm;
    } else if (s.grp_xfrm > 0 && --s.grp_xfrm == 0 && s.group_xfrm) {
      compose_group_transform(s);
      s.group_xfrm.reset();
    }
  } else if (name == "positionH" || name == "positionV") {
    s.axis = 0;
  } else if (name == "posOffset") {
    s.in_offset = false;
  }
}

void scan_groups(const std::string& part_xml, const ThemeColorMap& colors, const std::vector<TextBoxContent>& boxes,
                 const std::vector<dml::ThemeLineStyle>& theme_lines, DrawingShapeScan& scan) {
  xml::Reader reader(part_xml);
  std::vector<GroupDrawingState> stack;
  std::size_t box_counter = 0;
  std::size_t open_groups = 0;
  std::size_t captured_depth = 0;
  UnreadDrawingSubtrees unread;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (unread.skip(*event)) continue;
    const std::string_view name = event->local_name();
    const bool is_group = name == "wgp" || name == "grpSp";
    // The same bookkeeping as the capture pass, so that only the text boxes it captured
    // are numbered: one nested in a captured box is part of that box's text.
    bool nested_box = captured_depth > 0;
    if (name == "txbxContent" && event->is(xml::EventKind::Start)) {
      if (captured_depth > 0 || open_groups > 0) ++captured_depth;
    } else if (name == "txbxContent" && event->is(xml::EventKind::End)) {
      if (captured_depth > 0) --captured_depth;
    } else if (name == "wgp" && captured_depth == 0) {
      if (event->is(xml::EventKind::Start)) ++open_groups;
      if (event->is(xml::EventKind::End) && open_groups > 0) --open_groups;
    }
    if (event->is(xml::EventKind::Empty) && name == "drawing") {
      scan.groups.emplace_back();
      continue;
    }
    if (event->is(xml::EventKind::Start) && name == "drawing") {
      scan.groups.emplace_back();
      stack.push_back(GroupDrawingState{});
      stack.back().index = scan.groups.size() - 1;
      continue;
    }
    if (stack.empty()) continue;
    GroupDrawingState& s = stack.back();
    if (s.skipped_groups > 0) {
      if (event->is(xml::EventKind::Start) && is_group) ++s.skipped_groups;
      if (event->is(xml::EventKind::End) && is_group) --s.skipped_groups;
      if (event->is(xml::EventKind::Start) && name == "txbx" && !nested_box) ++box_counter;
      continue;
    }
    switch (event->kind) {
      case xml::EventKind::Start:
        if (is_group && s.transforms.size() >= kMaxGroupDepth) {
          s.skipped_groups = 1;
          scan.deep_group_skipped = true;
          break;
        }
        on_group_start(s, reader, *event, name, colors, boxes, box_counter, nested_box, theme_lines);
        break;
      case xml::EventKind::Empty:
        on_group_empty(s, *event, name, colors);
        break;
      case xml::EventKind::End:
        if (name == "drawing") {
          GroupDrawingState done = std::move(stack.back());
          stack.pop_back();
          finish_shape(done, theme_lines);
          if (done.in_group) scan.groups[done.index] = std::move(done.items);
        } else {
          on_group_end(s, name, theme_lines);
        }
        break;
      case xml::EventKind::Text:
        if (s.in_offset && s.axis != 0) {
          const auto text = event->text();
          const auto value = text ? dml::parse_drawing_f64(qv::base::trim_white_space(text->view())) : std::nullopt;
          // A position that is not finite counts as invalid.
          if (value && std::isfinite(*value / 12700.0)) (s.axis == 1 ? s.origin_x : s.origin_y) = *value / 12700.0;
        }
        break;
      default:
        break;
    }
  }
}

struct CanvasEntry {
  std::size_t index = 0;
  std::optional<std::pair<double, double>> offset;
  int pic = 0, sppr = 0, xfrm = 0;
  bool canvas = false;
};

void scan_canvases(const std::string& part_xml, DrawingShapeScan& scan) {
  xml::Reader reader(part_xml);
  std::vector<CanvasEntry> stack;
  UnreadDrawingSubtrees unread;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (unread.skip(*event)) continue;
    const std::string_view name = event->local_name();
    if (event->is(xml::EventKind::Empty) && name == "drawing") {
      scan.canvas_offsets.emplace_back();
      continue;
    }
    if (event->is(xml::EventKind::Start) && name == "drawing") {
      scan.canvas_offsets.emplace_back();
      stack.push_back(CanvasEntry{scan.canvas_offsets.size() - 1, std::nullopt, 0, 0, 0, false});
      continue;
    }
    if (stack.empty()) continue;
    CanvasEntry& e = stack.back();
    if (event->is(xml::EventKind::End)) {
      if (name == "pic") decrement(e.pic);
      if (name == "spPr") decrement(e.sppr);
      if (name == "xfrm") decrement(e.xfrm);
      if (name == "drawing") {
        scan.canvas_offsets[e.index] = e.offset;
        stack.pop_back();
      }
      continue;
    }
    if (!event->opens()) continue;
    if (event->is(xml::EventKind::Start)) {
      if (name == "graphicData") {
        const auto uri = dml::attr_local_value(*event, "uri");
        if (uri && uri->size() > 20 && uri->ends_with("/wordprocessingCanvas")) e.canvas = true;
        continue;
      }
      if (name == "pic" && e.canvas) {
        ++e.pic;
        continue;
      }
      if (name == "spPr" && e.pic > 0) {
        ++e.sppr;
        continue;
      }
      if (name == "xfrm" && e.sppr > 0) {
        ++e.xfrm;
        continue;
      }
    }
    if (e.xfrm > 0 && name == "off") {
      const auto x = dml::attr_local_f64(*event, "x");
      const auto y = dml::attr_local_f64(*event, "y");
      if (x && y && std::isfinite(*x / 12700.0) && std::isfinite(*y / 12700.0)) {
        e.offset = std::pair{*x / 12700.0, *y / 12700.0};
      }
    }
  }
}

}  // namespace

void scan_drawing_groups(const std::string& part_xml, const std::string* theme_xml,
                         const std::vector<dml::ThemeLineStyle>& theme_lines, DrawingShapeScan& scan,
                         const DocxFaceNames* faces) {
  const ThemeColorMap colors = read_theme_colors(theme_xml);
  const std::vector<TextBoxContent> boxes = capture_group_text_boxes(part_xml, faces);
  scan_groups(part_xml, colors, boxes, theme_lines, scan);
  scan_canvases(part_xml, scan);
}

}  // namespace kestrevane::parser::docx::prescan

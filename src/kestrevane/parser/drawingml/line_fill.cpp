/*
 * Collects outline, fill and geometry settings of a drawing shape into plain records. The
 * on_shape_props_* handlers take the shape's events one by one and count open spPr and ln elements
 * in ShapePropsDepth; apply_shape_property_element reads those counts to tell an outline's colour
 * or noFill from the shape's own. Once all events are in, resolve_shape_line_style joins the
 * record with the theme entries that read_line_properties gathered. The gradient reader works
 * differently: it pulls events itself and passes each opening one to a GradientPathReader.
 */
#include "kestrevane/parser/drawingml/line_fill.h"

#include <cmath>

#include "kestrevane/parser/drawingml/drawing_attributes.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/shape_elements.h"
#include "kestrevane/parser/drawingml/text_properties.h"

namespace kestrevane::parser::drawingml {
namespace {

// The join stays kNoCode here because it is written as a child element of ln, not as an attribute;
// read_line_properties fills it in when it meets that child.
ThemeLineStyle theme_line_entry(const xml::Event& tag) {
  return ThemeLineStyle{line_width_emu(tag), kNoCode, parse_line_cap(tag)};
}

// Width and cap are stored only when written, so a later ln without them keeps the earlier values.
// has_line is set even for an ln with no attributes, since resolve_shape_line_style gives no
// outline without it.
void open_line(DrawingShapeProps& props, const xml::Event& tag) {
  props.has_line = true;
  if (const auto w = attr_emu_int_pt(tag, "w")) props.line_width = w;
  const std::uint8_t cap = parse_line_cap(tag);
  if (cap != kNoCode) props.line_cap = cap;
}

// An idx of 0 is dropped, so a stored line_style_ref is at least 1 and the unsigned subtraction in
// resolve_shape_line_style cannot wrap around.
void read_line_style_ref(DrawingShapeProps& props, const xml::Event& tag) {
  const auto text = attr_local_value(tag, "idx");
  const auto idx = text ? parse_opt_u64(*text) : std::nullopt;
  if (idx && *idx > 0) props.line_style_ref = idx;
}

// A theme entry that names no join or cap falls back to code 0, which is a round join or a flat
// cap.
std::uint8_t theme_code(std::uint8_t code) { return code == kNoCode ? 0 : code; }

}  // namespace

// A missing or unknown cap gives kNoCode rather than 0, so callers can tell "not written" from an
// explicit flat cap.
std::uint8_t parse_line_cap(const xml::Event& tag) {
  const auto cap = attr_value(tag, "cap");
  if (!cap) return kNoCode;
  if (*cap == "sq") return 2;
  if (*cap == "rnd") return 1;
  if (*cap == "flat") return 0;
  return kNoCode;
}

// Takes an element name and answers kNoCode for all but the three joins, so callers can pass it
// whatever child of ln they meet.
std::uint8_t parse_line_join(std::string_view local_name) {
  if (local_name == "round") return 0;
  if (local_name == "bevel") return 1;
  if (local_name == "miter") return 2;
  return kNoCode;
}

bool line_end_visible(const xml::Event& tag) {
  const auto type = attr_local_value(tag, "type");
  return !type || *type != "none";
}

// Entry order matters: a shape's lnRef idx picks an entry by position, so each outermost ln in the
// list adds one entry, even when it is empty or has no join.
std::vector<ThemeLineStyle> read_line_properties(std::string_view theme_xml) {
  std::vector<ThemeLineStyle> entries;
  xml::Reader reader(theme_xml);
  bool in_list = false;
  int ln_depth = 0;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->is(xml::EventKind::End)) {
      if (!in_list) continue;
      if (name == "ln" && ln_depth > 0) --ln_depth;
      // Nothing after the list is needed, so the rest of the theme is left unread.
      if (name == "lnStyleLst") break;
      continue;
    }
    if (!event->opens()) continue;
    const bool start = event->is(xml::EventKind::Start);
    if (start && name == "lnStyleLst") {
      in_list = true;
      continue;
    }
    if (!in_list) continue;
    if (name == "ln") {
      // An ln nested in another adds no entry, which would shift the positions of those after it.
      // An empty ln adds its entry but leaves the depth alone, as no end event follows to lower
      // it.
      if (ln_depth == 0) entries.push_back(theme_line_entry(*event));
      if (start) ++ln_depth;
      continue;
    }
    if (ln_depth == 1 && !entries.empty()) {
      const std::uint8_t join = parse_line_join(name);
      if (join != kNoCode) entries.back().join = join;
    }
  }
  return entries;
}

// The path element has to come before its fillToRect. A kind other than the three known ones
// clears path_, and a fillToRect that follows is then ignored.
void GradientPathReader::on_element(const xml::Event& tag) {
  const std::string_view name = tag.local_name();
  if (name == "path") {
    const auto kind = attr_value(tag, "path");
    path_.reset();
    if (kind == "circle") path_ = model::GradientPath{0};
    else if (kind == "rect") path_ = model::GradientPath{1};
    else if (kind == "shape") path_ = model::GradientPath{2};
  } else if (name == "fillToRect" && path_) {
    // Each side as a percentage; one not written stands at that edge.
    const auto side = [&](std::string_view key) {
      // Text that does not parse, or parses to a value that is not finite, gives 0 just like a
      // missing side.
      const auto text = attr_value(tag, key);
      const auto value = text ? parse_scale_value(*text) : std::nullopt;
      return value && std::isfinite(*value) ? *value : 0.0;
    };
    path_->left = side("l");
    path_->top = side("t");
    path_->right = side("r");
    path_->bottom = side("b");
  }
}

// A gs element sets the pending position and the next colour that resolves turns it into a stop. A
// gs without a usable position therefore yields no stop, whatever colour it holds.
std::optional<GradientFill> read_gradient_fill(xml::Reader& reader, const ThemeColorMap& theme) {
  const ColorMap no_mapping;
  GradientFill fill;
  GradientPathReader path;
  std::optional<double> pending;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->is(xml::EventKind::End)) {
      if (name == "gradFill") break;
      continue;
    }
    if (!event->opens()) continue;
    path.on_element(*event);
    if (name == "gs") {
      // A position that is not finite counts as absent, as it would reach markup.
      const auto pos = attr_f64(*event, "pos");
      // Positions are in thousandths of a percent: 50000 gives 0.5.
      pending = pos && std::isfinite(*pos / 100000.0) ? std::optional<double>(*pos / 100000.0) : std::nullopt;
    } else if (name == "lin") {
      const auto ang = attr_f64(*event, "ang");
      if (ang && std::isfinite(*ang)) {
        // Angles are in 60000ths of a degree and fmod keeps the sign, so negative results need a
        // full turn added: -5400000 gives -90, then 270. 21600000 gives 360, then 0.
        double degrees = std::fmod(*ang / 60000.0, 360.0);
        if (degrees < 0) degrees += 360.0;
        fill.angle = degrees;
      }
    } else if (is_color_element(name)) {
      const auto color = read_color(reader, *event, theme, no_mapping).color;
      if (pending && color) {
        fill.stops.push_back(model::GradientStop{*pending, *color});
        // Clearing the position lets one gs give at most one stop.
        pending.reset();
      }
    }
  }
  if (fill.stops.size() < 2) return std::nullopt;
  fill.path = path.path();
  return fill;
}

// Handles the elements that need no depth change of their own. Colours and noFill count only
// inside spPr, and there go to the outline while an ln is open, otherwise to the fill.
void apply_shape_property_element(DrawingShapeProps* props, std::string_view name, const xml::Event& tag,
                                  int sppr, int ln) {
  if (!props) return;
  if (name == "wsp") {
    props->is_wsp = true;
  } else if (name == "wgp") {
    props->is_wgp = true;
  } else if (name == "txbx") {
    props->has_text_box = true;
  } else if (name == "xfrm") {
    // Flips and rotation are assigned outright, so a later xfrm without them clears what an
    // earlier one set; the extent below keeps its old value instead.
    props->flip_h = attr_local_flag(tag, "flipH");
    props->flip_v = attr_local_flag(tag, "flipV");
    props->rotation = rotation_degrees(tag);
  } else if (name == "extent") {
    if (const auto cx = attr_emu_int_pt(tag, "cx")) props->extent_cx = cx;
    if (const auto cy = attr_emu_int_pt(tag, "cy")) props->extent_cy = cy;
  } else if (name == "bodyPr") {
    props->inset_left = attr_emu_int_pt(tag, "lIns");
    props->inset_top = attr_emu_int_pt(tag, "tIns");
    props->inset_right = attr_emu_int_pt(tag, "rIns");
    props->inset_bottom = attr_emu_int_pt(tag, "bIns");
  } else if (name == "noFill" && sppr > 0) {
    (ln > 0 ? props->line_no_fill : props->no_fill) = true;
  } else if (is_color_element(name) && sppr > 0) {
    // The scanners read colours with the theme first; this serves those without one.
    if (const auto color = simple_color_from_element(tag)) {
      // The first colour wins: one already in the slot, for instance put there by a scanner that
      // knows the theme, is not replaced.
      auto& slot = ln > 0 ? props->line_color : props->fill_color;
      if (!slot) slot = color;
    }
  } else if ((name == "headEnd" || name == "tailEnd") && ln > 0) {
    (name == "headEnd" ? props->head_end : props->tail_end) = line_end_visible(tag);
  } else if (name == "prstGeom") {
    if (auto prst = attr_local_value(tag, "prst")) props->preset = std::move(prst);
  } else if (name == "prstDash" && ln > 0) {
    const std::uint8_t dash = parse_preset_dash(attr_local_value(tag, "val"));
    // 255 is no dash style, so it becomes 0 before resolve_shape_line_style casts the code to the
    // enum.
    props->line_dash = dash == 255 ? 0 : dash;
  } else if (ln > 0) {
    const std::uint8_t join = parse_line_join(name);
    if (join != kNoCode) props->line_join = join;
  }
}

// The counts rise only when there is a record to fill. Every element other than spPr, ln and lnRef
// goes on to apply_shape_property_element with the current counts.
void on_shape_props_start(ShapePropsDepth& depth, DrawingShapeProps* props, const xml::Event& tag) {
  const std::string_view name = tag.local_name();
  if (props && name == "spPr") {
    ++depth.sppr;
  } else if (props && name == "ln") {
    ++depth.ln;
    open_line(*props, tag);
  } else if (props && name == "lnRef") {
    read_line_style_ref(*props, tag);
  } else {
    apply_shape_property_element(props, name, tag, depth.sppr, depth.ln);
  }
}

// An empty element has no end event, so the counts must not rise here. An empty ln still opens a
// line.
void on_shape_props_empty(ShapePropsDepth& depth, DrawingShapeProps* props, const xml::Event& tag) {
  const std::string_view name = tag.local_name();
  if (props && name == "ln") {
    open_line(*props, tag);
  } else if (props && name == "lnRef") {
    read_line_style_ref(*props, tag);
  } else {
    apply_shape_property_element(props, name, tag, depth.sppr, depth.ln);
  }
}

// The checks against zero keep an end tag whose start was not counted, as when props was null,
// from driving a count negative.
void on_shape_props_end(ShapePropsDepth& depth, std::string_view local_name) {
  if (local_name == "ln" && depth.ln > 0) --depth.ln;
  if (local_name == "spPr" && depth.sppr > 0) --depth.sppr;
}

std::optional<model::LineStyle> resolve_shape_line_style(const DrawingShapeProps& props,
                                                         const std::vector<ThemeLineStyle>& theme_lines) {
  // An explicit noFill on the outline beats every other line property.
  if (props.line_no_fill || !props.has_line) return std::nullopt;
  model::LineStyle line;
  // A missing, zero or negative width becomes 0.75 pt.
  line.width = props.line_width && *props.line_width > 0 ? *props.line_width : 0.75;
  line.color = props.line_color.value_or(model::Rgb{0, 0, 0});
  line.dash = static_cast<model::DashStyle>(props.line_dash);
  const ThemeLineStyle* theme = nullptr;
  // The reference counts from 1, so idx 2 takes entry 1. One past the end of the list leaves theme
  // null and the fallbacks below apply.
  if (props.line_style_ref && *props.line_style_ref - 1 < theme_lines.size()) {
    theme = &theme_lines[*props.line_style_ref - 1];
  }
  // The shape's own join comes first, then the theme entry's, then 0. With no join on the shape, a
  // theme entry with miter gives 2 and one without a join gives 0. The cap follows the same order.
  line.join = props.line_join != kNoCode ? props.line_join : theme ? theme_code(theme->join) : 0;
  line.cap = props.line_cap != kNoCode ? props.line_cap : theme ? theme_code(theme->cap) : 0;
  return line;
}

}  // namespace kestrevane::parser::drawingml

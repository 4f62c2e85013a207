/*
 * Applies one self-closing DrawingML element to the reading state of the current shape, picture or
 * frame. An element's name alone does not say what it belongs to, so the context flags in
 * ShapeReadState decide which field it fills. handle_shape_empty_element offers the element to
 * four handlers in turn; one that returns true has consumed it, and false passes it on. Colours go
 * to an open style reference first, else through route_color_to_target. The small parsers at the
 * end turn attribute text into fractions and codes, with a fixed answer for missing values.
 */
#include "kestrevane/parser/drawingml/shape_elements.h"

#include <algorithm>
#include <cmath>

#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/line_fill.h"
#include "kestrevane/parser/drawingml/picture_tile.h"

namespace kestrevane::parser::drawingml {

namespace {

// The result is a view into the same characters, so it must not outlive them. The casts matter
// because std::isspace is undefined for negative char values.
std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The first open context wins, and null means that no transform is being read. The pointer leads
// into the state itself, so writes through it are kept.
XfrmBox* open_box(ShapeReadState& s) {
  if (s.in_text_xfrm) return &s.text_xfrm;
  if (s.in_shape_xfrm) return &s.shape_xfrm;
  if (s.in_picture_xfrm) return &s.picture_xfrm;
  if (s.in_frame_xfrm) return &s.frame_xfrm;
  return nullptr;
}

// Reads constant guides only: "val 16667" gives 16667, while a computed formula gives none.
// Without `trim`, spaces after the prefix reach the number parser as written.
std::optional<double> guide_value(const xml::Event& tag, bool trim) {
  const auto formula = attr_value(tag, "fmla");
  if (!formula || !formula->starts_with("val ")) return std::nullopt;
  std::string_view rest = std::string_view(*formula).substr(4);
  if (trim) rest = trim_spaces(rest);
  return parse_decimal_text(rest);
}

bool frames_and_pictures(ShapeReadState& s, const xml::Event& e, std::string_view name) {
  if (name == "off" || name == "ext") {
    // Elements named off or ext outside an open transform are left to the later handlers.
    XfrmBox* box = open_box(s);
    if (!box) return false;
    // A missing or unreadable attribute sets the coordinate to 0 instead of keeping the earlier
    // one.
    if (name == "off") {
      box->x = attr_i64(e, "x").value_or(0);
      box->y = attr_i64(e, "y").value_or(0);
    } else {
      box->cx = attr_i64(e, "cx").value_or(0);
      box->cy = attr_i64(e, "cy").value_or(0);
    }
    return true;
  }
  // All that follows belongs to a picture. Names such as blip and tile also occur in a shape's
  // picture fill, which fills_and_colours takes once this returns false.
  if (!s.in_picture) return false;
  if (name == "blip") s.picture_embed = attr_value(e, "r:embed");
  else if ((name == "bevel" || name == "miter" || name == "round") && s.in_picture_line) s.picture_line_join = parse_line_join(name);
  else if (name == "grayscl") s.picture_grayscale = true;
  else if (name == "srcRect") s.picture_crop = read_source_rect(e);
  else if (name == "svgBlip") s.picture_svg_embed = attr_value(e, "r:embed");
  else if (name == "prstDash" && s.in_picture_line) {
    const std::uint8_t dash = parse_preset_dash(attr_value(e, "val"));
    // A dash without a value is stored as 0, the same code an unlisted name gets.
    s.picture_line_dash = dash == 255 ? 0 : dash;
  } else if (name == "imgLayer") {
    // Layers gather in document order, and one without a relationship id is skipped.
    if (auto id = attr_value(e, "r:embed")) s.picture_layers.push_back(std::move(*id));
  } else if (name == "fillRect") s.picture_fill_rect = read_fill_rect(e);
  else if (name == "tile") s.picture_tile = read_picture_tile(e);
  else if (name == "alphaModFix") {
    // Without a readable amount, an opacity set earlier stays.
    if (const auto opacity = read_alpha_mod_fix(e)) s.picture_opacity = opacity;
  } else if (name == "liveFeedProps") s.picture_live_feed = true;
  else return false;
  return true;
}

// Handles geometry, outline, effects and body settings. The outline sits inside the shape
// properties, so both flags can be set at once; that is why the branches for the shape's own fill
// also demand that no line is open.
bool outline_and_body(ShapeReadState& s, const xml::Event& e, std::string_view name) {
  if (name == "ln" && s.in_shape_props) {
    s.line_seen = true;
    s.line_width = attr_i64(e, "w").value_or(12700);
    // 255 stands for no usable cap. It clears the field, so a cap from an earlier source does not
    // survive this outline.
    const std::uint8_t cap = parse_line_cap(e);
    if (cap != 255) s.line_cap = cap;
    else s.line_cap.reset();
  } else if (name == "ph" && s.in_shape) {
    s.shape_placeholder = true;
    s.shape_placeholder_type = attr_value(e, "type");
    s.shape_placeholder_idx = attr_value(e, "idx");
  } else if (name == "ph" && s.in_picture) {
    s.picture_placeholder = true;
    s.picture_placeholder_type = attr_value(e, "type");
    s.picture_placeholder_idx = attr_value(e, "idx");
  } else if (name == "gd" && s.in_picture && s.in_picture_geometry) {
    // The first guide with a readable value wins and later ones are ignored. It is kept as a
    // fraction: "val 16667" becomes 0.16667.
    if (!s.picture_adjust)
      if (const auto value = guide_value(e, true)) s.picture_adjust = *value / 100000.0;
  } else if (name == "gd" && s.in_shape && s.in_shape_props) {
    // Shape guides keep their raw numbers, unlike the picture's fraction. A formula that is not a
    // constant adds nothing to this list but is still stored by name below.
    if (const auto value = guide_value(e, false)) s.shape_adjust_values.push_back(*value);
    const auto guide = attr_value(e, "name");
    const auto formula = attr_value(e, "fmla");
    if (guide && formula) s.shape_adjust_formulas.insert_or_assign(*guide, *formula);
  } else if ((name == "bevel" || name == "miter" || name == "round") && s.in_shape_line) {
    s.line_join = parse_line_join(name);
  } else if (name == "noFill" && s.in_shape_props && !s.in_shape_line) {
    s.no_fill = true;
  } else if (name == "noFill" && s.in_shape_line) {
    // Under an open line, noFill removes the outline and leaves the shape's fill alone.
    s.no_line = true;
  } else if (name == "grpFill" && s.in_shape_props && !s.in_shape_line) {
    s.group_fill = true;
  } else if (name == "bodyPr" && s.in_shape && s.in_text_body) {
    read_body_pr_into(e, s.text_body_props);
  } else if ((name == "headEnd" || name == "tailEnd") && s.in_shape_line) {
    (name == "headEnd" ? s.head_arrow : s.tail_arrow) = is_arrow_line_end(attr_value(e, "type"));
  } else if (name == "custGeom" && s.in_shape_props && !s.shape_preset) {
    // A self-closing custGeom has no paths to draw, so a rectangle takes its place unless a preset
    // is already known.
    s.shape_preset = "rect";
  } else if (name == "prstDash" && s.in_shape_line) {
    const std::uint8_t dash = parse_preset_dash(attr_value(e, "val"));
    s.line_dash = dash == 255 ? 0 : dash;
  } else if (name == "prstGeom" && s.in_picture && s.in_picture_props) {
    s.picture_preset = attr_value(e, "prst");
  } else if (name == "prstGeom" && s.in_shape_props) {
    // An element without a name leaves the earlier preset in place, whereas the picture branch
    // above overwrites its preset with none.
    if (auto prst = attr_value(e, "prst")) s.shape_preset = std::move(prst);
  } else if (name == "effectLst" && (s.in_shape_props || s.in_picture_props) && !s.in_shape_line &&
             !s.in_picture_line) {
    // An empty list of its own: no effects, none inherited.
    s.effects_listed = true;
  } else if (name == "sp3d" && s.in_shape_props) {
    s.shape_3d_listed = true;
  } else if (name == "bevelT" && s.in_shape_props) {
    // 6 pt each when not given.
    const double width = static_cast<double>(attr_i64(e, "w").value_or(76200)) / 12700.0;
    const double height = static_cast<double>(attr_i64(e, "h").value_or(76200)) / 12700.0;
    // A bevel with a zero or negative side is not stored.
    if (width > 0 && height > 0) s.bevel = model::Bevel{width, height, 0.0};
  } else if (name == "normAutofit" && s.in_shape && s.in_text_body) {
    read_norm_autofit(e, s.text_body_props);
  } else {
    return false;
  }
  return true;
}

// The picture fill branches depend on in_fill_picture; the colour branch serves shapes, text and
// picture outlines alike.
bool fills_and_colours(ShapeReadState& s, const xml::Event& e, std::string_view name) {
  if (s.in_fill_picture && name == "blip") s.fill_picture_embed = attr_value(e, "r:embed");
  else if (s.in_fill_picture && name == "srcRect") s.fill_picture_crop = read_source_rect(e);
  else if (s.in_fill_picture && name == "grayscl") s.fill_picture_grayscale = true;
  else if (s.in_fill_picture && name == "tile") s.fill_picture_tile = read_picture_tile(e);
  else if (name == "fontRef" && s.in_shape && !s.in_shape_props && !s.in_text_body) {
    // Only the shape's style is meant here, outside its properties and text body. An index other
    // than major or minor clears the font family.
    const auto idx = attr_value(e, "idx");
    s.style_font_family = idx == "major" ? s.theme.fonts.major : idx == "minor" ? s.theme.fonts.minor : std::nullopt;
  } else if (s.in_fill_picture && name == "fillRect") s.fill_picture_fill_rect = read_fill_rect(e);
  else if (is_color_element(name)) {
    // An open style reference takes the colour ahead of color_target. Being self-closing, the
    // element has no alpha child, so the fill and line references drop the alpha they held. A
    // routed colour passes none on, and the target's opacity then stays as it was. With no place
    // to go, the element is reported as not consumed.
    const auto color = color_from_element(e, s.theme.colors, s.theme.color_map);
    if (s.in_font_ref) s.font_ref_color = color;
    else if (s.in_fill_ref) s.fill_ref_color = color, s.fill_ref_alpha.reset();
    else if (s.in_line_ref) s.line_ref_color = color, s.line_ref_alpha.reset();
    else if (s.in_effect_ref) s.effect_ref_color = color;
    else if (s.color_target != ColorTarget::None) route_color_to_target(s, s.color_target, DrawingColor{color, std::nullopt});
    else return false;
  } else if (s.in_fill_picture && name == "alphaModFix") {
    if (const auto opacity = read_alpha_mod_fix(e)) s.fill_picture_opacity = opacity;
  } else {
    return false;
  }
  return true;
}

// Rebuilds the paragraph's state from its list level, then lays the element's own properties over
// it. The level has to be read first, since the styles, run defaults and bullet are all looked up
// by it. Anything set on these fields earlier in the paragraph is replaced.
void start_paragraph_level(ShapeReadState& s, const xml::Event& ppr) {
  s.level = read_level(ppr);
  s.paragraph_style = paragraph_style_for_level(s.level_styles, s.level);
  s.paragraph_run_defaults = run_defaults_for_level(s.level_styles, s.level);
  s.end_paragraph_style = s.paragraph_run_defaults;
  s.bullet = bullet_for_level(s.level_styles, s.level);
  read_paragraph_properties(ppr, s.paragraph_style);
}

bool text(ShapeReadState& s, const xml::Event& e, std::string_view name) {
  // Separates what belongs to the paragraph from what belongs to a run inside it.
  const bool paragraph_level = s.in_paragraph && !s.in_run;
  if (name == "rPr" && s.in_run) {
    // Records whether the run states an underline at all, even "none"; apply_hyperlink_style takes
    // this beside the style.
    s.run_has_underline = attr_value(e, "u").has_value();
    read_run_properties(e, s.run_style);
  } else if (name == "defRPr" && paragraph_level) {
    read_run_properties(e, s.paragraph_run_defaults);
    // The end mark follows the new defaults until an endParaRPr gives it properties of its own.
    s.end_paragraph_style = s.paragraph_run_defaults;
  } else if (name == "endParaRPr" && paragraph_level) {
    // Starts again from the defaults, so that only attributes written on this element differ from
    // them.
    s.end_paragraph_style = s.paragraph_run_defaults;
    s.end_props_seen = true;
    read_run_properties(e, s.end_paragraph_style);
  } else if ((name == "latin" || name == "ea" || name == "cs") && (s.in_run_props || s.in_end_props || s.in_level_props)) {
    // The innermost open context receives the typeface: the run, then the end mark, then the
    // paragraph's defaults.
    model::TextStyle& target = s.in_run_props   ? s.run_style
                               : s.in_end_props ? s.end_paragraph_style
                                                : s.paragraph_run_defaults;
    read_typeface_element(s.latin_seen, s.east_asian_seen, e, target, s.theme);
  } else if (name == "hlinkClick" && s.in_run_props) {
    apply_hyperlink_style(s.run_style, s.hyperlink_base_style, s.run_has_underline, s.theme);
  } else if (name == "br" && paragraph_level) {
    // A self-closing break carries no run properties, so it takes the paragraph's defaults.
    push_line_break_run(s.paragraph_runs, s.paragraph_run_defaults);
  } else if (name == "pPr" && paragraph_level) {
    start_paragraph_level(s, e);
  } else if ((name == "spcPct" || name == "spcPts") && paragraph_level) {
    apply_spacing_value(e, s.spacing, s.paragraph_style);
  } else if (name == "tabLst" && paragraph_level) {
    // Sets an empty list, which is distinct from having no list at all.
    s.paragraph_style.tab_stops.emplace();
  } else if (name == "tab" && paragraph_level) {
    read_tab_stop(e, s.paragraph_style);
  } else if (paragraph_level) {
    // What is left at paragraph level can only concern the bullet, and that function's answer
    // decides whether the element was consumed.
    return apply_bullet_element(e, s.bullet, s.level, s.theme);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void handle_shape_empty_element(ShapeReadState& state, const xml::Event& tag) {
  const std::string_view name = tag.local_name();
  // The order settles shared names: with a picture open, blip goes to the picture even if a fill
  // picture is open too. What text declines is dropped, as nothing comes after it.
  if (frames_and_pictures(state, tag, name)) return;
  if (outline_and_body(state, tag, name)) return;
  if (fills_and_colours(state, tag, name)) return;
  text(state, tag, name);
}

void route_color_to_target(ShapeReadState& s, ColorTarget target, const DrawingColor& color) {
  // The colour is overwritten even by none, but the opacity changes only when the new colour
  // brings an alpha.
  auto store = [&](std::optional<model::Rgb>& rgb, auto& opacity) {
    rgb = color.color;
    if (color.alpha) opacity = color.alpha;
  };
  switch (target) {
    case ColorTarget::None: break;
    case ColorTarget::ShapeFill: store(s.fill_color, s.fill_opacity); break;
    case ColorTarget::ShapeLine: store(s.line_color, s.line_opacity); break;
    case ColorTarget::Run: store(s.run_style.color, s.run_style.color_opacity); break;
    case ColorTarget::EndParagraph: store(s.end_paragraph_style.color, s.end_paragraph_style.color_opacity); break;
    case ColorTarget::ParagraphDefaults:
      store(s.paragraph_run_defaults.color, s.paragraph_run_defaults.color_opacity);
      break;
    // Highlights keep the colour alone; an alpha is ignored.
    case ColorTarget::RunHighlight: s.run_style.highlight = color.color; break;
    case ColorTarget::EndParagraphHighlight: s.end_paragraph_style.highlight = color.color; break;
    case ColorTarget::ParagraphDefaultsHighlight: s.paragraph_run_defaults.highlight = color.color; break;
    case ColorTarget::Bullet:
      // Without a resolved colour the bullet returns to its default setting, not to an explicit
      // empty one.
      if (color.color) s.bullet.color = {BulletColor::Kind::Explicit, *color.color};
      else s.bullet.color = {};
      break;
    case ColorTarget::PictureLine: store(s.picture_line_color, s.picture_line_opacity); break;
  }
}

// An amount of 50000 gives 0.5, and values outside 0 to 100000 are held to the ends. Without an
// amount the answer is none, so callers can keep what they had.
std::optional<double> read_alpha_mod_fix(const xml::Event& tag) {
  const auto amt = attr_i64(tag, "amt");
  if (!amt) return std::nullopt;
  return std::clamp(static_cast<double>(*amt) / 100000.0, 0.0, 1.0);
}

std::optional<RectFractions> read_source_rect(const xml::Event& tag) {
  // A side of 25000 cuts away 0.25 of the picture. Negative sides become 0, so this rectangle can
  // only crop.
  auto side = [&](std::string_view key) {
    return std::clamp(static_cast<double>(attr_i64(tag, key).value_or(0)) / 100000.0, 0.0, 1.0);
  };
  const RectFractions rect{side("l"), side("t"), side("r"), side("b")};
  // Four zero sides crop nothing and count as no rectangle.
  if (rect == RectFractions{}) return std::nullopt;
  return rect;
}

// Accepts both spellings of a fraction: "50%" and "50000" each give 0.5. Missing, unreadable and
// non-finite text gives 0. The result is not clamped, so the sign and values above 1 survive; tile
// scales are read through this too.
double parse_rect_fraction(const xml::Event& tag, std::string_view attribute) {
  const auto text = attr_value(tag, attribute);
  if (!text) return 0.0;
  std::optional<double> value;
  const std::string_view view = *text;
  if (view.ends_with('%')) {
    if (const auto number = parse_drawing_f64(trim_spaces(view.substr(0, view.size() - 1)))) value = *number / 100.0;
  } else if (const auto number = parse_drawing_f64(view)) {
    value = *number / 100000.0;
  }
  if (!value || !std::isfinite(*value)) return 0.0;
  return *value;
}

// Unlike read_source_rect, this keeps negative sides: an inset of -10000 gives -0.1, reaching past
// the frame's edge.
std::optional<RectFractions> read_fill_rect(const xml::Event& tag) {
  const RectFractions rect{parse_rect_fraction(tag, "l"), parse_rect_fraction(tag, "t"), parse_rect_fraction(tag, "r"),
                           parse_rect_fraction(tag, "b")};
  if (rect == RectFractions{}) return std::nullopt;
  return rect;
}

// Callers can tell a missing value (255) from a name not listed here (0).
std::uint8_t parse_preset_dash(const std::optional<std::string>& value) {
  if (!value) return 255;
  const std::string& v = *value;
  if (v == "dash") return 1;
  if (v == "dot") return 2;
  if (v == "dashDot") return 3;
  if (v == "sysDot") return 7;
  if (v == "sysDash") return 8;
  if (v == "lgDash") return 9;
  if (v == "sysDashDot") return 10;
  if (v == "lgDashDot") return 11;
  if (v == "sysDashDotDot") return 12;
  if (v == "lgDashDotDot") return 13;
  return 0;
}

// A missing type compares unequal to each name, so it means no arrow, as does a type outside this
// list.
bool is_arrow_line_end(const std::optional<std::string>& type) {
  return type == "triangle" || type == "stealth" || type == "diamond" || type == "oval" || type == "arrow";
}

std::optional<double> parse_decimal_text(std::string_view text) {
  const auto value = parse_drawing_f64(text);
  // "nan" and "1e999" parse, but must never reach a point list.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace kestrevane::parser::drawingml

// The reading state of one shape, picture or frame of a shape tree, and the handler of
// its self-closing elements.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/text_properties.h"
#include "kestrevane/parser/drawingml/picture_shapes.h"
#include "kestrevane/parser/drawingml/picture_tile.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::drawingml {

// Where the next colour element goes; 0 nowhere.
enum class ColorTarget : std::uint8_t {
  None = 0,
  ShapeFill = 1,
  ShapeLine = 2,
  Run = 3,
  EndParagraph = 4,
  ParagraphDefaults = 5,
  RunHighlight = 6,
  EndParagraphHighlight = 7,
  ParagraphDefaultsHighlight = 8,
  Bullet = 9,
  PictureLine = 10,
};

struct XfrmBox {
  std::int64_t x = 0, y = 0, cx = 0, cy = 0;  // EMU
  bool operator==(const XfrmBox&) const = default;
};

struct ShapeReadState {
  DrawingTheme theme;

  // Context flags, opened and closed by the shape-tree walker.
  bool in_shape = false;
  bool in_shape_props = false;
  bool in_shape_xfrm = false;
  bool in_text_xfrm = false;
  bool in_shape_line = false;
  bool in_fill_picture = false;
  bool in_text_body = false;
  bool in_picture = false;
  bool in_picture_props = false;
  bool in_picture_xfrm = false;
  bool in_picture_line = false;
  bool in_picture_geometry = false;
  bool in_frame_xfrm = false;
  bool in_line_ref = false;
  bool in_fill_ref = false;
  bool in_effect_ref = false;
  bool in_font_ref = false;
  ColorTarget color_target = ColorTarget::None;

  XfrmBox text_xfrm, shape_xfrm, picture_xfrm, frame_xfrm;

  // Picture fields.
  std::optional<std::string> picture_embed;
  std::optional<std::string> picture_svg_embed;
  std::vector<std::string> picture_layers;
  std::optional<RectFractions> picture_crop;
  std::optional<RectFractions> picture_fill_rect;
  std::optional<PictureTile> picture_tile;
  std::optional<double> picture_opacity;
  bool picture_grayscale = false;
  std::optional<std::array<model::Rgb, 2>> picture_duotone;
  bool picture_live_feed = false;
  bool picture_placeholder = false;
  std::optional<std::string> picture_placeholder_type;
  std::optional<std::string> picture_placeholder_idx;
  std::optional<std::string> picture_preset;
  std::optional<double> picture_adjust;
  std::int64_t picture_line_width = 0;
  std::uint8_t picture_line_cap = 255;
  std::uint8_t picture_line_join = 255;
  std::uint8_t picture_line_dash = 0;
  std::optional<model::Rgb> picture_line_color;
  std::optional<double> picture_line_opacity;

  // Shape fields.
  bool shape_placeholder = false;
  std::optional<std::string> shape_placeholder_type;
  std::optional<std::string> shape_placeholder_idx;
  std::optional<std::string> shape_preset;
  std::vector<double> shape_adjust_values;
  // The same guides by name, as written: presets drawn from their definitions take these.
  std::map<std::string, std::string, std::less<>> shape_adjust_formulas;
  std::int64_t line_width = 0;  // 12700 for an ln without w
  bool line_seen = false;  // an ln element of the shape's spPr
  std::optional<std::uint8_t> line_cap;
  std::uint8_t line_join = 255;
  std::uint8_t line_dash = 0;
  bool head_arrow = false;
  bool tail_arrow = false;
  bool no_fill = false;
  bool no_line = false;
  bool effects_listed = false;
  bool group_fill = false;  // grpFill: painted with its group's fill
  std::optional<model::Rgb> fill_color;
  std::optional<model::Rgb> line_color;
  std::optional<double> fill_opacity;
  std::optional<double> line_opacity;
  std::optional<std::string> fill_picture_embed;
  std::optional<RectFractions> fill_picture_crop;
  std::optional<RectFractions> fill_picture_fill_rect;
  std::optional<double> fill_picture_opacity;
  bool fill_picture_grayscale = false;
  std::optional<std::array<model::Rgb, 2>> fill_picture_duotone;
  std::optional<PictureTile> fill_picture_tile;
  std::optional<std::string> style_font_family;
  std::optional<model::Rgb> line_ref_color;
  std::optional<model::Rgb> fill_ref_color;
  std::optional<model::Rgb> effect_ref_color;
  std::optional<model::Rgb> font_ref_color;
  std::optional<double> line_ref_alpha;
  std::optional<double> fill_ref_alpha;
  std::optional<model::PatternFill> pattern_fill;
  std::optional<std::vector<model::GradientStop>> gradient_stops;
  double gradient_angle = 0.0;
  std::optional<model::GradientPath> gradient_path;
  std::optional<model::Shadow> shadow;
  std::optional<model::Shadow> inner_shadow;
  std::optional<double> soft_edge;  // pt the edge fades over
  bool shape_3d_listed = false;  // an sp3d of the shape's own: the theme's 3-D is not taken
  std::optional<model::Bevel> bevel;

  // Text.
  TextBodyProps text_body_props;
  LevelStyles level_styles;
  bool in_paragraph = false;
  bool in_run = false;
  bool in_run_props = false;
  bool in_end_props = false;
  bool in_level_props = false;
  bool in_text_outline = false;
  bool in_underline_fill = false;  // uFill or uLn: the underline's paint, never the text's
  bool latin_seen = false;
  bool east_asian_seen = false;
  bool end_props_seen = false;
  bool run_has_underline = false;
  SpacingContext spacing;
  std::uint32_t level = 0;
  model::ParagraphStyle paragraph_style;
  model::TextStyle paragraph_run_defaults;
  model::TextStyle end_paragraph_style;
  model::TextStyle run_style;
  std::optional<model::TextStyle> hyperlink_base_style;
  BulletSpec bullet;
  std::vector<model::Run> paragraph_runs;
};

void handle_shape_empty_element(ShapeReadState& state, const xml::Event& tag);
void route_color_to_target(ShapeReadState& state, ColorTarget target, const DrawingColor& color);

std::optional<double> read_alpha_mod_fix(const xml::Event& tag);
std::optional<RectFractions> read_source_rect(const xml::Event& tag);
std::optional<RectFractions> read_fill_rect(const xml::Event& tag);
double parse_rect_fraction(const xml::Event& tag, std::string_view attribute);
// A `model::DashStyle` code; 255 without a value.
std::uint8_t parse_preset_dash(const std::optional<std::string>& value);
bool is_arrow_line_end(const std::optional<std::string>& type);
// None also for a number that is not finite.
std::optional<double> parse_decimal_text(std::string_view text);

}  // namespace kestrevane::parser::drawingml

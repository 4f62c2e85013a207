// Outlines and fills: the theme's line styles, cap and join codes, gradient fills, and the
// handlers that gather a Word drawing shape's properties into one record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/parser/drawingml/custom_geometry.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::drawingml {

inline constexpr std::uint8_t kNoCode = 255;

struct ThemeLineStyle {
  std::int64_t width_emu = 0;
  std::uint8_t join = kNoCode;  // 0 round, 1 bevel, 2 miter
  std::uint8_t cap = kNoCode;   // 0 flat, 1 round, 2 square
  bool operator==(const ThemeLineStyle&) const = default;
};

struct GradientFill {
  std::vector<model::GradientStop> stops;  // at least two, as written
  double angle = 0.0;                      // degrees in [0, 360)
  std::optional<model::GradientPath> path;
  bool operator==(const GradientFill&) const = default;
};

// A gradient's path element and the fillToRect inside it: each reader of a gradient fill
// hands them over as it meets them.
class GradientPathReader {
 public:
  void on_element(const xml::Event& tag);
  const std::optional<model::GradientPath>& path() const { return path_; }

 private:
  std::optional<model::GradientPath> path_;
};

struct ShapePropsDepth {
  int sppr = 0;
  int ln = 0;
};

struct DrawingShapeProps {
  std::optional<double> extent_cx;  // pt
  std::optional<double> extent_cy;
  std::optional<double> rotation;  // degrees
  std::optional<double> line_width;  // pt
  std::optional<std::uint64_t> line_style_ref;
  std::optional<double> inset_left;
  std::optional<double> inset_top;
  std::optional<double> inset_right;
  std::optional<double> inset_bottom;
  std::optional<std::string> preset;
  std::optional<model::Rgb> fill_color;
  std::optional<model::Rgb> line_color;
  std::optional<double> fill_alpha;
  std::vector<model::SubPath> custom_paths;  // fractions of the shape's box
  std::optional<GradientFill> gradient;
  double offset_x = 0.0;  // pt
  double offset_y = 0.0;
  bool is_wsp = false;
  bool is_wgp = false;
  bool has_text_box = false;
  bool flip_h = false;
  bool flip_v = false;
  bool no_fill = false;
  bool line_no_fill = false;
  bool has_line = false;
  bool head_end = false;
  bool tail_end = false;
  std::uint8_t line_cap = kNoCode;
  std::uint8_t line_join = kNoCode;
  std::uint8_t line_dash = 0;  // a model::DashStyle code
  bool operator==(const DrawingShapeProps&) const = default;
};

// The a:ln entries of the theme's lnStyleLst, in order.
std::vector<ThemeLineStyle> read_line_properties(std::string_view theme_xml);
std::uint8_t parse_line_cap(const xml::Event& tag);
std::uint8_t parse_line_join(std::string_view local_name);
bool line_end_visible(const xml::Event& tag);

// Called right after the gradFill start event; reads to its end tag. Stop colours get no
// colour mapping.
std::optional<GradientFill> read_gradient_fill(xml::Reader& reader, const ThemeColorMap& theme);

void on_shape_props_start(ShapePropsDepth& depth, DrawingShapeProps* props, const xml::Event& tag);
void on_shape_props_empty(ShapePropsDepth& depth, DrawingShapeProps* props, const xml::Event& tag);
void on_shape_props_end(ShapePropsDepth& depth, std::string_view local_name);
void apply_shape_property_element(DrawingShapeProps* props, std::string_view local_name, const xml::Event& tag,
                                  int sppr, int ln);

// The outline of the finished shape; none for no line.
std::optional<model::LineStyle> resolve_shape_line_style(const DrawingShapeProps& props,
                                                         const std::vector<ThemeLineStyle>& theme_lines);

}  // namespace kestrevane::parser::drawingml

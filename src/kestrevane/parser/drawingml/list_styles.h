// Placeholder matching and the list styles a text body starts from: master text
// styles, then master and layout placeholders, then the shape's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/text_properties.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::drawingml {

struct PlaceholderGeometry {
  std::optional<double> rotation;  // degrees
  std::int64_t x = 0, y = 0, cx = 0, cy = 0;  // EMU
  bool operator==(const PlaceholderGeometry&) const = default;
};

// What one placeholder of a layout or master hands down.
struct LayoutPlaceholder {
  std::optional<BodyPrValues> body_properties;
  std::optional<PlaceholderGeometry> geometry;
  std::optional<LevelStyles> list_style;
  std::optional<DrawingColor> fill_color;
  std::vector<model::SubPath> custom_geometry;
  std::optional<std::string> type;
  std::optional<std::string> idx;
  std::optional<std::string> preset;
  bool no_fill = false;
  bool operator==(const LayoutPlaceholder&) const = default;
};

bool is_title_placeholder_type(const std::optional<std::string>& type);
// "title", "body", "dt", "ftr" or "sldNum".
std::string placeholder_kind(const std::optional<std::string>& type);
const LayoutPlaceholder* find_inherited_placeholder(const std::vector<LayoutPlaceholder>& list,
                                                    const std::optional<std::string>& type,
                                                    const std::optional<std::string>& idx);
const LayoutPlaceholder* find_placeholder_by_kind(const std::vector<LayoutPlaceholder>& list,
                                                  const std::optional<std::string>& type);

struct PlaceholderContext {
  LevelStyles title_style;
  LevelStyles body_style;
  LevelStyles other_style;
  std::vector<LayoutPlaceholder> layout;
  std::vector<LayoutPlaceholder> master;
};

// Called right after the start of lstStyle, titleStyle, bodyStyle or otherStyle; reads
// through its end. Never fails: an XML fault keeps what was read.
LevelStyles read_list_style(xml::Reader& reader, const DrawingTheme& theme);
void merge_text_body_style(LevelStyles& base, const LevelStyles& overlay);
std::optional<LevelStyles> placeholder_text_style(const PlaceholderContext* context,
                                                  const std::optional<std::string>& type,
                                                  const std::optional<std::string>& idx);
LevelStyles default_text_style(const LevelStyles& shape_tree_default);
void inherit_placeholder_body_properties(const PlaceholderContext& context, const std::optional<std::string>& type,
                                         const std::optional<std::string>& idx, TextBodyProps& props);
void apply_font_ref_color(LevelStyles& styles, model::Rgb color);
void apply_font_ref_family(LevelStyles& styles, const std::string& family);

}  // namespace kestrevane::parser::drawingml

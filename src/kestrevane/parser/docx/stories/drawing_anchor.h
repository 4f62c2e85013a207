// The floating drawings (wp:anchor) of a header or footer part, whose size, position and
// shape properties the object model does not keep for those parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/shape.h"
#include "kestrevane/parser/theme_colors.h"

namespace kestrevane::parser::docx::inline stories {

struct ShapeAnchorAxis {
  std::optional<double> offset;  // pt
  std::optional<std::string> relative_from;  // as written
  std::uint8_t align = 255;  // 0 left/top/inside, 1 center, 2 right/bottom/outside
  bool operator==(const ShapeAnchorAxis&) const = default;
};

struct ShapeAnchor {
  std::optional<double> width;  // pt
  std::optional<double> height;
  ShapeAnchorAxis horizontal;
  ShapeAnchorAxis vertical;
  // Among the part's top-level paragraphs; none inside a table.
  std::optional<std::uint64_t> paragraph_index;
  std::optional<model::Shape> shape;
  double inset_left = 0.0;  // pt; 0 until a bodyPr is read
  double inset_right = 0.0;
  double inset_top = 0.0;
  double inset_bottom = 0.0;
  bool behind_doc = false;
  bool text_anchor_bottom = false;
  bool no_wrap = true;
  bool hidden = false;
  // The w:drawing holding the anchor, counted as the drawing scans count them (nested
  // ones included), so each drawing the walk meets finds its own record.
  std::optional<std::size_t> drawing;
  bool text_box = false;  // the shape holds a wps:txbx
  // A shape group or drawing canvas: the shape properties read are its children's.
  bool group = false;
  bool operator==(const ShapeAnchor&) const = default;
};

// In the order the anchors end. Content the object model does not read (fallbacks, VML,
// deleted text) gives no record and counts no paragraph; the paragraphs and drawings of a
// text box belong to its anchor, not to the part.
std::vector<ShapeAnchor> read_drawing_anchor(std::string_view part_xml, const ThemeColorMap& theme);

// The records by the drawing that holds them.
class DrawingAnchorIndex {
 public:
  explicit DrawingAnchorIndex(std::span<const ShapeAnchor> anchors);
  const ShapeAnchor* find(std::size_t drawing) const;

 private:
  std::map<std::size_t, const ShapeAnchor*> by_drawing_;
};

}  // namespace kestrevane::parser::docx::stories

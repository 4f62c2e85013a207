// Word drawing shapes, which the DOCX object model does not carry: stand-alone wps shapes
// built into model shapes, and the wrap of every anchored drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/parser/docx/scan_pictures.h"
#include "kestrevane/parser/drawingml/line_fill.h"

namespace kestrevane::parser::docx {

struct AnchorWrapInfo {
  bool behind_text = false;
  std::uint8_t wrap = kWrapNone;
  bool operator==(const AnchorWrapInfo&) const = default;
};

struct DrawingShapeScan {
  std::vector<model::PlacedShape> shapes;  // stand-alone shapes that draw something
  // One entry per w:drawing start tag, nested ones included; the group and canvas passes
  // fill them.
  std::vector<std::optional<std::vector<model::PlacedShape>>> groups;
  std::vector<std::optional<std::pair<double, double>>> canvas_offsets;
  std::uint64_t shape_cursor = 0;
  std::uint64_t group_cursor = 0;
  std::uint64_t canvas_cursor = 0;
};

DrawingCursor<AnchorWrapInfo> scan_anchor_wraps(const std::string* part_xml);

DrawingShapeScan scan_drawing_shapes(const std::string* part_xml, const std::string* theme_xml);

// None for pictures, groups, text boxes outside groups and shapes that draw nothing.
std::optional<model::PlacedShape> build_shape(const drawingml::DrawingShapeProps& props, bool in_group,
                                              const std::vector<drawingml::ThemeLineStyle>& theme_lines);

}  // namespace kestrevane::parser::docx

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrevane/model/box.h"
#include "kestrevane/model/chart.h"
#include "kestrevane/model/common.h"
#include "kestrevane/model/image.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/model/table.h"

namespace kestrevane::model {

struct Block;  // block.h

// A shape with a text body, as in slides and drawing groups.
struct TextBoxShape {
  TextBoxShape();
  TextBoxShape(const TextBoxShape&);
  TextBoxShape(TextBoxShape&&) noexcept;
  TextBoxShape& operator=(const TextBoxShape&);
  TextBoxShape& operator=(TextBoxShape&&) noexcept;
  ~TextBoxShape();
  bool operator==(const TextBoxShape&) const;

  std::optional<double> fill_opacity;
  std::optional<double> text_rotation;  // 90 or 270 for vertical text
  std::optional<double> rotation;       // clockwise degrees, whole shape
  std::vector<Block> blocks;
  std::optional<LineStyle> outline;
  std::optional<ShapeGeometry> geometry;  // none: a rectangle
  Insets insets;
  std::optional<Rgb> fill;
  std::uint8_t no_clip = 0;
  std::uint8_t clamp_slack = 0;
  std::uint8_t vertical_anchor = 0;  // 0 top, 1 centre, 2 bottom
};

// Keeps a diagram's text when its drawing is not available.
struct SmartArtNode {
  std::string text;
  std::uint64_t depth = 0;  // 0 the top level
  bool operator==(const SmartArtNode&) const = default;
};

namespace fixed_element_kind {

struct SmartArt {
  std::vector<SmartArtNode> nodes;
  bool operator==(const SmartArt&) const = default;
};

}  // namespace fixed_element_kind

// Alternatives in discriminant order.
using FixedElementKind =
    std::variant<TextBoxShape, Image, Shape, Table, fixed_element_kind::SmartArt, Box<Chart>>;

// An absolutely placed element of a slide, a drawing group or a text box; the
// box is on the page or in the group.
struct FixedElement {
  FixedElementKind kind;
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool operator==(const FixedElement&) const = default;
};

}  // namespace kestrevane::model

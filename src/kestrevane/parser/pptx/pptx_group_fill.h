// A group's own fill, which its shapes and inner groups that name grpFill take.
#pragma once

#include <cstddef>
#include <optional>

#include "kestrevane/model/common.h"
#include "kestrevane/parser/drawingml/pattern_fills.h"
#include "kestrevane/parser/pptx/pptx_deck_groups.h"

namespace kestrevane::parser::pptx {

// A colour, or a linear gradient laid over the painting group's box; the box in that
// group's child space, in points.
struct GroupPaint {
  std::optional<model::Rgb> color;
  std::optional<drawingml::ShapeGradient> gradient;
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  std::size_t owner = 0;  // the painting group's place in the walk's stack of groups
};

// The paint at a point of the painting group's child space: the gradient's colour where
// the point falls along it, clamped to its ends. None for a paint of neither kind.
std::optional<model::Rgb> group_paint_at(const GroupPaint& paint, model::Point point);

// A point of the group's child space in the space the group itself is placed in; the
// group's turn and flips are left out.
model::Point to_parent_space(const GroupTransform& group, model::Point point);

}  // namespace kestrevane::parser::pptx

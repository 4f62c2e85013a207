// Group shapes: their children mapped from the group's child space onto the slide.
#pragma once

#include <span>

#include "kestrevane/model/common.h"
#include "kestrevane/model/fixed_element.h"

namespace kestrevane::parser::pptx {

// The group's xfrm, in points and degrees.
struct GroupTransform {
  double off_x = 0.0, off_y = 0.0, ext_cx = 0.0, ext_cy = 0.0;
  double child_off_x = 0.0, child_off_y = 0.0, child_ext_cx = 0.0, child_ext_cy = 0.0;
  double rotation = 0.0;
  bool flip_h = false;
  bool flip_v = false;

  double scale_x() const { return child_ext_cx != 0.0 ? ext_cx / child_ext_cx : 1.0; }
  double scale_y() const { return child_ext_cy != 0.0 ? ext_cy / child_ext_cy : 1.0; }
};

// The outline mirrored in its own box of `width` × `height` pt: about the vertical axis
// for `flip_h`, the horizontal one for `flip_v`. Symmetric kinds stay as they are.
void mirror_geometry(model::ShapeGeometry& geometry, double width, double height, bool flip_h, bool flip_v);

// A point of an element's unrotated box (relative to its top-left corner, in child
// space) with the element turned by `theta` radians, on the slide.
model::Point map_group_point(const GroupTransform& group, const model::FixedElement& element, model::Point point,
                             double theta);

// Maps the group's children, as read in its child space, onto the slide. An element
// whose mapped box is not finite is dropped.
void map_group_elements(const GroupTransform& group, std::vector<model::FixedElement>& elements,
                        std::size_t first);

}  // namespace kestrevane::parser::pptx

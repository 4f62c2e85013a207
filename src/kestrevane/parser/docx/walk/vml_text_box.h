// How a VML text box sets its text inside the shape: the insets of its v:textbox and the
// shape's vertical text anchor.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kestrevane/model/common.h"
#include "kestrevane/model/shape.h"

namespace kestrevane::parser::docx::inline walk {

// The v:textbox "inset" attribute, "left,top,right,bottom"; a part left out or unreadable
// keeps Word's default (0.1 in across, 0.05 in down). Lengths in pt, px, in, cm or mm; a
// bare number counts in points, as the style's lengths do.
model::Insets vml_text_box_insets(std::optional<std::string_view> inset);

// The shape style's "v-text-anchor" as a content anchor: 0 top (also when absent),
// 1 middle, 2 bottom.
std::uint8_t vml_text_anchor(std::string_view style);

// The outline of a VML shape: its stroked, strokecolor and strokeweight, Word's black
// 0.75 pt line where they are left out; none when the shape is not stroked.
std::optional<model::LineStyle> vml_stroke(std::optional<std::string_view> stroked,
                                           std::optional<std::string_view> color,
                                           std::optional<std::string_view> weight);

// The corner radius (pt) of a rounded rectangle of the given size: its arcsize, a fraction
// of half the shorter side (0.2 when left out; "f" marks a fraction of 65,536).
double vml_corner_radius(std::optional<std::string_view> arc_size, double width, double height);

// The insets of a shape's text within its box: the text box's own inside the shape's text
// rectangle, which for an oval is the rectangle inside the ellipse (14.6 % in from each
// side) and for a rounded rectangle stands clear of its corners.
model::Insets vml_shape_text_insets(std::string_view kind, const model::Insets& insets, double width, double height,
                                    std::optional<std::string_view> arc_size);

}  // namespace kestrevane::parser::docx::walk

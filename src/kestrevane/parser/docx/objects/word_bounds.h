// Word's own ceilings for sizes and spacing. A larger value only comes from a damaged or
// hostile file, and the engine would lay out (and allocate for) pages of glyph or spacing
// sized by it.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestrevane::parser::docx::inline objects {

inline constexpr double kMaxWordFontSizePt = 1638.0;
inline constexpr double kMaxWordSpacingPt = 1584.0;
inline constexpr double kMaxWordLineMultiple = 132.0;

// A size below zero is as meaningless as one past the ceiling, and multiplied by a negative
// line spacing it makes a line miles high.
inline double bounded_font_size(double pt) { return std::clamp(pt, 0.0, kMaxWordFontSizePt); }
// Word keeps a size in 32 bits: a value past that is no size at all, so the style's size
// applies, where one under it is held at the ceiling. 2^63 half-points held at 1,638 pt
// printed each letter as a page of its own.
inline constexpr double kMaxWordSizeCount = 2147483647.0;
inline std::optional<double> readable_size_count(std::optional<double> count) {
  if (count && !(std::fabs(*count) <= kMaxWordSizeCount)) return std::nullopt;
  return count;
}
inline double bounded_line_multiple(double lines) {
  return std::clamp(lines, -kMaxWordLineMultiple, kMaxWordLineMultiple);
}
// Space before and after is unsigned in WordprocessingML.
inline double bounded_paragraph_spacing(double pt) { return std::clamp(pt, 0.0, kMaxWordSpacingPt); }
inline double bounded_letter_spacing(double pt) { return std::clamp(pt, -kMaxWordSpacingPt, kMaxWordSpacingPt); }

}  // namespace kestrevane::parser::docx::objects

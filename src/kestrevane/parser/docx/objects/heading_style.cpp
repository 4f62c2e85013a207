/*
 * Builds a heading run's text style by filling gaps in the heading's own style with default sizes
 * and bold, then laying the direct formatting on top.
 */
#include "kestrevane/parser/docx/objects/heading_style.h"

#include <array>

namespace kestrevane::parser::docx::inline objects {

std::optional<double> default_heading_size(std::uint8_t level) {
  static constexpr std::array<double, 6> kSizes = {24, 20, 16, 14, 12, 11};
  if (level >= kSizes.size()) return std::nullopt;
  return kSizes[level];
}

model::TextStyle apply_heading_style_defaults(const model::TextStyle& direct,
                                              const std::optional<HeadingInfo>& heading) {
  if (!heading) return direct;
  model::TextStyle style = heading->style;
  if (heading->is_heading) {
    const auto size = default_heading_size(heading->level);
    // Level counts from 0, so level 0 gives 24 pt. size_always replaces even the heading style's
    // own size, but a direct size is still overlaid afterwards.
    if (size && (!style.size || heading->size_always)) style.size = size;
    if (style.bold == model::TriState::NotSet && !heading->keep_bold_unset) {
      style.bold = model::TriState::On;
    }
  }
  model::overlay_text_style(style, direct);
  return style;
}

}  // namespace kestrevane::parser::docx::objects

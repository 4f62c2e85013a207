// The size and weight a heading's text gets when its style leaves them open.
#pragma once

#include <cstdint>
#include <optional>

#include "kestrevane/model/text_style.h"

namespace kestrevane::parser::docx::inline objects {

struct HeadingInfo {
  model::TextStyle style;  // the paragraph style's text style
  bool is_heading = false;
  std::uint8_t level = 0;  // 0 is heading 1
  bool keep_bold_unset = false;
  bool size_always = false;
};

// Heading 1 to 6: 24, 20, 16, 14, 12 and 11 pt. Deeper levels have no default size.
std::optional<double> default_heading_size(std::uint8_t level);

// The heading defaults with the direct style laid over them.
model::TextStyle apply_heading_style_defaults(const model::TextStyle& direct,
                                              const std::optional<HeadingInfo>& heading);

}  // namespace kestrevane::parser::docx::objects

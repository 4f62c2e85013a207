// Widths of text before anything is typeset, for sizing sheet columns and cells: from
// the faces the conversion can use, else from a table of character widths.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kestrevane/model/paragraph.h"

namespace kestrevane::fonts {

inline constexpr double kDefaultDigitWidthEm = 0.506836;

double estimate_text_width(std::string_view text, std::optional<std::string_view> family, double size);
// The widest digit of the family, in em.
double average_char_advance_em(std::string_view family, bool bold);

}  // namespace kestrevane::fonts

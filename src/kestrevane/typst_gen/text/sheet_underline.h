// The underline of sheet text as Excel prints it.
#pragma once

#include <optional>
#include <string>

namespace kestrevane::typst_gen {

// The opener of an underline over sheet text of `size` printed points, `dot` pt a printer
// dot; none outside sheets or without a size, where the face's own underline stands.
std::optional<std::string> sheet_underline_opener(std::optional<double> size, std::optional<double> dot);

}  // namespace kestrevane::typst_gen

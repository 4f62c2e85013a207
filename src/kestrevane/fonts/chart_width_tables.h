// Advances of U+0020..U+007E in 2048ths of an em for the families charts use most.
// chart_width_tables.cpp is written by chart_width_tables.py beside it.
#pragma once

#include <array>
#include <cstdint>

namespace kestrevane::fonts {

using WidthTable = std::array<std::uint16_t, 95>;  // index: character code - 32

extern const WidthTable kCalibriRegularWidths;  // equal to Carlito Regular
extern const WidthTable kSegoeUiRegularWidths;  // equal to Selawik Regular
extern const WidthTable kSegoeUiBoldWidths;     // equal to Selawik Bold

}  // namespace kestrevane::fonts

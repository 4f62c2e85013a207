// Length attributes of WordprocessingML: a number in the attribute's own unit (twips,
// EMU, half-points) or a number with a unit ("612pt", "2in", "1.5cm"), which Word and
// other producers also write.
#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "base/number_parse.h"

namespace kestrevane::parser {

inline constexpr double kTwipsPerPoint = 20.0;
inline constexpr double kHalfPointsPerPoint = 2.0;
inline constexpr double kEmuPerPointUnit = 12700.0;

// Points per unit for "pt", "px", "in", "cm", "mm", "pc" and "pi"; none for anything else.
std::optional<double> length_unit_points(std::string_view unit);

// Whether the text ends in two letters, as a number with a unit does.
bool has_length_unit(std::string_view text);

// The length in the attribute's own unit, `units_per_point` of them to the point. A bare
// number is taken as that unit with its fraction dropped, as Word reads "1133.86" twips
// (online editors write them). None when the text is no such length or the value is not
// finite.
std::optional<double> parse_ooxml_length(std::string_view text, double units_per_point);

// A whole number of units: a bare number loses its fraction, a number with a unit is
// rounded to the nearest; none outside T.
template <class T>
std::optional<T> parse_ooxml_length_int(std::string_view text, double units_per_point) {
  const auto value = parse_ooxml_length(text, units_per_point);
  if (!value) return std::nullopt;
  const double rounded = std::round(*value);
  if (!(rounded >= static_cast<double>(std::numeric_limits<T>::min())) ||
      !(rounded <= static_cast<double>(std::numeric_limits<T>::max()))) {
    return std::nullopt;
  }
  return static_cast<T>(rounded);
}

// A width of a table or cell: as parse_ooxml_length in twips, and a percentage ("50%")
// in the fiftieths of a percent a "pct" width holds.
std::optional<double> parse_ooxml_width(std::string_view text);

}  // namespace kestrevane::parser

/*
 * Reads CSS lengths as points, singly or as a whitespace-separated list in which one bad token
 * discards the whole list.
 */
#include "kestrevane/parser/docx/html/css_length.h"

#include <array>
#include <cmath>
#include <utility>

#include "base/number_parse.h"
#include "base/trim.h"

namespace kestrevane::parser::docx::html {

// The number left after removing the unit is multiplied by that unit's size in points: "16px"
// gives 16 * 0.75 = 12.
std::optional<double> parse_length_points(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, double>, 5> kUnits = {{
      {"pt", 1.0},
      {"px", 0.75},
      {"in", 72.0},
      {"cm", 28.346456692913385},
      {"mm", 2.834645669291339},
  }};
  text = qv::base::trim_white_space(text);
  double factor = 1.0;
  for (const auto& [suffix, unit] : kUnits) {
    if (text.ends_with(suffix)) {
      text.remove_suffix(suffix.size());
      factor = unit;
      break;
    }
  }
  const auto number = qv::base::parse_f64(text);
  // Infinite and NaN values are refused, so they cannot reach layout sums.
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return *number * factor;
}

// An empty result means either the end or a bad token; failed() tells which. After a failure no
// further token is read.
std::optional<double> LengthTokens::next_length_token() {
  if (failed_) return std::nullopt;
  const auto token = tokens_.next();
  if (!token) return std::nullopt;
  const auto length = parse_length_points(*token);
  if (!length) failed_ = true;
  return length;
}

// A value without tokens gives an empty list, not a failure.
std::optional<std::vector<double>> collect_lengths(std::string_view value) {
  LengthTokens tokens(value);
  std::vector<double> lengths;
  while (const auto length = tokens.next_length_token()) lengths.push_back(*length);
  if (tokens.failed()) return std::nullopt;
  return lengths;
}

}  // namespace kestrevane::parser::docx::html

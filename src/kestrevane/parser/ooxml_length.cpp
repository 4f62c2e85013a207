/*
 * Parses lengths that are either a bare number in the attribute's own unit or a number with a
 * two-letter unit, which is converted through points. The width parser handles percentages itself
 * and hands other texts to the length parser in twips. Text that cannot be read comes back as
 * nullopt.
 */
#include "kestrevane/parser/ooxml_length.h"

#include <array>
#include <utility>

#include "base/number_parse.h"

namespace kestrevane::parser {

namespace {

// No trimming here, because the parsers below trim the whole text first.
constexpr qv::base::FloatSyntax kNumber{.allow_plus = true, .allow_words = false, .trim = qv::base::Trim::none};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<double> length_unit_points(std::string_view unit) {
  static constexpr std::array<std::pair<std::string_view, double>, 7> kUnits = {{
      {"pt", 1.0},
      {"px", 0.75},
      {"in", 72.0},
      {"cm", 28.346456692913385},
      {"mm", 2.834645669291339},
      {"pc", 12.0},
      {"pi", 12.0},
  }};
  for (const auto& [name, points] : kUnits) {
    if (unit == name) return points;
  }
  return std::nullopt;
}

bool has_length_unit(std::string_view text) {
  text = qv::base::trim_for_parse(text, qv::base::Trim::ascii);
  // More than two characters leaves at least one before the unit, so a bare "pt" does not count as
  // a number with a unit.
  return text.size() > 2 && is_letter(text.back()) && is_letter(text[text.size() - 2]);
}

std::optional<double> parse_ooxml_length(std::string_view text, double units_per_point) {
  text = qv::base::trim_for_parse(text, qv::base::Trim::ascii);
  if (!has_length_unit(text)) {
    const auto number = qv::base::parse_f64(text, kNumber);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    // Truncation goes towards zero: "-1.5" gives -1.
    return std::trunc(*number);
  }
  const auto points = length_unit_points(text.substr(text.size() - 2));
  if (!points) return std::nullopt;
  text.remove_suffix(2);
  const auto number = qv::base::parse_f64(text, kNumber);
  if (!number) return std::nullopt;
  // In twips, "2in" gives 2 * 72 * 20 = 2880.
  const double value = *number * *points * units_per_point;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parse_ooxml_width(std::string_view text) {
  text = qv::base::trim_for_parse(text, qv::base::Trim::ascii);
  if (!text.empty() && text.back() == '%') {
    const auto percent = qv::base::parse_f64(text.substr(0, text.size() - 1), kNumber);
    if (!percent || !std::isfinite(*percent * 50.0)) return std::nullopt;
    // "50%" gives 50 * 50 = 2500.
    return *percent * 50.0;
  }
  return parse_ooxml_length(text, kTwipsPerPoint);
}

}  // namespace kestrevane::parser

/*
 * Turns one operand of a guide formula or coordinate into a number. resolve_guide_operand tries a
 * literal, the guides defined so far, the built-in names, a divided size and last a fraction of a
 * turn, and the first that fits wins.
 */
#include "kestrevane/parser/drawingml/geometry_guides.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/number_parse.h"
#include "base/trim.h"

namespace kestrevane::parser::drawingml {
namespace {

// Must match kFullTurn in custom_geometry.cpp, which converts these angles to radians.
constexpr double kGuideFullTurn = 21'600'000.0;  // 60,000ths of a degree

std::optional<double> builtin_name(const GuideContext& c, std::string_view name) {
  if (name == "w" || name == "r") return c.w;
  if (name == "h" || name == "b") return c.h;
  if (name == "l" || name == "t") return 0.0;
  if (name == "hc") return c.w / 2.0;
  if (name == "vc") return c.h / 2.0;
  if (name == "ss") return std::min(c.w, c.h);
  if (name == "ls") return std::max(c.w, c.h);
  return std::nullopt;
}

// Used for divisors, so a zero is refused here and no caller divides by it.
std::optional<double> nonzero_number(std::string_view text) {
  const auto value = qv::base::parse_f64(text);
  if (!value || *value == 0.0) return std::nullopt;
  return value;
}

// A token with one of the prefixes that fails to divide goes on to the turn form.
std::optional<double> divided_prefix(const GuideContext& c, std::string_view token) {
  // With a width of 300, "wd2" gives 150.
  const std::array<std::pair<std::string_view, double>, 3> prefixes = {
      {{"ssd", std::min(c.w, c.h)}, {"wd", c.w}, {"hd", c.h}}};
  for (const auto& [prefix, base] : prefixes) {
    if (!token.starts_with(prefix)) continue;
    const auto d = nonzero_number(token.substr(prefix.size()));
    if (!d) return std::nullopt;
    return base / *d;
  }
  return std::nullopt;
}

// "cd4" is a quarter turn, 5,400,000, and "3cd4" three quarters, 16,200,000.
std::optional<double> turn_fraction(std::string_view token) {
  const std::size_t at = token.find("cd");
  if (at == std::string_view::npos) return std::nullopt;
  double m = 1.0;
  if (at > 0) {
    const auto before = qv::base::parse_f64(token.substr(0, at));
    if (!before) return std::nullopt;
    m = *before;
  }
  const auto d = nonzero_number(token.substr(at + 2));
  if (!d) return std::nullopt;
  return m * kGuideFullTurn / *d;
}

}  // namespace

std::optional<double> resolve_guide_operand(const GuideContext& context, std::string_view token) {
  token = qv::base::trim_white_space(token);
  if (const auto number = qv::base::parse_f64(token)) {
    // A literal out of range ends the search here instead of being looked up as a name.
    if (!std::isfinite(*number)) return std::nullopt;
    return number;
  }
  // Guides come before the built-in names, so a guide called "w" hides the box width.
  if (context.guides) {
    const auto guide = context.guides->find(token);
    if (guide != context.guides->end()) return guide->second;
  }
  if (const auto builtin = builtin_name(context, token)) return builtin;
  if (const auto divided = divided_prefix(context, token)) return divided;
  return turn_fraction(token);
}

}  // namespace kestrevane::parser::drawingml

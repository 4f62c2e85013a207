/*
 * Reads numbers, fallback colours, basic text styling and line joins from the attributes of single
 * elements. Each function works on the element it is given and keeps no state. Unusable input
 * gives none, leaves the style as it was, or falls back to a default, so callers need no error
 * path.
 */
#include "kestrevane/parser/drawingml/drawing_attributes.h"

#include <cmath>

#include "base/number_parse.h"

namespace kestrevane::parser::drawingml {
namespace {

// Compares local names only, so a namespace prefix makes no difference, and the first match
// decides.
std::optional<xml::Decoded> attribute(const xml::Event& element, std::string_view local_name) {
  for (const xml::Attribute& a : element.attributes()) {
    if (a.local_name() == local_name) return a.value();
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> parse_opt_f64(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  // allow_words lets "inf" and "nan" through, so a caller has to test the result for finiteness,
  // as the two users below do.
  return qv::base::parse_f64(*text, {.allow_plus = true, .allow_words = true, .trim = qv::base::Trim::none});
}

std::optional<std::uint64_t> parse_opt_u64(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return qv::base::parse_u64(*text, {.allow_plus = true, .trim = qv::base::Trim::none});
}

std::optional<model::Rgb> scheme_color_fallback_gray(std::optional<model::Rgb> color, std::string_view local_name,
                                                     const xml::Event& element) {
  if (color) return color;
  if (local_name != "schemeClr") return std::nullopt;
  const auto val = attribute(element, "val");
  if (!val) return std::nullopt;
  const std::string_view v = val->view();
  if (v == "lt1" || v == "bg1" || v == "lt2" || v == "bg2") return model::Rgb{255, 255, 255};
  if (v == "dk1" || v == "tx1" || v == "dk2" || v == "tx2") return model::Rgb{0, 0, 0};
  return std::nullopt;
}

// Other values of "b" and "i", such as "0" or "true", leave the style's present setting alone
// instead of turning it off. A "sz" of 1800 gives 18 points.
void read_basic_run_properties(model::TextStyle& style, const xml::Event& element) {
  for (const xml::Attribute& a : element.attributes()) {
    const auto value = a.value();
    if (!value) continue;
    const std::string_view name = a.local_name();
    if (name == "b" && value->view() == "1") {
      style.bold = model::TriState::On;
    } else if (name == "i" && value->view() == "1") {
      style.italic = model::TriState::On;
    } else if (name == "sz") {
      // "NaN", "inf" and 1e999 parse, but a size that is not finite would reach markup.
      const auto hundredths = parse_opt_f64(value->view());
      if (hundredths && std::isfinite(*hundredths / 100.0)) style.size = *hundredths / 100.0;
    }
  }
}

std::optional<ChartLineJoin> read_chart_line_join(const xml::Event& element) {
  const std::string_view name = element.local_name();
  if (name == "round") return ChartLineJoin{0, std::nullopt};
  if (name == "bevel") return ChartLineJoin{1, std::nullopt};
  if (name != "miter") return std::nullopt;
  const auto lim = attribute(element, "lim");
  const auto limit = lim ? parse_opt_f64(lim->view()) : std::nullopt;
  // The limit is in 100,000ths, so 800000 gives 8. NaN already fails the comparison with 0, but
  // infinity passes it and needs the finiteness test.
  if (limit && *limit > 0 && std::isfinite(*limit)) return ChartLineJoin{2, *limit / 100000.0};
  return ChartLineJoin{2, 8.0};
}

}  // namespace kestrevane::parser::drawingml

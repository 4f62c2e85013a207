/*
 * Reads CSS-like VML style text and turns a VML element marked as a horizontal rule into a model
 * rule. The style helpers walk the text one semicolon-separated declaration at a time and return
 * nothing when a value cannot be used. read_vml_horizontal_rule builds on them and on
 * parse_vml_color: it checks the mark, then the height, then settles the width from the percentage
 * or the style, and last the alignment and colour. A value it cannot represent makes it refuse the
 * whole rule instead of returning a partial one.
 */
#include "kestrevane/parser/docx/prescan/vml_rule.h"

#include <array>
#include <cctype>
#include <cmath>
#include <utility>

#include "base/trim.h"
#include "kestrevane/parser/docx/prescan/scan_paragraphs.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/hex_color.h"

namespace kestrevane::parser::docx::inline prescan {
namespace {

bool is_true_word(const std::optional<std::string>& value) {
  if (!value) return false;
  // Only these lower-case spellings count; "1" or "True" reads as false.
  const std::string_view v = qv::base::trim_white_space(*value);
  return v == "t" || v == "true";
}

std::optional<double> finite(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string_view> style_property(std::string_view style, std::string_view name) {
  while (!style.empty()) {
    const std::size_t end = style.find(';');
    const std::string_view declaration = style.substr(0, end);
    // The rest is cut off before any continue, so each pass shortens the text and the loop ends,
    // also when the last declaration has no semicolon.
    style = end == std::string_view::npos ? std::string_view{} : style.substr(end + 1);
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    if (qv::base::trim_white_space(declaration.substr(0, colon)) == name) {
      return qv::base::trim_white_space(declaration.substr(colon + 1));
    }
  }
  return std::nullopt;
}

std::optional<double> style_length_pt(std::string_view style, std::string_view name) {
  // Unlike `style_property`, a later declaration of the same name still counts when an
  // earlier one holds no number.
  while (!style.empty()) {
    const std::size_t end = style.find(';');
    const std::string_view declaration = style.substr(0, end);
    style = end == std::string_view::npos ? std::string_view{} : style.substr(end + 1);
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos || qv::base::trim_white_space(declaration.substr(0, colon)) != name) continue;
    std::string_view number = qv::base::trim_white_space(declaration.substr(colon + 1));
    // A bare number counts as points.
    double scale = 1.0;
    const bool with_unit = number.ends_with("pt") || number.ends_with("px");
    if (number.ends_with("px")) scale = 72.0 / 96.0;
    if (with_unit) number = qv::base::trim_white_space(number.substr(0, number.size() - 2));
    const auto parsed = finite(drawingml::parse_drawing_f64(number));
    if (parsed) return finite(*parsed * scale);
    // A bad number with a unit ends the search, while a bad bare value moves on:
    // "height:auto;height:12px" skips "auto" and gives 12 * 0.75 = 9 pt.
    if (with_unit) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<double> vml_style_length(std::string_view style, std::string_view name) {
  const auto value = style_property(style, name);
  if (!value || value->size() < 2) return std::nullopt;
  double scale = 1.0;
  // Unlike style_length_pt, a bare number is refused here, so "margin-left:0" gives no length.
  if (value->ends_with("px")) scale = 72.0 / 96.0;
  else if (!value->ends_with("pt")) return std::nullopt;
  const auto parsed = finite(drawingml::parse_drawing_f64(qv::base::trim_white_space(value->substr(0, value->size() - 2))));
  if (!parsed) return std::nullopt;
  return finite(*parsed * scale);
}

bool vml_style_is_absolute(std::string_view style) {
  if (const auto position = style_property(style, "position")) {
    std::string folded(*position);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (folded == "absolute") return true;
  }
  // Presence decides, not size: "margin-left:0pt" already makes the style absolute.
  return vml_style_length(style, "margin-left") || vml_style_length(style, "margin-top");
}

std::optional<model::Rgb> parse_vml_color(std::string_view value) {
  value = qv::base::trim_ascii_white_space(value);
  const std::size_t space = value.find_first_of(" \t\n\r\f");
  // Only the text before the first white space is read, so "red [3]" is taken as "red".
  const std::string_view token = value.substr(0, space);
  if (token.starts_with('#')) {
    const std::string_view digits = token.substr(1);
    for (const char c : digits) {
      // Digits are checked before the length, so both the six-digit and the three-digit form reach
      // parse_hex_rgb with hex characters only.
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    if (digits.size() == 6) return parse_hex_rgb(digits);
    if (digits.size() != 3) return std::nullopt;
    // Each digit of the short form is doubled: "#1af" becomes "11aaff".
    const std::string doubled{digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    return parse_hex_rgb(doubled);
  }
  std::string lower(token);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  static constexpr std::array<std::pair<std::string_view, model::Rgb>, 16> kKeywords = {{
      {"black", {0, 0, 0}},       {"silver", {192, 192, 192}}, {"gray", {128, 128, 128}}, {"white", {255, 255, 255}},
      {"maroon", {128, 0, 0}},    {"red", {255, 0, 0}},        {"purple", {128, 0, 128}}, {"fuchsia", {255, 0, 255}},
      {"green", {0, 128, 0}},     {"lime", {0, 255, 0}},       {"olive", {128, 128, 0}},  {"yellow", {255, 255, 0}},
      {"navy", {0, 0, 128}},      {"blue", {0, 0, 255}},       {"teal", {0, 128, 128}},   {"aqua", {0, 255, 255}},
  }};
  for (const auto& [name, rgb] : kKeywords) {
    if (lower == name) return rgb;
  }
  return std::nullopt;
}

std::optional<model::HorizontalRule> read_vml_horizontal_rule(const xml::Event& tag) {
  if (!is_true_word(read_attr_decoded(tag, "hr"))) return std::nullopt;
  const auto style = read_attr_decoded(tag, "style");
  if (!style) return std::nullopt;
  const auto height = style_length_pt(*style, "height");
  // Written as a negated comparison so that zero and negative heights are both refused.
  if (!height || !(*height > 0)) return std::nullopt;
  model::HorizontalRule rule;
  rule.height = *height;
  const auto pct_text = read_attr_decoded(tag, "hrpct");
  // A percentage that is not finite counts as absent.
  const auto pct = pct_text ? finite(drawingml::parse_drawing_f64(qv::base::trim_white_space(*pct_text))) : std::nullopt;
  if (pct && *pct > 0) {
    // The percentage is in tenths of a percent and the width a fraction: 1000 gives 1.0, 500 gives
    // 0.5.
    rule.width = *pct / 1000.0;
  } else if (pct && *pct == 0) {
    // An explicit 0 percent hands the width over to the style, which must then state a positive
    // length; the rule keeps it in points and marks it absolute.
    const auto width = style_length_pt(*style, "width");
    if (!width || !(*width > 0)) return std::nullopt;
    rule.absolute_width = true;
    rule.width = *width;
  } else {
    const auto width = style_property(*style, "width");
    // Without a percentage, or with a negative one, the rule is full width, and only if the
    // style's width is absent or exactly "0". Other text, even "0pt", refuses the rule.
    if (width && *width != "0") return std::nullopt;
    rule.width = 1.0;
  }
  const auto align = read_attr_decoded(tag, "hralign");
  // A missing or unknown alignment falls through to 0, since an empty optional equals neither
  // word.
  rule.alignment = align == "center" ? 1 : align == "right" ? 2 : 0;
  if (is_true_word(read_attr_decoded(tag, "hrnoshade"))) {
    const auto fill = read_attr_decoded(tag, "fillcolor");
    // The fill colour is read only for an unshaded rule, and there it is required: a missing or
    // unreadable one refuses the rule.
    if (!fill) return std::nullopt;
    rule.color = parse_vml_color(*fill);
    if (!rule.color) return std::nullopt;
  }
  return rule;
}

}  // namespace kestrevane::parser::docx::prescan

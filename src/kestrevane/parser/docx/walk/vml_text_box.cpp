/*
 * Turns the attribute strings of a VML shape into model values, with lengths in points. Insets and
 * stroke weight go through one length parser, and text it rejects leaves the caller's default
 * standing. Text placement takes two steps: the text box's own insets are read first, then widened
 * by what an oval or rounded outline cuts off at the corners. The functions share no state, so
 * each can be called alone.
 */
#include "kestrevane/parser/docx/walk/vml_text_box.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/parser/docx/prescan/vml_rule.h"

namespace kestrevane::parser::docx::inline walk {
namespace {

// Gives none for negative or non-finite results, so callers need no range check of their own.
std::optional<double> length_pt(std::string_view text) {
  text = qv::base::trim_white_space(text);
  constexpr std::array<std::pair<std::string_view, double>, 5> kUnits{
      {{"pt", 1.0}, {"px", 0.75}, {"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}}};
  double scale = 1.0;
  for (const auto& [unit, points] : kUnits) {
    // The strict size test keeps a bare "pt" whole, so a unit is only removed when something
    // precedes it.
    if (text.size() > unit.size() && text.ends_with(unit)) {
      text.remove_suffix(unit.size());
      scale = points;
      break;
    }
  }
  const std::optional<double> value = qv::base::parse_f64(text, {.allow_words = false});
  if (!value || !std::isfinite(*value * scale) || *value < 0) return std::nullopt;
  return *value * scale;
}

}  // namespace

model::Insets vml_text_box_insets(std::optional<std::string_view> inset) {
  std::array<double, 4> sides{7.2, 3.6, 7.2, 3.6};  // left, top, right, bottom
  std::string_view rest = inset.value_or("");
  for (double& side : sides) {
    // Once the text runs out, the remaining sides keep their defaults.
    if (rest.empty()) break;
    const std::size_t comma = rest.find(',');
    if (const auto length = length_pt(rest.substr(0, comma))) side = *length;
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  // The attribute runs left, top, right, bottom but Insets starts at the top: "10pt,4pt" gives top
  // 4, right 7.2, bottom 3.6, left 10.
  return model::Insets{sides[1], sides[2], sides[3], sides[0]};
}

std::uint8_t vml_text_anchor(std::string_view style) {
  const std::string_view anchor = style_property(style, "v-text-anchor").value_or("");
  // A prefix match, so "middle-center" counts as middle too.
  if (anchor.starts_with("middle")) return 1;
  if (anchor.starts_with("bottom")) return 2;
  return 0;
}

std::optional<model::LineStyle> vml_stroke(std::optional<std::string_view> stroked,
                                           std::optional<std::string_view> color,
                                           std::optional<std::string_view> weight) {
  if (stroked) {
    const std::string_view value = qv::base::trim_white_space(*stroked);
    // Any other value counts as stroked.
    if (value == "f" || value == "false" || value == "off" || value == "0") return std::nullopt;
  }
  model::LineStyle line;
  line.width = 0.75;
  if (weight) {
    // Word's own bound for a line's weight.
    if (const auto length = length_pt(*weight)) line.width = std::min(*length, 1584.0);
  }
  if (color) line.color = parse_vml_color(*color).value_or(model::Rgb{0, 0, 0});
  // A stated weight of zero means no outline, while an unreadable one has kept 0.75.
  if (!(line.width > 0)) return std::nullopt;
  return line;
}

double vml_corner_radius(std::optional<std::string_view> arc_size, double width, double height) {
  double fraction = 0.2;
  if (arc_size) {
    std::string_view text = qv::base::trim_white_space(*arc_size);
    const bool fixed = text.ends_with('f');
    if (fixed) text.remove_suffix(1);
    if (const auto value = qv::base::parse_f64(text, {.allow_words = false}); value && std::isfinite(*value)) {
      // "32768f" and "0.5" both give 0.5; on a 100 by 40 pt box the radius is then 0.5 * 40 / 2 =
      // 10 pt.
      fraction = std::clamp(fixed ? *value / 65536.0 : *value, 0.0, 1.0);
    }
  }
  const double radius = fraction * std::min(width, height) / 2.0;
  return std::isfinite(radius) && radius > 0 ? radius : 0.0;
}

model::Insets vml_shape_text_insets(std::string_view kind, const model::Insets& insets, double width, double height,
                                    std::optional<std::string_view> arc_size) {
  // 1 − cos 45°: where a quarter arc meets its diagonal.
  constexpr double kArcDiagonal = 1.0 - 0.70710678118654752;
  // Negative or non-finite sizes count as zero, so the shape never reduces the given insets.
  const double w = std::isfinite(width) ? std::max(width, 0.0) : 0.0;
  const double h = std::isfinite(height) ? std::max(height, 0.0) : 0.0;
  double across = 0.0;
  double down = 0.0;
  if (kind == "oval") {
    across = w * kArcDiagonal / 2.0;
    down = h * kArcDiagonal / 2.0;
  } else if (kind == "roundrect") {
    // A 10 pt radius adds about 2.9 pt to each side.
    across = down = vml_corner_radius(arc_size, w, h) * kArcDiagonal;
  }
  return model::Insets{insets.top + down, insets.right + across, insets.bottom + down, insets.left + across};
}

}  // namespace kestrevane::parser::docx::walk

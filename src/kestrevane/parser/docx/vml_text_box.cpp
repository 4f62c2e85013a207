/*
 * Reads two settings of a VML text box from their text: the inset list as four margins in points,
 * and the vertical anchor as a code, each with a default.
 */
#include "kestrevane/parser/docx/vml_text_box.h"

#include <array>
#include <cmath>
#include <utility>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/parser/docx/vml_rule.h"

namespace kestrevane::parser::docx {
namespace {

std::optional<double> length_pt(std::string_view text) {
  text = qv::base::trim_white_space(text);
  constexpr std::array<std::pair<std::string_view, double>, 5> kUnits{
      {{"pt", 1.0}, {"px", 0.75}, {"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}}};
  double scale = 1.0;
  for (const auto& [unit, points] : kUnits) {
    // The length test leaves a bare unit unstripped, and a number without a unit counts as points.
    // "2.54cm" gives 2.54 * 72 / 2.54 = 72.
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
    if (rest.empty()) break;
    const std::size_t comma = rest.find(',');
    // An unusable entry keeps its side's default without shifting the later ones: "10pt,-1pt,5pt"
    // gives left 10, top 3.6, right 5, bottom 3.6.
    if (const auto length = length_pt(rest.substr(0, comma))) side = *length;
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return model::Insets{sides[1], sides[2], sides[3], sides[0]};
}

std::uint8_t vml_text_anchor(std::string_view style) {
  const std::string_view anchor = style_property(style, "v-text-anchor").value_or("");
  // The prefix test also takes longer values such as "middle-center".
  if (anchor.starts_with("middle")) return 1;
  if (anchor.starts_with("bottom")) return 2;
  return 0;
}

}  // namespace kestrevane::parser::docx

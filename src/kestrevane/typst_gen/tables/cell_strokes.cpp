/*
 * Turns numbers, insets and colours into the short texts that the table writers set into their
 * markup.
 */
#include "kestrevane/typst_gen/tables/cell_strokes.h"

#include <cmath>

#include "kestrevane/typst_gen/number_text.h"

namespace kestrevane::typst_gen {

double round3(double value) {
  if (!std::isfinite(value)) return 0.0;
  const double rounded = std::round(value * 1000.0) / 1000.0;
  // A small negative such as -0.0004 rounds to -0, and a huge value overflows to infinity once
  // multiplied by 1000; both come out as plain 0.
  return rounded == 0.0 || !std::isfinite(rounded) ? 0.0 : rounded;
}

std::string r3(double value) { return num(round3(value)); }

std::string format_insets(const model::Insets& insets) {
  return "(top: " + pt(insets.top) + ", right: " + pt(insets.right) + ", bottom: " + pt(insets.bottom) +
         ", left: " + pt(insets.left) + ")";
}

std::string rgb_text(const model::Rgb& color) {
  return "rgb(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " + std::to_string(color.b) + ")";
}

bool is_solid_like(model::DashStyle dash) {
  return dash == model::DashStyle::Solid || dash == model::DashStyle::Double || dash == model::DashStyle::SolidAlt;
}

}  // namespace kestrevane::typst_gen

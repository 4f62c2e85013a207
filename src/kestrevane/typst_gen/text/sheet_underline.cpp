#include "kestrevane/typst_gen/text/sheet_underline.h"

#include <algorithm>
#include <cmath>

#include "base/fmt_number.h"

namespace kestrevane::typst_gen {
namespace {

// Excel draws the line itself, lower and thinner than the face's own: in its PDFs of
// Calibri 16 and 18 the line's top stands 0.113 em below the baseline and it is 0.0654 em
// thick, each in whole dots of the size as printed (15 and 9 dots at 16 pt).
constexpr double kTopEm = 0.113;
constexpr double kThicknessEm = 0.0654;

}  // namespace

std::optional<std::string> sheet_underline_opener(std::optional<double> size, std::optional<double> dot) {
  if (!dot || !(*dot > 0) || !size || !std::isfinite(*size) || !(*size > 0)) return std::nullopt;
  const double em = std::round(*size / *dot);
  const double thickness = std::max(1.0, std::round(em * kThicknessEm));
  const double top = std::round(em * kTopEm);
  const double offset = (top + thickness / 2) * *dot;
  // The engine strokes a line given its width alone in black: the text's colour is kept.
  return "#context underline(evade: false, offset: " + qv::base::fmt_number(offset) +
         "pt, stroke: " + qv::base::fmt_number(thickness * *dot) + "pt + text.fill)[";
}

}  // namespace kestrevane::typst_gen

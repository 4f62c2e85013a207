/*
 * Turns a line-spacing multiple into a line height and top edge in em, then moves a top edge to
 * whole points.
 */
#include "kestrevane/typst_gen/text/line_height.h"

#include <algorithm>
#include <cmath>

namespace kestrevane::typst_gen {

LineHeightSplit split_line_height_for_multiple(double above, double multiple) {
  double m = 0.0;
  if (std::isfinite(multiple)) {
    // The first rounding absorbs noise in the fifth decimal (1.00499999 counts as 1.005).
    m = std::max(multiple, 0.0);
    m = std::round(std::round(m * 100000.0) / 1000.0) / 100.0;
  }
  if (m > 1.0) return {1.2 * m, 0.9 * m};
  const double line = std::max(1.2 * m, 0.0);
  const double top = std::isfinite(above) ? std::min(line, std::max(0.0, above - 1.2 + line)) : 0.0;
  return {line, top};
}

model::TextEdges snap_text_edges(double line, double top, double size) {
  if (!std::isfinite(line) || line < 0.0) line = 0.0;
  if (!std::isfinite(top)) top = 0.0;
  const double clamped = std::min(line, std::max(0.0, top));
  if (!(size > 0.0) || !std::isfinite(size)) return {clamped, line - clamped};
  const double total = line * size;
  // Rounding up may pass the line's end, so the cap at `total` keeps the bottom edge from going
  // negative.
  const double t = std::min(total, std::max(0.0, std::round(clamped * size)));
  return {t / size, (total - t) / size};
}

}  // namespace kestrevane::typst_gen

/*
 * Appends a Typst stroke argument for a line of finite, positive width, and answers none for a
 * paragraph's line edges whatever is passed in.
 */
#include "kestrevane/typst_gen/text/seams.h"

#include <cmath>

#include "base/fmt_number.h"
#include "kestrevane/model/block.h"
#include "kestrevane/typst_gen/text/chunked_runs.h"

namespace kestrevane::typst_gen {

void write_shape_stroke(std::string& out, const model::LineStyle& line, std::optional<double> /*opacity*/) {
  if (line.dash == model::DashStyle::SolidAlt || !std::isfinite(line.width) || line.width <= 0.0) return;
  // The leading comma means this has to follow an earlier argument; width 1.5 in pure red gives ",
  // stroke: 1.5pt + rgb(255, 0, 0)".
  out += ", stroke: " + qv::base::fmt_number(line.width) + "pt + rgb(" + std::to_string(line.color.r) + ", " +
         std::to_string(line.color.g) + ", " + std::to_string(line.color.b) + ")";
}

std::optional<std::pair<double, double>> paragraph_line_edges(std::span<const model::Run> /*runs*/,
                                                              std::optional<double> /*min_line_height*/,
                                                              const model::ParagraphStyle& /*style*/) {
  return std::nullopt;
}

}  // namespace kestrevane::typst_gen

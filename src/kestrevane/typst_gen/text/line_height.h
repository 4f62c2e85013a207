// Top and bottom text edges that give a line the height its line spacing asks for.
// Lengths in em of the font size; the natural line is 1.2 em.
#pragma once

#include "kestrevane/model/text_style.h"

namespace kestrevane::typst_gen {

struct LineHeightSplit {
  double line = 0.0;
  double top = 0.0;
};

// `above`: the part of a 1.2 em line above the baseline.
LineHeightSplit split_line_height_for_multiple(double above, double multiple);

// Edges summing to `line`, the top one on a whole point at `size` (pt) when the size is
// positive.
model::TextEdges snap_text_edges(double line, double top, double size);

}  // namespace kestrevane::typst_gen

// Justified word-processor lines with automatic spaces: the stretch Typst gave a line's
// gaps is shared out again, ordinary spaces first (up to half an em each), then the
// automatic spaces, then equally over all gaps. Items right of a changed gap move with
// it, and underlines across it grow, so the line keeps its width.
#pragma once

#include <cstddef>

#include "kestrevane/render/layout_tree.h"

namespace kestrevane::render {

void distribute_justified_gaps(LayoutTree& tree, std::size_t frame);

}  // namespace kestrevane::render

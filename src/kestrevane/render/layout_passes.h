// The corrections made to laid-out pages between layout and export, in their fixed
// order: slide lines and list markers, spreadsheet cell fills, spreadsheet glyph pacing,
// justified word gaps. Each acts only on the marks the generators write.
#pragma once

#include "kestrevane/render/layout_tree.h"

namespace kestrevane::render {

void run_layout_passes(LayoutTree& tree);

}  // namespace kestrevane::render

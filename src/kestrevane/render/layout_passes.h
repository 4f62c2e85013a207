// The corrections made to laid-out pages between layout and export, in their fixed
// order: slide lines and list markers, spreadsheet cell fills, spreadsheet glyph pacing,
// justified word gaps. Each acts only on the marks the generators write.
#pragma once

#include <string_view>

#include "kestrevane/render/layout_tree.h"

namespace kestrevane::render {

// The passes a document's marks call for: without its marks a pass changes nothing.
struct LayoutPassSet {
  bool slide_lines = true;     // slide line grids and list markers
  bool sheet_cells = true;     // spreadsheet cell fills and glyph pacing
  bool justified_gaps = true;  // Word's justified gaps
  bool sheet_rows = true;      // spreadsheet rows set as one text, spaced by the gaps listed

  bool any() const { return slide_lines || sheet_cells || justified_gaps || sheet_rows; }
};

// The passes whose marks the markup writes.
LayoutPassSet layout_passes_for(std::string_view markup);

// What of the laid-out pages the passes read.
SnapshotParts snapshot_parts_for(const LayoutPassSet& passes);

void run_layout_passes(LayoutTree& tree, const LayoutPassSet& passes = {});

}  // namespace kestrevane::render

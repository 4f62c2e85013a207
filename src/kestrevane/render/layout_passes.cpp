#include "kestrevane/render/layout_passes.h"

#include "kestrevane/render/excel_fill_paint.h"
#include "kestrevane/render/excel_glyph_pacing.h"
#include "kestrevane/render/slide_list_markers.h"
#include "kestrevane/render/word_justified_gaps.h"

namespace kestrevane::render {

void run_layout_passes(LayoutTree& tree) {
  for (std::size_t page = 0; page < tree.page_count; ++page) {
    OffsetQueue queue;
    align_pptx_list_markers(tree, page, queue);
  }
  ExcelFillMap fills;
  for (std::size_t page = 0; page < tree.page_count; ++page) collect_excel_fill_labels(tree, page, fills);
  if (!fills.empty()) {
    for (std::size_t page = 0; page < tree.page_count; ++page) paint_excel_cell_fills(tree, page, fills);
  }
  for (std::size_t page = 0; page < tree.page_count; ++page) {
    if (page_has_sheet_tables(tree, page)) pace_excel_glyphs(tree, page, false, 0.0);
  }
  for (std::size_t page = 0; page < tree.page_count; ++page) distribute_justified_gaps(tree, page);
}

}  // namespace kestrevane::render

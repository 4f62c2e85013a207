#include "kestrevane/render/layout_passes.h"

#include "kestrevane/render/excel_fill_paint.h"
#include "kestrevane/render/excel_glyph_pacing.h"
#include "kestrevane/render/slide_list_markers.h"
#include "kestrevane/render/word_justified_gaps.h"

namespace kestrevane::render {

LayoutPassSet layout_passes_for(std::string_view markup) {
  return LayoutPassSet{
      .slide_lines = markup.find("kestrevane-pptx-") != std::string_view::npos,
      .sheet_cells = markup.find("zvk-excel-fill-") != std::string_view::npos,
      .justified_gaps = markup.find("kestrevane-docx-auto-space") != std::string_view::npos,
      .sheet_rows = markup.find(kExcelPlacedTextLabel) != std::string_view::npos,
  };
}

SnapshotParts snapshot_parts_for(const LayoutPassSet& passes) {
  // The sheet passes read glyph advances, shapes and table tags, which every snapshot has.
  // Rows find their separators by their text, and their gaps in a metadata value.
  return SnapshotParts{.text = passes.justified_gaps || passes.sheet_rows,
                       .values = passes.justified_gaps || passes.slide_lines || passes.sheet_rows};
}

void run_layout_passes(LayoutTree& tree, const LayoutPassSet& passes) {
  if (passes.slide_lines) {
    for (std::size_t page = 0; page < tree.page_count; ++page) {
      OffsetQueue queue;
      align_pptx_list_markers(tree, page, queue);
    }
  }
  if (passes.sheet_cells || passes.sheet_rows) {
    ExcelFillMap fills;
    for (std::size_t page = 0; page < tree.page_count; ++page) collect_excel_fill_labels(tree, page, fills);
    if (!fills.empty()) {
      for (std::size_t page = 0; page < tree.page_count; ++page) paint_excel_cell_fills(tree, page, fills);
    }
    // A row set as one text needs its gaps wherever it stands.
    for (std::size_t page = 0; page < tree.page_count; ++page) {
      if (passes.sheet_rows || page_has_sheet_tables(tree, page)) pace_excel_glyphs(tree, page, false, 0.0);
    }
  }
  if (passes.justified_gaps) {
    for (std::size_t page = 0; page < tree.page_count; ++page) distribute_justified_gaps(tree, page);
  }
}

}  // namespace kestrevane::render

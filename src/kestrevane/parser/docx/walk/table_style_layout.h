// The space before and indents a table style gives the paragraphs of its cells, under what
// the paragraph and its style state.
#pragma once

#include "kestrevane/model/paragraph.h"
#include "kestrevane/parser/docx/objects/style_table.h"
#include "kestrevane/parser/docx/walk/paragraphs.h"

namespace kestrevane::parser::docx::inline walk {

// Which of the values a table style could give the paragraph states itself.
struct StatedLayout {
  bool space_before = false;
  bool indent_left = false;
  bool indent_right = false;
  bool first_line = false;
};

StatedLayout stated_layout(const model::ParagraphStyle& own);

// Each of the table's values replaces what `merged` holds where neither the paragraph's own
// properties nor its style chain state that value: Word ranks the table style above the
// document defaults only. A list item keeps its level's indents, which rank above it.
void lay_table_layout_under(model::ParagraphStyle& merged, const TableParagraphFallback& table,
                            const StatedLayout& own, const StyleRecord* style, bool list_item);

}  // namespace kestrevane::parser::docx::walk

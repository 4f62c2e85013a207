/*
 * Keeps a table style's space before and indents beneath what a paragraph states. stated_layout
 * reads the paragraph's own properties, since a merged style no longer shows where a value came
 * from; lay_table_layout_under then fills the merged style where neither that record nor the style
 * record claims the value.
 */
#include "kestrevane/parser/docx/walk/table_style_layout.h"

namespace kestrevane::parser::docx::inline walk {

StatedLayout stated_layout(const model::ParagraphStyle& own) {
  return {.space_before = own.space_before || own.space_before_lines,
          .indent_left = own.indent_left.has_value(),
          .indent_right = own.indent_right.has_value(),
          .first_line = own.first_line_indent.has_value()};
}

void lay_table_layout_under(model::ParagraphStyle& merged, const TableParagraphFallback& table,
                            const StatedLayout& own, const StyleRecord* style, bool list_item) {
  const auto stated = [&](bool by_paragraph, bool StyleRecord::*by_style) {
    return by_paragraph || (style && style->*by_style);
  };
  if (table.space_before && !stated(own.space_before, &StyleRecord::states_space_before)) {
    merged.space_before = *table.space_before;
    // A space before counted in lines, left from the defaults, would compete with the table's
    // value.
    merged.space_before_lines.reset();
  }
  // A list item has taken the space before by now; only the indents are skipped.
  if (list_item) return;
  if (table.indent_left && !stated(own.indent_left, &StyleRecord::states_indent_left)) {
    merged.indent_left = *table.indent_left;
  }
  if (table.indent_right && !stated(own.indent_right, &StyleRecord::states_indent_right)) {
    merged.indent_right = *table.indent_right;
  }
  if (table.first_line_indent && !stated(own.first_line, &StyleRecord::states_first_line)) {
    merged.first_line_indent = *table.first_line_indent;
  }
}

}  // namespace kestrevane::parser::docx::walk

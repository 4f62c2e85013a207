// A sheet page printed the way a spreadsheet prints it: scaled, split into column pages
// with repeated title columns, and optionally with row and column headings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/page.h"
#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/parser/xlsx/xlsx_page_setup.h"

namespace kestrevane::parser::xlsx {

// Table columns [first, end) repeated at the left of the later column pages.
struct RepeatColumns {
  bool present = false;
  std::uint64_t first = 0;
  std::uint64_t end = 0;
};

// At least one page, the column pages from the left. `column_breaks`: the table columns
// that start a page of their own, in ascending order.
std::vector<model::SheetPage> paginate_sheet(model::SheetPage page, const RepeatColumns& repeat,
                                             const PageScaleSettings& settings, bool scale_with_doc,
                                             std::span<const std::uint64_t> column_breaks = {});

// Whether the cell puts anything on paper: text, a fill, a border, a bar, an icon.
bool sheet_cell_prints(const model::TableCell& cell);

// Text sizes of a header or footer, page fields among them, times `factor`.
void scale_header_footer(model::HeaderFooter& hf, double factor);

// `dots_per_point`: the printer's, where rows and columns snap to its dots; 0 for none.
model::SheetPage scale_sheet_page(model::SheetPage page, double factor, bool scale_with_doc, double dots_per_point);
void scale_block_text(model::Block& block, double factor);

struct TableSlice {
  model::Table table;
  std::uint64_t content_rows = 0;  // rows up to the last one that shows anything
};
// Requires first <= end <= the number of columns.
TableSlice slice_table_columns(const model::Table& table, std::uint64_t first, std::uint64_t end);

// The same slice built from the table's rows handed over one at a time, in order, so that
// the caller may let each row go once every slice has taken it.
class ColumnSlicer {
 public:
  ColumnSlicer(const model::Table& table, std::uint64_t first, std::uint64_t end);
  void add(const model::TableRow& row);
  TableSlice take() &&;

 private:
  std::vector<double> widths_;
  std::uint64_t first_;
  std::uint64_t end_;
  double range_width_;
  std::optional<model::Insets> margins_;
  std::vector<std::uint64_t> covered_;  // rows each column is still covered by a row span
  std::size_t next_row_ = 0;
  TableSlice out_;
};

// Row numbers before every row and column letters above the first, from `first_column`
// (1 = A); drawings move to make room.
void build_print_heading_cells(model::SheetPage& page, std::span<const std::uint32_t> row_numbers,
                               std::uint32_t first_column, const SheetDefaultFont* default_font);

model::TableCell build_heading_cell(std::string text, const model::TextStyle& style, model::CellBorders borders);

// A, B, ... Z, AA, AB ...
std::string column_letters(std::uint64_t number);

}  // namespace kestrevane::parser::xlsx

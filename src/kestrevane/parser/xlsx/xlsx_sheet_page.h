// One worksheet of the workbook model laid out as a sheet page: the grid of its used range
// or print area, column widths, merged cells and text that spills into empty neighbours.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <map>
#include <variant>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/page.h"
#include "kestrevane/parser/xlsx/xlsx_workbook.h"
#include "kestrevane/parser/xlsx/xlsx_cell_overlay.h"
#include "kestrevane/parser/xlsx/xlsx_cells.h"

namespace kestrevane::parser::xlsx {

// The bounds a sheet grid may reach before the conversion is refused.
struct GridLimits {
  std::uint64_t max_rows = 200'000;
  std::uint64_t max_columns = 2'000;
  std::uint64_t max_cells = 5'000'000;
};

// The guard's "safety limit" message for a grid of this size, none when it fits.
std::optional<std::string> grid_limit_message(std::uint64_t rows, std::uint64_t columns, const GridLimits& limits);

// Page width and height in points.
std::pair<double, double> sheet_page_size(const SheetModel& sheet);
model::PageMargins sheet_page_margins_pt(const SheetModel& sheet);

// The ranges of the sheet's own "_xlnm.Print_Area" name, in order; none when one of them
// cannot be read.
std::vector<CellRange> sheet_print_areas(const Workbook& book, std::size_t sheet_index);
// The print area when it is one range.
std::optional<CellRange> sheet_print_area(const Workbook& book, std::size_t sheet_index);

// A page with no cells: the sheet's name, size and margins.
model::SheetPage empty_sheet_page(const SheetModel& sheet);

// The sheet's printed pages: per manual-break chunk its column pages (none for a sheet
// with nothing to print), or a message when the grid passes the limits.
using SheetPageOutcome = std::variant<std::vector<model::SheetPage>, std::string>;
// What the raw passes over the package found for one sheet; each may be absent.
struct SheetOverlays {
  const ConditionalFormatMap* conditional = nullptr;
  const std::vector<SheetTableRegion>* table_regions = nullptr;
  const std::map<CellCoordinate, model::Sparkline>* sparklines = nullptr;
  const std::map<std::uint32_t, std::uint8_t>* thick_border_rows = nullptr;
  // Cells of one plain run keep their text and a shared look, not a paragraph each.
  bool hold_cell_text = false;
};

// Field codes a header or footer cannot print add to `warnings`. The sheet's drawings are
// taken out of `drawings` and placed on its pages.
struct SheetDrawings;
// `spent`, when given, is the sheet's own cells, let go as its rows are built: the workbook
// is not read for them again. `column_bands`, when given, receives for each page which
// column page of its rows it is, 0 the leftmost.
SheetPageOutcome convert_sheet(const Workbook& book, std::size_t sheet_index, std::vector<ConversionWarning>& warnings,
                               const GridLimits& limits = {}, SheetDrawings* drawings = nullptr,
                               const SheetOverlays& overlays = {}, workbook::XlsxCellMap* spent = nullptr,
                               std::vector<std::uint32_t>* column_bands = nullptr);

// The sheet's printed pages, in order, given the first page's and the even pages' own
// header and footer where the sheet asks for them (an absent one prints nothing).
void use_first_and_even_headers(const Workbook& book, std::size_t sheet_index, std::span<model::Page> pages,
                                std::vector<ConversionWarning>& warnings);

}  // namespace kestrevane::parser::xlsx

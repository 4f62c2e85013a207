// Charts saved without the values of their series (as spreadsheet libraries write them)
// take them from the cells the series name.
#pragma once

#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"
#include "kestrevane/parser/xlsx/xlsx_workbook.h"

namespace kestrevane::parser::xlsx {

// Before any sheet's cells are let go: a series without values reads them from its cells,
// a chart without categories from the first series' category cells.
void fill_uncached_chart_data(SheetDrawings& drawings, const Workbook& book);

}  // namespace kestrevane::parser::xlsx

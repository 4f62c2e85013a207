// What a spreadsheet cell becomes in a table, and the text it shows in delimited output.
#pragma once

#include <string>

#include "convert/richdoc/tables/data_table.h"
#include "convert/richdoc/tables/sheet_grid.h"

namespace qv::convert::richdoc {

// Numbers through number_value; dates as ISO 8601 text; ISO dates and error codes as
// their text.
CellValue sheet_cell_value(const SheetCell& cell);

// Numbers in their shortest plain digits, dates as ISO 8601 text, booleans "true"/"false",
// texts as they are, an empty cell as the empty text.
std::string sheet_display_text(const SheetCell& cell);

}  // namespace qv::convert::richdoc

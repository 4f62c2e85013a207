// How raw text and numbers become typed cells, and the text a cell shows.
#pragma once

#include <string>
#include <string_view>

#include "convert/richdoc/tables/data_table.h"
#include "kestrevane/model/plain_number.h"

namespace qv::convert::richdoc {

// A whole value below 1e15 becomes an integer; other finite values a float; the rest null.
CellValue number_value(double x);

// A delimited field typed by its trimmed text: empty → null; a leading "+" or a leading
// zero before a digit keeps the text as read; whole numbers that fit 64 bits become
// integers; other finite decimals go through number_value; everything else stays text.
CellValue delimited_field_value(std::string_view field);

// null → "", strings as they are, booleans "true"/"false", numbers as the JSON writer
// writes them, arrays and objects as compact JSON.
std::string cell_text(const CellValue& value);

using kestrevane::model::plain_number;

}  // namespace qv::convert::richdoc

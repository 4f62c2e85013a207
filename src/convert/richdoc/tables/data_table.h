// The in-memory table of the table conversions: rows of JSON values, the first row the
// header. Rows may differ in length; a position past a row's end reads as empty.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

namespace qv::convert::richdoc {

// null (empty), boolean, number (unsigned, signed or float), string, array, object.
// Objects keep their members in insertion order.
using CellValue = nlohmann::ordered_json;
using TableRow = std::vector<CellValue>;
using DataTable = std::vector<TableRow>;

// The most rows any table reader accepts.
inline constexpr std::size_t kMaxTableRows = 200'000;
// The most fields a delimited record, and the most distinct keys JSON records, may have.
inline constexpr std::size_t kMaxTableColumns = 2'000;

}  // namespace qv::convert::richdoc

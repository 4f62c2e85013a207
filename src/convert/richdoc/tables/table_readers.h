// The readers that fill a DataTable: delimited text, JSON and the first worksheet of a
// spreadsheet. Each returns the whole table or one message; never a part of one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "convert/richdoc/tables/data_table.h"

namespace qv::convert::richdoc {

inline constexpr std::uint64_t kMaxDelimitedBytes = 104'857'600;  // 100 MiB
inline constexpr std::uint64_t kMaxJsonBytes = 52'428'800;        // 50 MiB
inline constexpr std::size_t kMaxJsonRecords = 200'000;
// Nested values are written out recursively, so the nesting is bounded before parsing.
inline constexpr std::size_t kMaxJsonDepth = 256;
// Past this depth a record's value is kept as its JSON text.
inline constexpr unsigned kMaxFlattenDepth = 20;

// One row per record, one cell per field through delimited_field_value.
base::Result<DataTable> read_delimited_table(const std::filesystem::path& path, char delimiter);

using JsonPairs = std::vector<std::pair<std::string, CellValue>>;

// Appends the leaves of `value` under dotted keys; arrays, empty objects and anything
// past kMaxFlattenDepth become their compact JSON text.
void flatten_json_record(const std::string& prefix, const CellValue& value, unsigned depth, JsonPairs& pairs);

base::Result<DataTable> read_json_table(const std::filesystem::path& path);

// One JSON value, objects keeping their member order (a repeated key keeps its first
// place and its last value), in time linear in the text; "Not valid JSON: …" when it
// doesn't parse.
base::Result<CellValue> parse_json_text(std::string_view text);

// The used range of the first worksheet, every row as wide as the range.
base::Result<DataTable> read_spreadsheet_table(const std::filesystem::path& path);

}  // namespace qv::convert::richdoc

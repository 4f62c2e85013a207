#include <map>
#include <string_view>

#include "base/utf8.h"
#include "convert/message.h"
#include "convert/read_file.h"
#include "convert/richdoc/tables/table_readers.h"
#include "convert/security.h"

namespace qv::convert::richdoc {
namespace {

constexpr std::string_view kNoRecords = "This JSON has no records to convert.";

std::string compact_json(const CellValue& value) {
  return value.dump(-1, ' ', false, CellValue::error_handler_t::replace);
}

// The deepest nesting of arrays and objects, counted without parsing.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::string_view without_boms(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

// The parser's own description, without the library's exception tag.
std::string parse_error_text(const char* what) {
  std::string_view text(what);
  if (text.starts_with("[json.exception.")) {
    const std::size_t close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

base::Result<CellValue> parse_json_file(const std::filesystem::path& path) {
  if (auto size_ok = check_file_size(path, kMaxJsonBytes, "JSON"); !size_ok) return std::move(size_ok).take_error();
  base::Result<std::string> bytes = read_whole_file(path);
  if (!bytes) return std::move(bytes).take_error();
  if (!base::is_valid_utf8(*bytes)) return base::fail("The file is not valid UTF-8 text.");
  const std::string_view text = without_boms(*bytes);
  if (nesting_depth(text) > kMaxJsonDepth) {
    return base::fail(message("JSON nests deeper than {} levels, exceeding the safety limit.", kMaxJsonDepth));
  }
  try {
    return CellValue::parse(text);
  } catch (const CellValue::exception& e) {
    return base::fail(message("Not valid JSON: {}", parse_error_text(e.what())));
  }
}

// The records: the array of a lone member, a top-level array, or the value itself.
base::Result<std::vector<CellValue>> json_records(CellValue value) {
  if (value.is_object() && value.size() == 1 && value.begin().value().is_array()) {
    CellValue inner = std::move(value.begin().value());
    if (inner.empty()) return base::fail(std::string(kNoRecords));
    value = std::move(inner);
  }
  std::vector<CellValue> records;
  if (!value.is_array()) {
    records.push_back(std::move(value));
    return records;
  }
  if (value.empty()) return base::fail(std::string(kNoRecords));
  if (value.size() > kMaxJsonRecords) {
    return base::fail(message("JSON contains {} records, exceeding the safety limit of {} records.", value.size(),
                              kMaxJsonRecords));
  }
  records.reserve(value.size());
  for (CellValue& record : value) records.push_back(std::move(record));
  return records;
}

DataTable array_records_table(std::vector<CellValue>& records) {
  DataTable table;
  table.reserve(records.size());
  for (CellValue& record : records) {
    TableRow row;
    row.reserve(record.size());
    for (CellValue& element : record) row.push_back(std::move(element));
    table.push_back(std::move(row));
  }
  return table;
}

base::Result<DataTable> keyed_records_table(std::vector<CellValue>& records) {
  std::vector<JsonPairs> flattened;
  flattened.reserve(records.size());
  std::vector<std::string> columns;
  std::map<std::string, std::size_t, std::less<>> column_index;
  for (CellValue& record : records) {
    JsonPairs pairs;
    if (record.is_object()) {
      flatten_json_record("", record, 0, pairs);
    } else {
      pairs.emplace_back("value", std::move(record));
    }
    record = CellValue();
    for (const auto& [key, value] : pairs) {
      if (column_index.contains(key)) continue;
      if (columns.size() >= kMaxTableColumns) {
        return base::fail(
            message("JSON generates more than {} distinct columns, exceeding the safety limit.", kMaxTableColumns));
      }
      column_index.emplace(key, columns.size());
      columns.push_back(key);
    }
    flattened.push_back(std::move(pairs));
  }
  DataTable table;
  table.reserve(flattened.size() + 1);
  TableRow header;
  header.reserve(columns.size());
  for (const std::string& name : columns) header.emplace_back(name);
  table.push_back(std::move(header));
  for (JsonPairs& pairs : flattened) {
    TableRow row(columns.size());
    std::vector<bool> filled(columns.size(), false);
    for (auto& [key, value] : pairs) {
      const std::size_t column = column_index.find(key)->second;
      if (filled[column]) continue;  // the first pair of a key wins
      filled[column] = true;
      row[column] = std::move(value);
    }
    table.push_back(std::move(row));
    pairs.clear();
  }
  return table;
}

}  // namespace

void flatten_json_record(const std::string& prefix, const CellValue& value, unsigned depth, JsonPairs& pairs) {
  if (depth > kMaxFlattenDepth) {
    pairs.emplace_back(prefix, compact_json(value));
    return;
  }
  if (value.is_object() && !value.empty()) {
    for (const auto& [name, member] : value.items()) {
      flatten_json_record(prefix.empty() ? name : prefix + "." + name, member, depth + 1, pairs);
    }
    return;
  }
  if (value.is_array() || value.is_object()) {
    pairs.emplace_back(prefix, compact_json(value));
    return;
  }
  pairs.emplace_back(prefix, value);
}

base::Result<DataTable> read_json_table(const std::filesystem::path& path) {
  base::Result<CellValue> parsed = parse_json_file(path);
  if (!parsed) return std::move(parsed).take_error();
  base::Result<std::vector<CellValue>> records = json_records(std::move(parsed).value());
  if (!records) return std::move(records).take_error();
  const bool all_arrays =
      std::all_of(records->begin(), records->end(), [](const CellValue& r) { return r.is_array(); });
  if (all_arrays) return array_records_table(*records);
  return keyed_records_table(*records);
}

}  // namespace qv::convert::richdoc

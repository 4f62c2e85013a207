#include <memory>
#include <optional>
#include <regex>
#include <string_view>
#include <unordered_map>

#include "base/utf8.h"
#include "convert/common/message.h"
#include "convert/common/read_file.h"
#include "convert/richdoc/tables/table_readers.h"
#include "convert/guards/security.h"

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

// Where the parser stopped, in the words of an editor's status bar; the parser's own
// account of what it expected means nothing to the person holding the file.
std::string parse_error_place(const char* what) {
  static const std::regex kPlace(R"(at line (\d+), column (\d+))");
  std::cmatch m;
  if (!std::regex_search(what, m, kPlace)) return "Not valid JSON.";
  return message("Not valid JSON: line {}, column {}.", m[1].str(), m[2].str());
}

// Builds the value as the library's own parser does (members in order; a repeated key
// keeps its first place and takes its last value), but finds a member's key through an
// index rather than by walking the members, which made an object of n keys cost n².
class LinearBuilder {
 public:
  using Object = CellValue::object_t;
  // The object's members as the vector they are, appended to without the map's search.
  using Members = Object::Container;

  explicit LinearBuilder(CellValue& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(CellValue::number_integer_t v) { return put(v); }
  bool number_unsigned(CellValue::number_unsigned_t v) { return put(v); }
  bool number_float(CellValue::number_float_t v, const CellValue::string_t&) { return put(v); }
  bool string(CellValue::string_t& v) { return put(std::move(v)); }
  bool binary(CellValue::binary_t& v) { return put(std::move(v)); }
  bool start_object(std::size_t) {
    open_.push_back(Open{place(CellValue::object()), nullptr});
    return true;
  }
  bool key(CellValue::string_t& name) {
    Open& open = open_.back();
    Members& members = *open.value->get_ptr<Object*>();
    if (const std::optional<std::size_t> at = find(open, members, name)) {
      member_ = &members[*at].second;
      return true;
    }
    if (open.index) open.index->emplace(name, members.size());
    members.emplace_back(std::move(name), nullptr);
    member_ = &members.back().second;
    if (!open.index && members.size() > kLinearSearchMembers) {
      open.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      for (std::size_t i = 0; i < members.size(); ++i) open.index->emplace(members[i].first, i);
    }
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    open_.push_back(Open{place(CellValue::array()), nullptr});
    return true;
  }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // Small objects, the common case, need no index.
  static constexpr std::size_t kLinearSearchMembers = 16;

  struct Open {
    CellValue* value;
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
  };

  static std::optional<std::size_t> find(const Open& open, const Members& object, const std::string& name) {
    if (open.index) {
      const auto it = open.index->find(name);
      if (it == open.index->end()) return std::nullopt;
      return it->second;
    }
    for (std::size_t i = 0; i < object.size(); ++i) {
      if (object[i].first == name) return i;
    }
    return std::nullopt;
  }

  // Where the next value goes: the root, the end of the open array or the member of the
  // last key. A container keeps its address while its children are read, since nothing
  // is added beside it until it is closed.
  CellValue* place(CellValue value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    CellValue& parent = *open_.back().value;
    if (parent.is_array()) {
      parent.get_ptr<CellValue::array_t*>()->push_back(std::move(value));
      return &parent.back();
    }
    *member_ = std::move(value);
    return member_;
  }
  template <class V>
  bool put(V&& v) {
    place(CellValue(std::forward<V>(v)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  CellValue& root_;
  std::vector<Open> open_;
  CellValue* member_ = nullptr;
  std::string error_;
};

base::Result<CellValue> parse_json_file(const std::filesystem::path& path) {
  if (auto size_ok = guards::check_file_size(path, kMaxJsonBytes, "JSON"); !size_ok) return std::move(size_ok).take_error();
  base::Result<std::string> bytes = read_whole_file(path);
  if (!bytes) return std::move(bytes).take_error();
  if (!base::is_valid_utf8(*bytes)) return base::fail("The file is not valid UTF-8 text.");
  const std::string_view text = without_boms(*bytes);
  if (nesting_depth(text) > kMaxJsonDepth) {
    return base::fail(message("JSON nests deeper than {} levels, exceeding the safety limit.", kMaxJsonDepth));
  }
  return parse_json_text(text);
}

}  // namespace

base::Result<CellValue> parse_json_text(std::string_view text) {
  CellValue root;
  LinearBuilder builder(root);
  try {
    if (!CellValue::sax_parse(text, &builder)) {
      return base::fail(parse_error_place(builder.error().c_str()));
    }
  } catch (const CellValue::exception& e) {
    return base::fail(parse_error_place(e.what()));
  }
  return root;
}

namespace {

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

// The leaves of `value` under dotted keys, in order, each handed to `leaf`, which
// returns false to stop the walk; false when it was stopped.
template <class Leaf>
bool walk_json_record(const std::string& prefix, const CellValue& value, unsigned depth, Leaf& leaf) {
  if (depth > kMaxFlattenDepth) return leaf(prefix, CellValue(compact_json(value)));
  if (value.is_object() && !value.empty()) {
    for (const auto& [name, member] : value.items()) {
      if (!walk_json_record(prefix.empty() ? name : prefix + "." + name, member, depth + 1, leaf)) return false;
    }
    return true;
  }
  if (value.is_array() || value.is_object()) return leaf(prefix, CellValue(compact_json(value)));
  return leaf(prefix, value);
}

base::Result<DataTable> keyed_records_table(std::vector<CellValue>& records) {
  // Each record as (column, value) pairs; the columns are counted as the keys arrive, so
  // a record of a million keys stops at the limit rather than being flattened whole.
  using Pairs = std::vector<std::pair<std::size_t, CellValue>>;
  std::vector<Pairs> flattened;
  flattened.reserve(records.size());
  std::vector<std::string> columns;
  std::unordered_map<std::string, std::size_t> column_index;
  bool too_many = false;
  for (CellValue& record : records) {
    Pairs pairs;
    auto leaf = [&](const std::string& key, CellValue value) {
      auto found = column_index.find(key);
      if (found == column_index.end()) {
        if (columns.size() >= kMaxTableColumns) {
          too_many = true;
          return false;
        }
        found = column_index.emplace(key, columns.size()).first;
        columns.push_back(key);
      }
      pairs.emplace_back(found->second, std::move(value));
      return true;
    };
    if (record.is_object()) {
      walk_json_record("", record, 0, leaf);
    } else {
      leaf("value", std::move(record));
    }
    if (too_many) {
      return base::fail(
          message("JSON generates more than {} distinct columns, exceeding the safety limit.", kMaxTableColumns));
    }
    record = CellValue();
    flattened.push_back(std::move(pairs));
  }
  DataTable table;
  table.reserve(flattened.size() + 1);
  TableRow header;
  header.reserve(columns.size());
  for (const std::string& name : columns) header.emplace_back(name);
  table.push_back(std::move(header));
  for (Pairs& pairs : flattened) {
    TableRow row(columns.size());
    std::vector<bool> filled(columns.size(), false);
    for (auto& [column, value] : pairs) {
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
  auto leaf = [&pairs](const std::string& key, CellValue v) {
    pairs.emplace_back(key, std::move(v));
    return true;
  };
  walk_json_record(prefix, value, depth, leaf);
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

// A table source read whole into a DataTable and written in the target's form.
#include <algorithm>

#include "base/usable_cpus.h"
#include "convert/converters.h"
#include "convert/common/output.h"
#include "convert/richdoc/tables/delimited_stream.h"
#include "convert/richdoc/tables/table_readers.h"
#include "convert/richdoc/tables/table_writers.h"

namespace qv::convert {
namespace {

using richdoc::CellValue;
using richdoc::DataTable;
using richdoc::TableRow;

// A kind not named here falls through to the spreadsheet reader, which picks the format by the
// file's extension and not by `kind`.
base::Result<DataTable> read_table(const path& source, std::string_view kind) {
  if (kind == "json") return richdoc::read_json_table(source);
  if (kind == "csv") return richdoc::read_delimited_table(source, ',');
  if (kind == "txt") return richdoc::read_delimited_table(source, '\t');
  return richdoc::read_spreadsheet_table(source);
}

// Stops at the first value that is not null. Rows made up of nulls alone count as no data, while
// an empty string is a value and counts.
bool holds_data(const DataTable& table) {
  return std::any_of(table.begin(), table.end(), [](const TableRow& row) {
    return std::any_of(row.begin(), row.end(), [](const CellValue& cell) { return !cell.is_null(); });
  });
}

// Has to agree with the branches of write_table: a target added here without a branch there would
// be written as XLSX.
bool is_table_target(std::string_view target) {
  return target == "md" || target == "csv" || target == "txt" || target == "json" || target == "html" ||
         target == "xlsx";
}

// The last line takes whatever target is left, so the caller must have passed `target` through
// is_table_target first.
base::Result<void> write_table(const DataTable& table, const path& source, const path& staging,
                               std::string_view target) {
  if (target == "md") return write_staging_bytes(staging, richdoc::table_to_markdown(table));
  if (target == "csv") return richdoc::table_to_csv(table, staging, ',');
  if (target == "txt") return richdoc::table_to_csv(table, staging, '\t');
  if (target == "json") return write_staging_bytes(staging, richdoc::table_to_json(table));
  if (target == "html") return write_staging_bytes(staging, richdoc::table_to_html(table, source));
  return richdoc::table_to_xlsx(table, staging);
}

}  // namespace

base::Result<TableNote> convert_table_data(const path& source, const path& staging, std::string_view kind,
                                           std::string_view target) {
  const auto noted = [](bool lone_row) -> TableNote {
    if (!lone_row) return std::nullopt;
    return std::string(richdoc::kLoneRowNote);
  };
  // Delimited text can be as large as a table gets; its text targets take it a row at a
  // time rather than whole.
  if ((kind == "csv" || kind == "txt") && (target == "md" || target == "html" || target == "json")) {
    base::Result<richdoc::StreamedTable> streamed = richdoc::stream_delimited_table(
        source, staging, kind == "csv" ? ',' : '\t', target, {.threads = base::usable_cpus()});
    if (!streamed) return std::move(streamed).take_error();
    return noted(streamed->lone_row);
  }
  base::Result<DataTable> table = read_table(source, kind);
  if (!table) return std::move(table).take_error();
  // Both checks come before write_table, so a refused conversion writes nothing to `staging` on
  // this route. The data is checked first: an empty source with an unknown target reports the
  // missing data.
  if (!holds_data(*table)) return base::fail("No data found to convert.");
  if (!is_table_target(target)) return base::fail("Unsupported conversion");
  base::Result<void> written = write_table(*table, source, staging, target);
  if (!written) return std::move(written).take_error();
  // Only the JSON writer turns a lone row into a record with made-up column names, so the other
  // targets carry no note from here, and the table is not examined for them.
  return noted(target == "json" && richdoc::json_lone_row(*table));
}

}  // namespace qv::convert

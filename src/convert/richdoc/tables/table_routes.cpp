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

base::Result<DataTable> read_table(const path& source, std::string_view kind) {
  if (kind == "json") return richdoc::read_json_table(source);
  if (kind == "csv") return richdoc::read_delimited_table(source, ',');
  if (kind == "txt") return richdoc::read_delimited_table(source, '\t');
  return richdoc::read_spreadsheet_table(source);
}

bool holds_data(const DataTable& table) {
  return std::any_of(table.begin(), table.end(), [](const TableRow& row) {
    return std::any_of(row.begin(), row.end(), [](const CellValue& cell) { return !cell.is_null(); });
  });
}

bool is_table_target(std::string_view target) {
  return target == "md" || target == "csv" || target == "txt" || target == "json" || target == "html" ||
         target == "xlsx";
}

}  // namespace

base::Result<void> convert_table_data(const path& source, const path& staging, std::string_view kind,
                                      std::string_view target) {
  // Delimited text can be as large as a table gets; its text targets take it a row at a
  // time rather than whole.
  if ((kind == "csv" || kind == "txt") && (target == "md" || target == "html" || target == "json")) {
    return richdoc::stream_delimited_table(source, staging, kind == "csv" ? ',' : '\t', target,
                                           {.threads = base::usable_cpus()});
  }
  base::Result<DataTable> table = read_table(source, kind);
  if (!table) return std::move(table).take_error();
  if (!holds_data(*table)) return base::fail("No data found to convert.");
  if (!is_table_target(target)) return base::fail("Unsupported conversion");
  if (target == "md") return write_staging_bytes(staging, richdoc::table_to_markdown(*table));
  if (target == "csv") return richdoc::table_to_csv(*table, staging, ',');
  if (target == "txt") return richdoc::table_to_csv(*table, staging, '\t');
  if (target == "json") return write_staging_bytes(staging, richdoc::table_to_json(*table));
  if (target == "html") return write_staging_bytes(staging, richdoc::table_to_html(*table, source));
  return richdoc::table_to_xlsx(*table, staging);
}

}  // namespace qv::convert

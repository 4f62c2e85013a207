#include "base/utf8.h"
#include "convert/message.h"
#include "convert/richdoc/tables/cell_value.h"
#include "convert/richdoc/tables/csv_reader.h"
#include "convert/richdoc/tables/table_readers.h"
#include "convert/security.h"

namespace qv::convert::richdoc {

base::Result<DataTable> read_delimited_table(const std::filesystem::path& path, char delimiter) {
  if (auto size_ok = check_file_size(path, kMaxDelimitedBytes, "Delimited text"); !size_ok) {
    return std::move(size_ok).take_error();
  }
  base::Result<CsvReader> reader = CsvReader::open(path, delimiter);
  if (!reader) return std::move(reader).take_error();
  DataTable table;
  std::vector<std::string> fields;
  for (;;) {
    base::Result<bool> more = reader->next(fields);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    if (fields.size() > kMaxTableColumns) {
      return base::fail(message("Row contains {} columns, exceeding the safety limit of {} columns.", fields.size(),
                                kMaxTableColumns));
    }
    TableRow row;
    row.reserve(fields.size());
    for (const std::string& field : fields) {
      // JSON, HTML and Markdown are UTF-8: bytes of another encoding become U+FFFD.
      if (base::is_valid_utf8(field)) {
        row.push_back(delimited_field_value(field));
      } else {
        row.push_back(delimited_field_value(base::decode_utf8_lossy(field)));
      }
    }
    table.push_back(std::move(row));
    if (table.size() > kMaxTableRows) {
      return base::fail(message("File exceeds the maximum allowed limit of {} rows.", kMaxTableRows));
    }
  }
  return table;
}

}  // namespace qv::convert::richdoc

/*
 * Turns delimited text into typed rows under limits on file size, columns and rows. Each record
 * passes from the CSV reader into the reused fields_ buffer, where read checks it, and next then
 * types its fields into the caller's row. Both answer true for a record, false at the end and an
 * error on refusal, and read_delimited_table loops on that answer.
 */
#include "base/utf8.h"
#include "convert/common/message.h"
#include "convert/richdoc/tables/cell_value.h"
#include "convert/richdoc/tables/delimited_rows.h"
#include "convert/richdoc/tables/table_readers.h"
#include "convert/guards/security.h"

namespace qv::convert::richdoc {

base::Result<DelimitedRows> DelimitedRows::open(const std::filesystem::path& path, char delimiter) {
  // Tested before the reader opens the file, so an oversized one is refused without reading a
  // record.
  if (auto size_ok = guards::check_file_size(path, kMaxDelimitedBytes, "Delimited text"); !size_ok) {
    return std::move(size_ok).take_error();
  }
  base::Result<CsvReader> reader = CsvReader::open(path, delimiter);
  if (!reader) return std::move(reader).take_error();
  return DelimitedRows(std::move(reader).value());
}

base::Result<bool> DelimitedRows::read() {
  base::Result<bool> more = reader_.next(fields_);
  if (!more || !*more) return more;
  if (fields_.size() > kMaxTableColumns) {
    return base::fail(message("Row contains {} columns, exceeding the safety limit of {} columns.", fields_.size(),
                              kMaxTableColumns));
  }
  // The count rises before the test, so record number kMaxTableRows still passes and the one after
  // it is refused.
  if (++rows_ > kMaxTableRows) {
    return base::fail(message("File exceeds the maximum allowed limit of {} rows.", kMaxTableRows));
  }
  return true;
}

base::Result<bool> DelimitedRows::next(TableRow& row) {
  base::Result<bool> more = read();
  if (!more || !*more) return more;
  row.clear();
  row.reserve(fields_.size());
  for (const std::string& field : fields_) {
    // JSON, HTML and Markdown are UTF-8: bytes of another encoding become U+FFFD.
    if (base::is_valid_utf8(field)) {
      row.push_back(delimited_field_value(field));
    } else {
      row.push_back(delimited_field_value(base::decode_utf8_lossy(field)));
    }
  }
  return true;
}

base::Result<DataTable> read_delimited_table(const std::filesystem::path& path, char delimiter) {
  base::Result<DelimitedRows> rows = DelimitedRows::open(path, delimiter);
  if (!rows) return std::move(rows).take_error();
  DataTable table;
  TableRow row;
  for (;;) {
    base::Result<bool> more = rows->next(row);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    // The moved-from row can be reused because next clears it before filling it.
    table.push_back(std::move(row));
  }
  return table;
}

}  // namespace qv::convert::richdoc

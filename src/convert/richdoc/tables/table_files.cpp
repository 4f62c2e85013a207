// The writers of Markdown, HTML and JSON return text; these two write the file.
#include "convert/richdoc/tables/cell_value.h"
#include "convert/richdoc/tables/csv_writer.h"
#include "convert/richdoc/tables/table_writers.h"
#include "convert/richdoc/tables/xlsx_output.h"

namespace qv::convert::richdoc {

base::Result<void> table_to_csv(const DataTable& table, const std::filesystem::path& path, char delimiter) {
  base::Result<CsvWriter> writer = CsvWriter::open(path, delimiter);
  if (!writer) return std::move(writer).take_error();
  // One vector serves all the rows: clear() empties it but keeps its capacity.
  std::vector<std::string> fields;
  for (const TableRow& row : table) {
    fields.clear();
    for (const CellValue& cell : row) fields.push_back(cell_text(cell));
    if (auto written = writer->write_record(fields); !written) return written;
  }
  return writer->finish();
}

base::Result<void> table_to_xlsx(const DataTable& table, const std::filesystem::path& path) {
  base::Result<XlsxOutput> book = XlsxOutput::create(path);
  if (!book) return std::move(book).take_error();
  for (std::size_t r = 0; r < table.size(); ++r) {
    for (std::size_t c = 0; c < table[r].size(); ++c) {
      const CellValue& cell = table[r][c];
      base::Result<void> written;
      // Nothing is written for a null, but `c` still advances, so later values keep their columns:
      // a row of 1, null, "x" is written at columns 0 and 2.
      if (cell.is_null()) continue;
      if (cell.is_boolean()) {
        written = book->boolean(r, c, cell.get<bool>());
      } else if (cell.is_number()) {
        // Integers are handed over as doubles too, the form in which a worksheet holds its
        // numbers.
        written = book->number(r, c, cell.get<double>());
      } else {
        written = book->text(r, c, cell_text(cell));
      }
      if (!written) return written;
    }
  }
  // Reached only when each cell was written; the result of saving is the result of the whole call.
  return book->save();
}

}  // namespace qv::convert::richdoc

// The table routes that pass records or cells straight from reader to writer, without
// typing them into a DataTable.
#include <algorithm>
#include <cctype>

#include "base/usable_cpus.h"
#include "convert/converters.h"
#include "convert/richdoc/tables/csv_reader.h"
#include "convert/richdoc/tables/csv_writer.h"
#include "convert/richdoc/tables/delimited_workbook.h"
#include "convert/richdoc/tables/sheet_cells.h"
#include "convert/richdoc/tables/sheet_rows.h"
#include "convert/richdoc/tables/xlsx_delimited.h"
#include "convert/richdoc/tables/xlsx_memory_writer.h"
#include "convert/guards/sheet_guard.h"

namespace qv::convert {
namespace {

char delimiter_of(std::string_view ext) { return ext == "csv" ? ',' : '\t'; }

bool is_xlsx_family(const path& source) {
  std::string ext = source.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".xlsx" || ext == ".xlsm";
}

}  // namespace

base::Result<void> convert_delimited_text(const path& source, const path& staging, std::string_view kind) {
  const char from = delimiter_of(kind);
  const char to = from == ',' ? '\t' : ',';
  base::Result<richdoc::CsvReader> reader = richdoc::CsvReader::open(source, from);
  if (!reader) return std::move(reader).take_error();
  base::Result<richdoc::CsvWriter> writer = richdoc::CsvWriter::open(staging, to);
  if (!writer) return std::move(writer).take_error();
  std::vector<std::string> fields;
  for (;;) {
    base::Result<bool> more = reader->next(fields);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    if (auto written = writer->write_record(fields); !written) return written;
  }
  return writer->finish();
}

base::Result<void> delimited_file_to_xlsx(const path& source, const path& staging, std::string_view kind) {
  return richdoc::write_delimited_xlsx(source, staging, delimiter_of(kind), {.threads = base::usable_cpus()});
}

// XLSX and XLSM sheets are guarded, read and written in one pass when they keep to the
// grammar real sheets use. Otherwise their rows go out as they are read when the guard's
// box gives the columns; other sheets, and those the stream cannot place, are read whole.
base::Result<void> spreadsheet_to_delimited(const path& source, const path& staging, std::string_view target) {
  if (is_xlsx_family(source)) {
    base::Result<bool> done = richdoc::xlsx_to_delimited_in_one_pass(source, staging, delimiter_of(target));
    if (!done) return std::move(done).take_error();
    if (*done) return base::ok();
  }
  base::Result<std::optional<guards::SheetExtent>> measured = guards::measure_first_sheet(source);
  if (!measured) return std::move(measured).take_error();
  std::vector<std::string> fields;
  const auto fill = [&](const std::vector<const richdoc::SheetCell*>& cells) {
    fields.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i] == nullptr) {
        fields[i].clear();
      } else {
        fields[i] = richdoc::sheet_display_text(*cells[i]);
      }
    }
  };
  if (*measured) {
    base::Result<richdoc::CsvWriter> writer = richdoc::CsvWriter::open(staging, delimiter_of(target));
    if (!writer) return std::move(writer).take_error();
    base::Result<bool> streamed =
        richdoc::stream_first_sheet_rows(source, **measured, [&](const std::vector<const richdoc::SheetCell*>& cells) {
          fill(cells);
          return writer->write_record(fields);
        });
    if (!streamed) return std::move(streamed).take_error();
    if (*streamed) return writer->finish();
  }
  base::Result<richdoc::SheetGrid> grid = richdoc::read_first_sheet(source);
  if (!grid) return std::move(grid).take_error();
  // An empty sheet gives an empty file; one whose stored values could none be read is
  // not empty, and says so as the table routes do.
  if (grid->row_count() == 0 && grid->had_unread()) return base::fail("No data found to convert.");
  base::Result<richdoc::CsvWriter> writer = richdoc::CsvWriter::open(staging, delimiter_of(target));
  if (!writer) return std::move(writer).take_error();
  auto visited = grid->for_each_row([&](const std::vector<const richdoc::SheetCell*>& cells) -> base::Result<void> {
    fill(cells);
    return writer->write_record(fields);
  });
  if (!visited) return visited;
  return writer->finish();
}

}  // namespace qv::convert

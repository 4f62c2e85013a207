/*
 * Reads the first worksheet of a workbook into a DataTable, picking the reader by the file's
 * extension, and counts the sheets for a note to the user. read_spreadsheet_table measures the
 * sheet first and, when that gives an extent, builds the table row by row through
 * stream_first_sheet_rows. If the cells do not fit the extent, those rows are dropped and
 * read_first_sheet loads the whole grid instead. Both routes hand their rows to the same add_row
 * callback, so a cell is turned into a value in the same way on either.
 */
#include <algorithm>
#include <cctype>

#include "convert/guards/archive_guard.h"
#include "convert/converters.h"
#include "convert/common/message.h"
#include "convert/richdoc/tables/sheet_cells.h"
#include "convert/richdoc/tables/sheet_formats.h"
#include "convert/richdoc/tables/sheet_rows.h"
#include "convert/richdoc/tables/table_readers.h"
#include "convert/guards/sheet_guard.h"

namespace qv::convert::richdoc {
namespace {

// Drops the dot and lowers the rest: "Book.XLSX" gives "xlsx". A name without an extension gives
// an empty string, which the callers below treat like xlsx.
std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  // The parameter is unsigned char because tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

base::Result<void> check_range(const SheetGrid& grid) {
  const guards::SheetLimits limits;
  // Held in 64 bits and each checked alone first, so the product further down is formed only from
  // counts already within their limits. A count equal to its limit passes.
  const std::uint64_t rows = grid.row_count();
  const std::uint64_t cols = grid.col_count();
  if (rows > limits.max_rows) {
    return base::fail(message("Spreadsheet has {} rows, exceeding the safety limit of {} rows.", rows, limits.max_rows));
  }
  if (cols > limits.max_columns) {
    return base::fail(
        message("Spreadsheet has {} columns, exceeding the safety limit of {} columns.", cols, limits.max_columns));
  }
  if (rows * cols > limits.max_cells) {
    return base::fail(message("Spreadsheet contains {} cells ({}x{}), exceeding the safety limit of {} cells.",
                              rows * cols, rows, cols, limits.max_cells));
  }
  return base::ok();
}

}  // namespace

base::Result<SheetGrid> read_first_sheet(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path);
  // An XLS file is no ZIP archive, so it has to branch off before the archive is opened.
  if (ext == "xls") return read_xls_first_sheet(path);
  base::Result<zip::Archive> archive = guards::open_zip_guarded(path, "spreadsheet");
  if (!archive) return std::move(archive).take_error();
  if (ext == "xlsb") return read_xlsb_first_sheet(*archive);
  if (ext == "ods") return read_ods_first_sheet(*archive);
  return read_xlsx_first_sheet(*archive);
}

base::Result<std::size_t> workbook_sheet_count(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path);
  if (ext == "xls") return count_xls_sheets(path);
  base::Result<zip::Archive> archive = guards::open_zip_guarded(path, "spreadsheet");
  if (!archive) return std::move(archive).take_error();
  if (ext == "ods") return count_ods_sheets(*archive);
  base::Result<WorkbookFacts> facts = ext == "xlsb" ? read_xlsb_workbook_facts(*archive) : read_xlsx_workbook_facts(*archive);
  if (!facts) return std::move(facts).take_error();
  return facts->sheets;
}

base::Result<bool> stream_first_sheet_rows(const std::filesystem::path& path, const guards::SheetExtent& extent,
                                           const StreamedSheetRows::RowSink& sink) {
  // Tested before the casts to 32 bits, so that neither a column past the sheet maximum nor an
  // inverted range reaches them. False sends the caller to the whole grid.
  if (extent.max_column >= kSheetMaxCols || extent.min_column > extent.max_column) return false;
  base::Result<zip::Archive> archive = guards::open_zip_guarded(path, "spreadsheet");
  if (!archive) return std::move(archive).take_error();
  StreamedSheetRows rows(static_cast<std::uint32_t>(extent.min_column), static_cast<std::uint32_t>(extent.max_column),
                         sink);
  const SheetCellSink on_cell = [&](std::uint32_t row, std::uint32_t col, SheetCell cell) {
    return rows.add(row, col, std::move(cell));
  };
  base::Result<void> streamed = stream_xlsx_first_sheet(*archive, on_cell);
  if (streamed) streamed = rows.finish();
  // Asked before the error is looked at: a refusal by `rows` also arrives as a failed result, and
  // testing `streamed` first would report it to the user instead of letting the caller read the
  // grid.
  if (!rows.fits()) return false;
  if (!streamed) return std::move(streamed).take_error();
  return true;
}

base::Result<DataTable> read_spreadsheet_table(const std::filesystem::path& path) {
  base::Result<std::optional<guards::SheetExtent>> measured = guards::measure_first_sheet(path);
  if (!measured) return std::move(measured).take_error();
  DataTable table;
  const auto add_row = [&](const std::vector<const SheetCell*>& cells) -> base::Result<void> {
    TableRow row;
    row.reserve(cells.size());
    // A blank place becomes a null value rather than being skipped, so the cells after it keep
    // their columns.
    for (const SheetCell* cell : cells) row.push_back(cell == nullptr ? CellValue() : sheet_cell_value(*cell));
    table.push_back(std::move(row));
    return base::ok();
  };
  if (*measured) {
    base::Result<bool> streamed = stream_first_sheet_rows(path, **measured, add_row);
    if (!streamed) return std::move(streamed).take_error();
    if (*streamed) return table;
    // Rows may have been added before the refusal; left in, they would stand ahead of the same
    // rows from the grid.
    table.clear();
  }
  base::Result<SheetGrid> grid = read_first_sheet(path);
  if (!grid) return std::move(grid).take_error();
  // The range is checked before the table reserves room for its rows.
  if (auto in_range = check_range(*grid); !in_range) return std::move(in_range).take_error();
  table.reserve(grid->row_count());
  auto visited = grid->for_each_row(add_row);
  if (!visited) return std::move(visited).take_error();
  return table;
}

}  // namespace qv::convert::richdoc

namespace qv::convert {

std::optional<std::string> other_sheets_note(const path& source) {
  // A failed count gives no note rather than an error, since the note is only an extra beside the
  // conversion.
  const base::Result<std::size_t> sheets = richdoc::workbook_sheet_count(source);
  if (!sheets || *sheets < 2) return std::nullopt;
  return message("Only the first sheet was exported; this workbook has {} sheets", *sheets);
}

}  // namespace qv::convert

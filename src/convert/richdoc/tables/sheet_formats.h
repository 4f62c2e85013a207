// The first-worksheet readers of each spreadsheet format.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "convert/richdoc/tables/sheet_grid.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_package.h"
#include "zip/archive.h"

namespace qv::convert::richdoc {

// The package reading the office reader shares with these readers.
using kestrevane::parser::xlsx::workbook::DateStyles;
using kestrevane::parser::xlsx::workbook::FirstSheet;
using kestrevane::parser::kMaxPartBytes;
using kestrevane::parser::xlsx::workbook::open_first_sheet;
using kestrevane::parser::xlsx::workbook::SharedStrings;

// Excel's sheet size: cells beyond it are refused as malformed.
inline constexpr std::uint32_t kSheetMaxRows = 1'048'576;
inline constexpr std::uint32_t kSheetMaxCols = 16'384;

// The leading capitals of a cell reference: "B3" gives column 2 (one-based) with its
// digits from index 1. None without letters or past the sheet's last column.
struct ColumnLetters {
  std::uint32_t column;
  std::size_t digits_at;
};
std::optional<ColumnLetters> column_letters(std::string_view ref);

// Each cell of the first worksheet, empty ones included, in the order of the file.
using SheetCellSink = std::function<base::Result<void>(std::uint32_t row, std::uint32_t col, SheetCell cell)>;
base::Result<void> stream_xlsx_first_sheet(const zip::Archive& archive, const SheetCellSink& sink);

base::Result<SheetGrid> read_xlsx_first_sheet(const zip::Archive& archive);

// What the workbook part says of the whole workbook: how many sheets it lists and whether
// its dates count from 1904.
struct WorkbookFacts {
  std::size_t sheets = 0;
  bool epoch_1904 = false;
};
base::Result<WorkbookFacts> read_xlsx_workbook_facts(const zip::Archive& archive);
base::Result<WorkbookFacts> read_xlsb_workbook_facts(const zip::Archive& archive);
base::Result<std::size_t> count_ods_sheets(const zip::Archive& archive);
base::Result<std::size_t> count_xls_sheets(const std::filesystem::path& path);
// What stream_xlsx_first_sheet reads before the cells: the first worksheet's part, the
// shared strings and the date styles.
base::Result<kestrevane::parser::xlsx::workbook::FirstSheet> open_xlsx_first_sheet(const zip::Archive& archive);
base::Result<SheetGrid> read_xlsb_first_sheet(const zip::Archive& archive);
base::Result<SheetGrid> read_ods_first_sheet(const zip::Archive& archive);
base::Result<SheetGrid> read_xls_first_sheet(const std::filesystem::path& path);

// The error texts spreadsheets show, by their binary code; "#N/A" for an unknown code.
std::string sheet_error_text(std::uint8_t code);

}  // namespace qv::convert::richdoc

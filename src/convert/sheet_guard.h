// Before a spreadsheet is read for conversion, its used area is measured without keeping
// any cell, and files whose area or expansion would pass fixed limits are refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>

#include "base/result.h"
#include "kestrevane/xml/event.h"
#include "kestrevane/xml/reader.h"

namespace qv::convert {

struct SheetLimits {
  std::uint64_t max_rows = 200'000;
  std::uint64_t max_columns = 2'000;
  std::uint64_t max_cells = 5'000'000;
};

// The bounding box of the cells counted so far; indexes are zero-based.
struct SheetExtent {
  SheetLimits sheet_limits;
  std::uint64_t min_row = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_row = 0;
  std::uint64_t min_column = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_column = 0;
};

// The size guard, then by extension: ODS content, XLSX/XLSM and XLSB cells, XLS cells.
// `all_sheets` false examines only the first sheet; ODS always examines the first table.
base::Result<void> check_spreadsheet_limits(const std::filesystem::path& path, bool all_sheets);

// Widens the box by an inclusive block of cells, then checks rows, columns and cells.
base::Result<void> check_sheet_dimensions(SheetExtent& extent, std::uint64_t first_row, std::uint64_t last_row,
                                          std::uint64_t first_column, std::uint64_t last_column);

// The scan of an ODS "content.xml": the first table's used area and its expansion.
base::Result<void> guard_ods_content(kestrevane::xml::Reader& reader, const SheetLimits& limits);

// The cell scan of an XLSB workbook.
base::Result<void> guard_xlsb_dimensions(const std::filesystem::path& path, bool all_sheets,
                                         const SheetLimits& limits);

// The repetition count in `attribute` of a start or empty element; at least 1.
std::uint64_t read_repeat_count(const kestrevane::xml::Event& element, std::string_view attribute);

}  // namespace qv::convert

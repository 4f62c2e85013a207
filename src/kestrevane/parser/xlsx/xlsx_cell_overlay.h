// What a sheet's table parts and conditional rules lay over its cells: produced by the
// conditional-format and table-style readers, read by the cell builder.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "kestrevane/model/common.h"
#include "kestrevane/model/table.h"

namespace kestrevane::parser::xlsx {

using DataBarFill = model::DataBar;

// Widths in points; one colour for all of them.
struct TableLines {
  std::optional<double> top_line;     // above the region's first row
  std::optional<double> header_line;  // below the last header row
  std::optional<double> row_line;     // below each data row
  std::optional<double> bottom_line;  // below the region's last row
  std::optional<double> left_line;    // left of the first column
  std::optional<double> right_line;   // right of the last column
  std::optional<double> column_line;  // left of every column after the first
  model::Rgb line_color;
  bool operator==(const TableLines&) const = default;
};

// One table part with the look of its built-in style; rows and columns are 1-based.
struct SheetTableRegion {
  std::optional<TableLines> lines;  // absent: no lines and no bold header
  std::optional<model::Rgb> body_fill;
  std::optional<model::Rgb> stripe_fill;  // first, third, fifth ... data row
  std::optional<model::Rgb> totals_fill;
  std::uint32_t first_column = 0;
  std::uint32_t last_column = 0;
  std::uint32_t first_row = 0;
  std::uint32_t first_data_row = 0;
  std::uint32_t last_row = 0;
  std::uint32_t totals_rows = 0;
  std::optional<std::pair<model::Rgb, model::Rgb>> header_colors;  // fill, text
  bool operator==(const SheetTableRegion&) const = default;
};

// What the conditional rules decided for one cell; every field starts unset.
// The sides of a cell's own border that a conditional format clears, as bits.
inline constexpr std::uint8_t kClearsLeft = 1, kClearsRight = 2, kClearsTop = 4, kClearsBottom = 8;

struct ConditionalCellFormat {
  std::optional<DataBarFill> data_bar;
  std::optional<std::string> icon_glyph;
  std::optional<model::Rgb> fill;
  std::optional<model::Rgb> font_color;
  std::optional<model::Rgb> icon_color;
  std::optional<std::array<model::Rgb, 3>> icon_gradient;
  std::optional<bool> bold;
  // The sides of the cell's own border that a rule's format clears.
  std::uint8_t clears_borders = 0;
  bool operator==(const ConditionalCellFormat&) const = default;
};

// (column, row), 1-based; ordered so that walks over it are deterministic.
using CellCoordinate = std::pair<std::uint32_t, std::uint32_t>;
using ConditionalFormatMap = std::map<CellCoordinate, ConditionalCellFormat>;

}  // namespace kestrevane::parser::xlsx

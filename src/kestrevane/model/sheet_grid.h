// What the slots of a table and its cells mean on a sheet grid, named once for the sheet
// reader and the table writer.
#pragma once

#include <cstddef>
#include <optional>

#include "kestrevane/model/table.h"

namespace kestrevane::model::sheet_grid {

// `Table::flags`.
inline constexpr std::size_t kOmitRowHeights = 0;
inline constexpr std::size_t kPixelSnapped = 1;
inline constexpr std::size_t kGridLines = 2;
inline constexpr std::size_t kHeadings = 3;  // the first row is the headings row

// `TableCell::cell_flags`.
inline constexpr std::size_t kThickBottom = 0;
inline constexpr std::size_t kWrapText = 1;

// `Table::width` is the print scale, `Table::header_rows` the title rows and
// `Table::writer_length` the text allowance of the default font.
inline std::optional<double>& print_scale(Table& table) { return table.width; }
inline std::optional<double> print_scale(const Table& table) { return table.width; }
inline std::uint64_t& title_rows(Table& table) { return table.header_rows; }
inline double& font_padding(Table& table) { return table.writer_length; }

// `Table::extra_flag`: the sheet is centred on the page across (1) and down (2).
inline constexpr std::uint8_t kCentredAcross = 1;
inline constexpr std::uint8_t kCentredDown = 2;
inline bool centred_across(const Table& table) { return (table.extra_flag & kCentredAcross) != 0; }
inline bool centred_down(const Table& table) { return (table.extra_flag & kCentredDown) != 0; }

inline bool prints_grid_lines(const Table& table) { return table.flags[kGridLines] != 0; }
inline bool prints_headings(const Table& table) { return table.flags[kHeadings] != 0; }

}  // namespace kestrevane::model::sheet_grid

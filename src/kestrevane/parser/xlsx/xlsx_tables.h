// Short spreadsheet texts: cell references, print titles and built-in table style names,
// and the table regions of a sheet's table parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/parser/xlsx/xlsx_cell_overlay.h"
#include "kestrevane/parser/xlsx/xlsx_cells.h"

namespace kestrevane::parser::xlsx {

struct TableStyleColors {
  std::vector<model::Rgb> accents;  // accent order, up to the first missing
  model::Rgb lt1{255, 255, 255};
  model::Rgb dk1{0, 0, 0};
};

struct BuiltinTableStyle {
  TableLines lines;
  std::optional<model::Rgb> body_fill;
  std::optional<model::Rgb> stripe_fill;
  std::optional<model::Rgb> totals_fill;
  std::optional<std::pair<model::Rgb, model::Rgb>> header_colors;  // fill, text
  bool operator==(const BuiltinTableStyle&) const = default;
};

// "B12": upper-case letters then an unsigned row; no "$".
std::optional<CellReference> parse_cell_reference(std::string_view text);

std::optional<BuiltinTableStyle> parse_builtin_table_style_name(std::optional<std::string_view> name,
                                                                const TableStyleColors& colors);

model::Rgb apply_luminance_tint(model::Rgb color, double tint);

// One table part: its "ref", header and totals row counts, and the style's look.
struct TablePartInfo {
  std::optional<std::string> ref;
  std::uint32_t header_rows = 1;
  std::uint32_t totals_rows = 0;
  bool show_row_stripes = false;
  std::optional<std::string> style_name;
};

TablePartInfo read_table_part(std::string_view table_xml);

// None without a readable range or a recognised style.
std::optional<SheetTableRegion> sheet_table_region(const TablePartInfo& table, const TableStyleColors& colors);

}  // namespace kestrevane::parser::xlsx

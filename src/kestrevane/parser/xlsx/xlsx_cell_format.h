// How a spreadsheet cell looks: border sides, fill colour, used columns, column spans,
// writing direction and Arabic-Indic digits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrevane/model/shape.h"
#include "kestrevane/model/table.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"

namespace kestrevane::parser::xlsx {

std::optional<model::LineStyle> convert_xlsx_border_side(const workbook::XlsxBorderSide& side,
                                                         const workbook::WorkbookColorScheme* scheme);

// None when the cell has no border record or none of its four sides shows.
std::optional<model::CellBorders> convert_xlsx_cell_borders(const std::optional<workbook::XlsxBorder>& border,
                                                            const workbook::WorkbookColorScheme* scheme);

using BorderSideSelector =
    std::function<const std::optional<model::LineStyle>&(const model::CellBorders&)>;

// The first visible side, by `select`, among the cells at `coordinates` (column, row).
std::optional<model::LineStyle> find_adjacent_cell_border(
    std::span<const workbook::CellKey> coordinates, const workbook::XlsxCellMap& cells,
    const workbook::WorkbookColorScheme* scheme, const BorderSideSelector& select);

std::optional<model::Rgb> resolve_xlsx_fill_color(const std::optional<workbook::XlsxFill>& fill,
                                                  const workbook::WorkbookColorScheme* scheme);

// The share of a cell a pattern paints in its foreground colour.
double pattern_fill_coverage(std::string_view pattern);

model::Rgb blend_rgb(model::Rgb background, model::Rgb foreground, double coverage);

// 0 left-to-right, 1 right-to-left, 2 neutral.
std::uint8_t char_direction_class(char32_t c);

std::string to_arabic_indic_digits(std::string_view text);

}  // namespace kestrevane::parser::xlsx

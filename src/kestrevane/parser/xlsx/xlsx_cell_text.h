// What a sheet cell shows and how wide things are: display text through the number format,
// the text style of a cell font, alignment codes, colours, the theme's typefaces, and the
// widths that turn character units into points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kestrevane/model/common.h"
#include "kestrevane/model/text_style.h"
#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_color.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::xlsx {

// The value of a number cell; none for other kinds and unreadable text.
std::optional<double> cell_number(const workbook::XlsxCell& cell);

// Text values as they are; numbers through the style's code with two corrections: a
// literal zero section, and a literal prefix the formatter moved or dropped.
std::string format_cell_display_text(const workbook::XlsxCell& cell, const workbook::XlsxNumberFormatter& formatter);

// Quoted text and escaped characters directly before the first digit placeholder.
std::optional<std::string> number_format_literal_prefix(std::string_view section);

model::TextStyle build_cell_text_style(const std::optional<workbook::XlsxFont>& font,
                                       const SheetDefaultFont* default_font,
                                       const workbook::WorkbookColorScheme* scheme);

// (horizontal, vertical): 0 left/top, 1 centre, 2 right, 3 justify, 255 unset.
std::pair<std::uint8_t, std::uint8_t> cell_alignment_codes(const std::optional<workbook::XlsxAlignment>& alignment);

// Pixels (at 96 dpi) of the widest digit of the sheet's default font, or of its most used
// cell font.
double sheet_max_digit_width(const workbook::Worksheet& sheet, const SheetDefaultFont* default_font);

// Widths count whole screen pixels of the digit width; each prints `pt_per_px` wide, the
// digit as the printer sets it over the digit on screen.
struct ColumnUnits {
  double digit_px = 7.0;
  double pt_per_px = 0.75;
  // Excel for Mac: widths in whole points of the digit (`digit_pt`), printed in whole dots
  // at 300 dpi.
  bool mac = false;
  double digit_pt = 0.0;
};
ColumnUnits sheet_column_units(const workbook::Worksheet& sheet, const SheetDefaultFont* default_font);

// Points of a column `characters` digits wide (its padding included), in whole pixels,
// printed in whole dots; `whole_dots` false gives the pixels' own printed width.
double column_width_points(double characters, const ColumnUnits& units, bool whole_dots = true);
// The sheet's default column: `defaultColWidth` digits when given, else `baseColWidth` (8
// for a sheet with a format record, else 10) digits and the padding, widened as the
// application widens it to a multiple of 8 pixels.
double default_column_width_points(std::optional<double> default_width, std::optional<double> base_width,
                                   bool has_sheet_format, const ColumnUnits& units, bool whole_dots = true);

// Three spaces of the family at the size, each rounded to whole points.
double indent_step_width(std::string_view family, double size);
double default_indent_step_width(const SheetDefaultFont* default_font);

// Top, right, bottom, left, before the sheet's print scale `scale` shrinks them with the
// page: Excel pads at the size it prints, in its printer's dots.
model::Insets cell_text_padding(const model::TextStyle& style, const SheetDefaultFont* default_font,
                                double scale = 1.0);
model::Insets default_cell_text_padding(const SheetDefaultFont* default_font, double scale = 1.0);

// The text allowance the table writer adds to cell text.
double font_padding_pt(const SheetDefaultFont* default_font);

}  // namespace kestrevane::parser::xlsx

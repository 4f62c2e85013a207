// Spreadsheet colour references: indexed palette, ARGB text, or theme slot with tint.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/model/common.h"

namespace kestrevane::parser::xlsx::workbook {

// A colour as a font, fill, border or rule of a workbook gives it.
struct SpreadsheetColor {
  std::optional<std::uint32_t> indexed;
  std::optional<std::uint32_t> theme;
  std::optional<double> tint;
  std::string rgb;  // empty when the attribute is absent; normally AARRGGBB
  bool operator==(const SpreadsheetColor&) const = default;
};

// The twelve scheme colour texts of a workbook's theme, in theme-slot order:
// lt1, dk1, lt2, dk2, accent1 to accent6, hlink, folHlink.
using WorkbookColorScheme = std::array<std::string, 12>;

// The default indexed palette entry (AARRGGBB), for indexes below 64.
std::optional<std::string_view> indexed_palette_entry(std::uint32_t index);

// The colour of a conditional-format rule; theme and tint are not consulted.
std::optional<model::Rgb> spreadsheet_color_rgb(const SpreadsheetColor& color);

std::optional<model::Rgb> resolve_xlsx_color(const SpreadsheetColor& color,
                                             const WorkbookColorScheme* scheme);

// A scheme colour text (RRGGBB) lightened or darkened by `tint` in the application's
// integer HLS space.
std::optional<model::Rgb> apply_theme_tint(std::string_view scheme_text, double tint);
model::Rgb apply_theme_tint(model::Rgb base, double tint);

}  // namespace kestrevane::parser::xlsx::workbook

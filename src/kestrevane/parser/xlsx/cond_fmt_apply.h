// What a worksheet's conditional-format rules do to its cells.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "kestrevane/parser/xlsx/cond_fmt_rules.h"
#include "kestrevane/parser/xlsx/xlsx_cell_overlay.h"
#include "kestrevane/parser/xlsx/xlsx_cells.h"
#include "kestrevane/parser/xlsx/xlsx_formula.h"

namespace kestrevane::parser::xlsx {

struct RuleStyle {
  std::optional<model::Rgb> fill;
  std::optional<model::Rgb> font_color;
  std::optional<bool> bold;
  std::uint8_t clears_borders = 0;
  bool sets_something() const { return fill || font_color || bold || clears_borders != 0; }
};

struct IconSpec {
  const char* glyph = "";
  std::optional<model::Rgb> icon_color;
  std::optional<std::array<model::Rgb, 3>> icon_gradient;
};

// The results by cell. Work is bounded by `budget` units (cells visited and formula
// tokens); once spent, the sheet's remaining rules are skipped.
ConditionalFormatMap apply_conditional_formats(const workbook::Worksheet& sheet, std::span<const CfBlock> blocks,
                                               const CfRuleExtrasMap* extras, const DefinedNames& names,
                                               const workbook::WorkbookColorScheme* theme,
                                               std::uint64_t budget = kSheetFormulaBudget);

RuleStyle differential_format_style(const std::optional<DifferentialFormat>& format,
                                    const workbook::WorkbookColorScheme* theme);

// The numbers of the stored cells inside the ranges, ranges in order, rows outer.
std::vector<double> collect_rule_values(const workbook::Worksheet& sheet, std::span<const CellRange> ranges);

std::optional<double> data_bar_cfvo_threshold(const Cfvo& cfvo, double lo, double hi);

// The icons of a set, lowest values first.
std::vector<IconSpec> icon_set_icons(std::string_view name, std::size_t thresholds);

}  // namespace kestrevane::parser::xlsx

// What the XLSX reader reads once per workbook for the looks laid over sheet cells: the
// conditional rules of each sheet, the workbook's defined names and the sheets' tables.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/model/table.h"
#include "kestrevane/parser/xlsx/cond_fmt_apply.h"
#include "kestrevane/parser/xlsx/xlsx_workbook.h"
#include "kestrevane/parser/xlsx/xlsx_tables.h"

namespace kestrevane::parser::xlsx {

struct SheetConditionalRules {
  std::vector<CfBlock> blocks;
  CfRuleExtrasMap extras;
};

// By sheet name; sheets without conditional formatting have no entry.
std::map<std::string, SheetConditionalRules> read_workbook_conditional_rules(std::span<const std::uint8_t> bytes);

// Upper-cased names; a later definition replaces an earlier one.
DefinedNames workbook_defined_names(const Workbook& book);

// The theme's accents up to the first missing one, lt1 and dk1.
TableStyleColors workbook_table_style_colors(const Workbook& book);

// The table regions of each sheet whose table parts have a built-in style.
std::map<std::string, std::vector<SheetTableRegion>> scan_sheet_tables(std::span<const std::uint8_t> bytes,
                                                                       const TableStyleColors& colors);

}  // namespace kestrevane::parser::xlsx

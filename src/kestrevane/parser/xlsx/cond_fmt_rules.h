// The conditional-format blocks of a worksheet and the differential formats they name, read
// from the sheet and styles parts, and the rule details kept by priority.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/parser/xlsx/cond_fmt.h"
#include "kestrevane/parser/xlsx/xlsx_cell_overlay.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_color.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"

namespace kestrevane::parser::xlsx {

struct DifferentialFormat {
  std::optional<workbook::SpreadsheetColor> font_color;
  std::optional<bool> bold;
  std::optional<workbook::XlsxPatternFill> fill;
  // Sides written without a line (kClears… bits), as Excel writes a format whose border
  // is "None".
  std::uint8_t clears_borders = 0;
  bool operator==(const DifferentialFormat&) const = default;
};

struct CfColorList {
  std::vector<Cfvo> cfvos;
  std::vector<workbook::SpreadsheetColor> colors;
  bool operator==(const CfColorList&) const = default;
};

struct CfRule {
  std::string type;
  std::optional<std::int32_t> priority;
  std::optional<DifferentialFormat> format;
  std::optional<std::string> text;
  std::vector<std::string> formulas;  // in order; the first is the rule's formula
  std::optional<std::string> op;      // "operator"
  std::optional<CfColorList> color_scale;
  std::optional<CfColorList> data_bar;
  std::optional<std::vector<Cfvo>> icon_set;
  bool operator==(const CfRule&) const = default;
};

struct CfBlock {
  std::vector<std::string> ranges;  // the sqref pieces as written
  std::vector<CfRule> rules;
  bool operator==(const CfBlock&) const = default;
};

struct CfvoSpec {
  std::string kind;
  std::string value;
  bool operator==(const CfvoSpec&) const = default;
};

struct CfRuleExtras {
  std::vector<CfvoSpec> cfvos;
  std::vector<std::string> formulas;
  std::optional<std::string> icon_set;
  std::optional<std::uint32_t> min_length;
  std::optional<std::uint32_t> max_length;
  std::optional<bool> gradient;  // a data bar's; Excel 2007's bars always fade
  bool operator==(const CfRuleExtras&) const = default;
};
using CfRuleExtrasMap = std::map<std::int32_t, CfRuleExtras>;

// The `dxf` entries of a styles part, by index.
std::vector<DifferentialFormat> read_differential_formats(std::string_view styles_xml);

// The worksheet's own `conditionalFormatting` blocks; a rule's `dxfId` is looked up in
// `formats`. An XML fault ends the list.
std::vector<CfBlock> read_conditional_format_blocks(std::string_view sheet_xml,
                                                    const std::vector<DifferentialFormat>& formats);

// Formulas, icon-set thresholds and data-bar lengths of each rule priority, the extension
// lists' rules included.
CfRuleExtrasMap scan_conditional_format_extras(std::string_view sheet_xml);

}  // namespace kestrevane::parser::xlsx

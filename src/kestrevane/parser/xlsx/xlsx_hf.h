// A sheet's header or footer text, in the spreadsheet's ampersand code language, as the
// paragraphs of a header or footer.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/header_footer.h"
#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"

namespace kestrevane::parser::xlsx {

// One paragraph per printed line of each non-empty section (left, centre, right); none
// when nothing prints. Field codes that cannot print add a warning each.
std::optional<model::HeaderFooter> parse_header_footer(std::string_view text, std::string_view sheet_name,
                                                       const SheetDefaultFont* default_font,
                                                       std::vector<ConversionWarning>& warnings);

// The footer's distance from the page edge, in points: `presence` is the record of the
// sheet's written margin attributes, `footer_inches` the footer margin as read.
double sheet_footer_distance(const std::optional<workbook::PageMarginPresence>& presence,
                             std::optional<double> footer_inches);

}  // namespace kestrevane::parser::xlsx

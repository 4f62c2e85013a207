/*
 * Counts, for each row number of a worksheet, the thick borders that meet at its upper edge, and
 * gathers those counts by sheet name. One forward pass over the sheet's XML does the counting, and
 * the package-wide scan hands it each worksheet text it is given. Neither reports an error: XML
 * that stops being readable yields what was counted up to there, and a package that does not open
 * yields an empty map.
 */
#include "kestrevane/parser/xlsx/xlsx_thick_rows.h"

#include <limits>

#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_workbook_xml.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx {

ThickBorderRows read_thick_border_rows(std::string_view sheet_xml) {
  ThickBorderRows counts;
  // The count is a byte; a row meets at most two borders.
  const auto add = [&](std::uint32_t row) {
    std::uint8_t& n = counts[row];
    if (n < std::numeric_limits<std::uint8_t>::max()) ++n;
  };
  xml::Reader reader(sheet_xml, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(xml::EventKind::Eof)) break;
    if (!e->opens() || e->local_name() != "row") continue;
    const auto r = workbook::read_u32_attr(*e, "r");
    if (!r || workbook::read_bool_attr(*e, "customHeight")) continue;
    if (workbook::read_bool_attr(*e, "thickTop")) add(*r);
    // A thickBot on row 4 counts for row 5. The largest row number is left out, as adding one
    // would wrap to row 0.
    if (workbook::read_bool_attr(*e, "thickBot") && *r < std::numeric_limits<std::uint32_t>::max()) add(*r + 1);
  }
  return counts;
}

std::map<std::string, ThickBorderRows> scan_thick_border_rows(std::span<const std::uint8_t> bytes) {
  std::map<std::string, ThickBorderRows> out;
  auto road = open_drawing_road(bytes);
  if (!road) return out;
  for_each_worksheet_text(*road, "thick", [&](const std::string& sheet, const std::string& text) {
    auto counts = read_thick_border_rows(text);
    if (!counts.empty()) out.insert_or_assign(sheet, std::move(counts));
  });
  return out;
}

}  // namespace kestrevane::parser::xlsx

/*
 * Turns a worksheet table's XML into a region of the sheet with the lines and fills of its
 * built-in style. `read_table_part` gathers the raw attributes; `sheet_table_region` then parses
 * the reference, has the style name resolved against the theme's colours, and works out which rows
 * are header, body and totals. A table without a usable range or a recognised style yields no
 * region, so its cells get no table look from here.
 */
#include "kestrevane/parser/xlsx/xlsx_tables.h"

#include <algorithm>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_color.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx {
namespace {

using model::Rgb;

std::optional<std::uint32_t> unsigned_text(std::string_view text) { return qv::base::parse_u32(text); }

bool upper_letters(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

// Splits at the first digit, so "AB12" becomes "AB" and "12". Only capitals may precede it:
// "$A$1", "a1" and "12" are refused.
std::optional<CellReference> parse_cell_reference(std::string_view text) {
  const std::size_t digit = text.find_first_of("0123456789");
  if (digit == std::string_view::npos) return std::nullopt;
  const std::string_view letters = text.substr(0, digit);
  if (!upper_letters(letters)) return std::nullopt;
  const auto column = column_letters_to_index(letters);
  const auto row = unsigned_text(text.substr(letters.size()));
  if (!column || !row) return std::nullopt;
  return CellReference{*column, *row};
}

model::Rgb apply_luminance_tint(model::Rgb color, double tint) { return workbook::apply_theme_tint(color, tint); }

// Names count in runs of seven: the place in the run picks the colour, neutral first and then
// accents 1 to 6, and the run picks the layout. Medium 9 has d = 1 and group = 1, so it takes the
// first accent in the second layout. Light 1 to 7 and Medium 1 to 28 are known.
std::optional<BuiltinTableStyle> parse_builtin_table_style_name(std::optional<std::string_view> name,
                                                                const TableStyleColors& colors) {
  if (!name) return std::nullopt;
  bool medium = false;
  std::string_view number;
  if (name->starts_with("TableStyleMedium")) {
    medium = true;
    number = name->substr(16);
  } else if (name->starts_with("TableStyleLight")) {
    number = name->substr(15);
  } else {
    return std::nullopt;
  }
  const auto n = unsigned_text(number);
  // Zero must go before the subtraction below, which would wrap in unsigned arithmetic.
  if (!n || *n == 0) return std::nullopt;
  const std::uint32_t d = (*n - 1) % 7;
  const std::uint32_t group = (*n - 1) / 7;
  if ((!medium && group > 0) || (medium && group > 3)) return std::nullopt;
  Rgb h;
  Rgb e;
  Rgb f;
  Rgb g;
  if (d == 0) {
    h = colors.dk1;
    e = apply_luminance_tint(colors.lt1, -0.15);
    f = apply_luminance_tint(colors.lt1, -0.35);
    g = colors.dk1;
  } else {
    // A theme with too few accents gives no style instead of an index past the end.
    if (colors.accents.size() < d) return std::nullopt;
    h = colors.accents[d - 1];
    e = apply_luminance_tint(h, 0.8);
    f = apply_luminance_tint(h, 0.6);
    g = apply_luminance_tint(h, 0.4);
  }
  const Rgb white{255, 255, 255};
  BuiltinTableStyle s;
  TableLines& l = s.lines;
  // Light styles end here with a stripe fill only; body fill and header colours stay unset.
  if (!medium) {
    l.top_line = l.header_line = l.bottom_line = 1.0;
    l.line_color = h;
    s.stripe_fill = e;
    return s;
  }
  switch (group) {
    case 0:
      l.top_line = l.header_line = l.row_line = l.bottom_line = l.left_line = l.right_line = 1.0;
      l.line_color = g;
      s.stripe_fill = e;
      s.header_colors = std::pair{h, white};
      break;
    case 1:
      l.header_line = 3.0;
      l.row_line = l.column_line = 1.0;
      l.line_color = colors.lt1;
      s.body_fill = e;
      s.stripe_fill = f;
      if (*n == 9) s.totals_fill = h;
      s.header_colors = std::pair{h, white};
      break;
    case 2:
      l.top_line = l.header_line = l.bottom_line = 2.0;
      // Only Medium 15, the neutral one of this run, adds the thin inner and side lines.
      if (d == 0) l.row_line = l.left_line = l.right_line = l.column_line = 1.0;
      l.line_color = colors.dk1;
      s.stripe_fill = apply_luminance_tint(colors.lt1, -0.15);
      s.header_colors = std::pair{h, white};
      break;
    // Only group 3, Medium 22 to 28, can arrive here, since higher groups were refused above.
    default:
      l.top_line = l.header_line = l.row_line = l.bottom_line = l.left_line = l.right_line = l.column_line = 1.0;
      l.line_color = g;
      s.body_fill = e;
      s.stripe_fill = f;
      s.header_colors = std::pair{e, Rgb{0, 0, 0}};
      break;
  }
  return s;
}

// A missing or unreadable count falls back to one header row and no totals row, but an explicit
// header count of 0 is kept. Stripes are off unless the attribute turns them on.
TablePartInfo read_table_part(std::string_view table_xml) {
  TablePartInfo info;
  xml::Reader reader(table_xml, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(xml::EventKind::Eof)) break;
    if (!e->opens()) continue;
    const std::string_view name = e->local_name();
    if (name == "table") {
      info.ref = attr_value(*e, "ref");
      const auto header = attr_value(*e, "headerRowCount");
      info.header_rows = header ? unsigned_text(*header).value_or(1) : 1;
      const auto totals = attr_value(*e, "totalsRowCount");
      info.totals_rows = totals ? unsigned_text(*totals).value_or(0) : 0;
    } else if (name == "tableStyleInfo") {
      const auto stripes = attr_value(*e, "showRowStripes");
      info.show_row_stripes = stripes && (*stripes == "1" || *stripes == "true");
      info.style_name = attr_value(*e, "name");
    }
  }
  return info;
}

// For B2:D10 with one header and one totals row, data starts at row 3, the totals row is 10 and
// the body is rows 3 to 9.
std::optional<SheetTableRegion> sheet_table_region(const TablePartInfo& table, const TableStyleColors& colors) {
  if (!table.ref) return std::nullopt;
  const std::string_view ref = *table.ref;
  const std::size_t colon = ref.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto first = parse_cell_reference(ref.substr(0, colon));
  const auto last = parse_cell_reference(ref.substr(colon + 1));
  if (!first || !last) return std::nullopt;
  const std::optional<std::string_view> name =
      table.style_name ? std::optional<std::string_view>(*table.style_name) : std::nullopt;
  const auto style = parse_builtin_table_style_name(name, colors);
  if (!style) return std::nullopt;
  SheetTableRegion region;
  region.first_column = first->column;
  region.last_column = last->column;
  region.first_row = first->row;
  region.last_row = last->row;
  // The header count comes from the file and may be huge, so the sum is kept in 64 bits for the
  // comparisons and capped only when stored.
  const std::uint64_t data_row = static_cast<std::uint64_t>(first->row) + table.header_rows;
  region.first_data_row = static_cast<std::uint32_t>(std::min<std::uint64_t>(data_row, UINT32_MAX));
  const bool has_data = last->row >= data_row;
  // Totals cannot reach into the header: with data in rows 3 to 10, a count of 20 is cut to 8,
  // which leaves `last_body` at 2 and so no body.
  region.totals_rows = has_data ? static_cast<std::uint32_t>(std::min<std::uint64_t>(table.totals_rows, last->row - data_row + 1)) : 0;
  const std::uint64_t last_body = last->row >= region.totals_rows ? last->row - region.totals_rows : 0;
  const bool has_body = has_data && last_body >= data_row;
  region.lines = style->lines;
  region.header_colors = style->header_colors;
  // Fills are set only where rows exist to carry them; a table of just a header row keeps its
  // lines and header colours.
  if (has_body) region.body_fill = style->body_fill;
  if (has_body && table.show_row_stripes) region.stripe_fill = style->stripe_fill;
  if (has_data && region.totals_rows > 0) region.totals_fill = style->totals_fill;
  return region;
}

}  // namespace kestrevane::parser::xlsx

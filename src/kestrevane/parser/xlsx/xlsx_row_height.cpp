/*
 * Estimates how high each sheet row prints, and adds up column widths and row heights between two
 * grid positions. A hidden row gives 0 and a stored height goes straight to the scaling into
 * printer dots. Otherwise the default height grows for wrapped cells and larger fonts, is rounded
 * in `final_height` and is then scaled. Face heights come from one small table; a face or size
 * outside it gives an empty result, which sends the caller on to its next source. The sums use the
 * same per-row and per-column functions, so they agree with single lookups.
 */
#include "kestrevane/parser/xlsx/xlsx_row_height.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <set>
#include <span>
#include <utility>

#include "base/trim.h"

namespace kestrevane::parser::xlsx {
namespace {

// The font sizes the table covers. Position i here belongs to position i of every `heights` array,
// so a size added here needs a figure in each row of the table.
constexpr std::array<double, 14> kSizes = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 24};

struct FamilyHeights {
  std::initializer_list<std::string_view> names;
  std::array<double, 14> heights;
};

// The last row doubles as the fallback of `default_font_row_height`, which reads it with `back()`,
// so a new face belongs before it.
const std::array<FamilyHeights, 9>& height_table() {
  static const std::array<FamilyHeights, 9> table = {{
      {{"Calibri"}, {11, 12, 14, 15, 16, 17, 19, 20, 21, 23, 24, 26, 29, 31}},
      {{"Aptos"}, {11, 13, 14, 15, 16, 18, 19, 20, 22, 23, 24, 27, 29, 32}},
      {{"Arial", "Times New Roman", "Verdana"}, {11, 12, 13, 14, 16, 17, 18, 19, 20, 22, 23, 25, 28, 30}},
      {{"Tahoma"}, {11, 12, 13, 14, 15, 17, 18, 19, 20, 22, 23, 25, 28, 30}},
      {{"Georgia"}, {11, 12, 13, 14, 16, 17, 18, 19, 21, 22, 23, 25, 28, 30}},
      {{"Helvetica", "\xEB\x82\x98\xEB\x88\x94\xEB\xAA\x85\xEC\xA1\xB0"},
       {11, 12, 13, 15, 16, 17, 18, 19, 21, 22, 23, 26, 28, 31}},
      {{"Courier New"}, {11, 13, 14, 15, 17, 18, 19, 21, 22, 23, 24, 27, 30, 32}},
      {{"Segoe UI"}, {11, 13, 14, 16, 16, 20, 21, 23, 23, 25, 26, 28, 31, 33}},
      {{"\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95", "Malgun Gothic"},
       {13, 14, 15, 17, 18, 19, 20, 22, 23, 26, 27, 30, 32, 35}},
  }};
  return table;
}

// Pairs of estimated and final height for a plain Arial 12 default font. The lookup comes before
// any flooring, so half points have their own entries: 19 becomes 17 but 19.5 becomes 18. A height
// without an entry, such as 26, is floored instead.
constexpr std::pair<double, double> kArialFinal[] = {
    {10, 9},    {10.5, 9},  {11, 10},   {11.5, 10}, {12, 11},   {12.5, 11}, {13, 12},
    {13.5, 12}, {14, 13},   {14.5, 13}, {15, 14},   {15.5, 14}, {16, 15},   {16.5, 15},
    {17, 16},   {17.5, 16}, {18, 17},   {18.5, 17}, {19, 17},   {19.5, 18}, {20, 18},
    {20.5, 19}, {21, 19},   {21.5, 20}, {22, 20},   {22.5, 21}, {23, 21},   {23.5, 22},
    {24, 22},   {25.5, 24}, {30, 28},   {36, 33},   {40, 37},   {49.5, 46},
};
constexpr std::pair<double, double> kCourierFinal[] = {
    {12, 10}, {15, 13}, {16, 14}, {17, 15}, {18, 16}, {20, 17},
    {25.5, 22}, {30, 26}, {36, 31}, {40, 35}, {49.5, 43},
};

// Folds the letters A to Z only, whatever the locale; the bytes of names in other scripts must
// match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<double> lookup_final(std::span<const std::pair<double, double>> map, double h) {
  for (const auto& [key, value] : map) {
    if (std::fabs(h - key) < 0.01) return value;
  }
  return std::nullopt;
}

// There is no interpolation: size 11 finds index 3, while 10.5 or 19 finds nothing and the result
// is empty.
std::optional<double> size_entry(const std::array<double, 14>& heights, double size) {
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    if (std::fabs(size - kSizes[i]) < 0.01) return heights[i];
  }
  return std::nullopt;
}

using RowCells = std::pair<workbook::XlsxCellMap::const_iterator, workbook::XlsxCellMap::const_iterator>;

// The half-open range of the row's cells, found by two searches in the map's row order. For the
// largest row number, `row + 1` would wrap to 0 and put the end before the beginning, so the map's
// end is used.
RowCells cells_of_row(const workbook::Worksheet& sheet, std::uint32_t row) {
  return {sheet.cells.lower_bound(workbook::CellKey{row, 0}),
          row == UINT32_MAX ? sheet.cells.end() : sheet.cells.lower_bound(workbook::CellKey{row + 1, 0})};
}

bool in_merged_range(const workbook::Worksheet& sheet, const workbook::XlsxCell& cell,
                     const MergedRowCursor* merged_rows) {
  // Only the column is passed on, so the cursor must already stand at the cell's row.
  if (merged_rows) return merged_rows->merged(cell.column);
  return std::any_of(sheet.merged.begin(), sheet.merged.end(),
                     [&](const workbook::XlsxMergedRange& range) { return range.contains(cell.column, cell.row); });
}

// Steps 2 and 3 of the estimate: wrapped text and fonts larger than the default.
double grow_for_cells(const workbook::Worksheet& sheet, RowCells cells, const SheetDefaultFont& f, double h, double b,
                      const MergedRowCursor* merged_rows) {
  std::optional<double> wrapped;
  for (auto it = cells.first; it != cells.second; ++it) {
    const workbook::XlsxCell& cell = it->second;
    if (!cell.style->alignment || !cell.style->alignment->wrap_text) continue;
    if (qv::base::trim_white_space(cell.text).empty() || in_merged_range(sheet, cell, merged_rows)) continue;
    const auto& font = cell.style->font;
    // A font with a name but no size is looked up at 0, finds no entry and leaves the row alone. A
    // cell without a font name is measured with the sheet's default font.
    const auto t = (font && !font->name.empty()) ? font_row_height(font->name, font->size.value_or(0.0))
                                                 : default_font_row_height(f, f.size);
    // A wrapped cell counts once its font is at least as high as the row, and then asks for one
    // point more. With a Calibri 11 default, `h` is 15: wrapped Calibri 11 gives 16, Calibri 14
    // gives 20, and Calibri 10 at 14 is ignored.
    if (t && *t >= h) wrapped = std::max(wrapped.value_or(*t + 1), *t + 1);
  }
  if (wrapped) h = *wrapped;

  // The second pass looks at font sizes alone, so blank and merged cells count here although the
  // wrapped pass leaves them out.
  bool any = false;
  bool all_known = true;
  double largest = 0.0;
  for (auto it = cells.first; it != cells.second; ++it) {
    const auto& font = it->second.style->font;
    if (!font) continue;
    const double s = font->size.value_or(0.0);
    if (!(s > f.size)) continue;
    std::optional<double> t;
    // The face of the font's theme slot goes before its written name; the name serves when the
    // slot has no face, and the default font when there is no name either.
    const auto& typeface = typeface_for_slot(f, font->slot());
    if (font->slot() != ThemeSlot::None && typeface) {
      t = font_row_height(*typeface, s);
    } else if (!font->name.empty()) {
      t = font_row_height(font->name, s);
    } else {
      t = default_font_row_height(f, s);
    }
    largest = any ? std::max(largest, t.value_or(0.0)) : t.value_or(0.0);
    any = true;
    all_known = all_known && t.has_value();
  }
  if (!any) return h;
  // One larger font without a table entry makes `largest` unreliable, so the base height `b` takes
  // its place. The row still keeps any height gained from wrapped text.
  return std::fmax(h, all_known ? largest : b);
}

// Calibri 11 rows stand 15 pt apart whether or not the font names its theme slot, and
// so do the rows of a workbook without fonts: no narrowing of the table's heights.
double final_height(double h, const SheetDefaultFont* f, bool add_tenth) {
  // The added tenth lifts a height just under a whole point over it: 14.95 floors to 15 instead of
  // 14.
  const double floored = std::floor(add_tenth ? h + 0.1 : h);
  if (!f) return floored;
  if (typeface_for_slot(*f, f->scheme)) return floored;
  // An Arial 12 default starts at 16 in the height table and leaves here as 15; Courier New 12
  // starts at 17 and also becomes 15.
  if (f->scheme == ThemeSlot::None && std::fabs(f->size - 12) < 0.01) {
    std::optional<double> mapped;
    if (equals_ignoring_ascii_case(f->name, "Arial")) mapped = lookup_final(kArialFinal, h);
    if (equals_ignoring_ascii_case(f->name, "Courier New")) mapped = lookup_final(kCourierFinal, h);
    if (mapped) return *mapped;
  }
  return floored;
}

// `cells` must be the range of the same row as `record`. The checks run from strongest to weakest
// source, and the first that applies returns: hidden, then stored height, then the estimate from
// the sheet's defaults and fonts.
double row_height_of(const workbook::Worksheet& sheet, const workbook::XlsxRow* record, RowCells cells,
                     const SheetDefaultFont* f, std::uint8_t allowance, bool add_tenth,
                     const MergedRowCursor* merged_rows = nullptr) {
  if (record && record->hidden) return 0.0;
  const bool mac = f && f->mac_print;
  // A stored height, fitted or set by hand, is the one Excel keeps; borders are in it.
  if (record && record->ht && *record->ht > 0 && std::isfinite(*record->ht)) {
    // Heights under one point are raised to 1 before scaling, so a row that is not hidden keeps
    // some height.
    return printed_row_height(std::max(*record->ht, 1.0), f);
  }
  // Excel for Mac saves the height of every row it has fitted: one without is the
  // sheet's default, under a thick border too.
  if (mac) allowance = 0;
  // A sheet with a custom default height is not measured by its fonts: `default_height` stays
  // empty and `grow_for_cells` is not called.
  const bool fonts = f && !sheet.format.custom_height;
  const std::optional<double> default_height = fonts ? sheet_default_row_height(sheet, *f) : std::nullopt;
  double h = 0.0;
  double b = 0.0;
  bool custom = false;
  if (record && record->ht && *record->ht > 0) {
    b = *record->ht;
    custom = record->custom_height;
    h = (!custom && default_height) ? *default_height : b;
  } else if (default_height) {
    h = b = *default_height;
  } else {
    const auto& given = sheet.format.default_row_height;
    // A default height that is missing, zero or negative is replaced by 15 points.
    h = b = (given && *given > 0) ? *given : 15.0;
  }
  if (fonts && !custom && !mac) h = grow_for_cells(sheet, cells, *f, h, b, merged_rows);
  // The allowance is added after the scaling, so it stays in whole points: a final height of 15
  // prints as 14.52 outside the Mac case, and an allowance of 1 makes that 15.52.
  return static_cast<double>(allowance) + printed_row_height(std::max(final_height(h, f, add_tenth), 1.0), f);
}

}  // namespace

std::optional<double> font_row_height(std::string_view family, double size) {
  for (const FamilyHeights& row : height_table()) {
    for (const std::string_view name : row.names) {
      // The first row that names the family decides; if it lacks the size, no other row is tried.
      if (equals_ignoring_ascii_case(family, name)) return size_entry(row.heights, size);
    }
  }
  return std::nullopt;
}

// A theme font is measured as the face its slot names; only a slot without a face known
// to the table falls back to the East Asian row.
std::optional<double> default_font_row_height(const SheetDefaultFont& font, double size) {
  if (font.scheme == ThemeSlot::None) return font_row_height(font.name, size);
  if (const auto& typeface = typeface_for_slot(font, font.scheme)) {
    if (const auto height = font_row_height(*typeface, size)) return height;
  }
  return size_entry(height_table().back().heights, size);
}

// Without `customHeight` Excel sets such rows by the font, whatever `defaultRowHeight` says.
std::optional<double> sheet_default_row_height(const workbook::Worksheet& sheet, const SheetDefaultFont& font) {
  const auto& given = sheet.format.default_row_height;
  const bool given_ok = given && *given > 0 && std::isfinite(*given);
  // For Mac printing the sheet's own figure goes before the font table; otherwise the table is
  // asked first.
  if (font.mac_print && given_ok) return given;
  // Only a face the table knows outranks the sheet's own figure.
  const auto& typeface = font.scheme == ThemeSlot::None ? std::optional<std::string>(font.name)
                                                        : typeface_for_slot(font, font.scheme);
  if (typeface) {
    if (const auto height = font_row_height(*typeface, font.size)) return height;
  }
  if (given_ok) return given;
  // A theme font can still get a height from the fallback row here, but a plain name that the
  // table lacks ends empty, which callers must handle.
  return default_font_row_height(font, font.size);
}

// Excel's printed rows are 121 dots at 600 to the inch where the screen's are 15 pt (125
// dots), cut to whole dots. Excel for Mac prints the screen's rows in whole dots at 300 to
// the inch, the nearest: 15 pt as 63 dots, 16 pt as 67.
double printed_row_height(double stored, const SheetDefaultFont* font) {
  constexpr double kDotsPerPoint = 600.0 / 72.0;
  constexpr double kPrintedPerStored = 121.0 / 125.0;
  if (!std::isfinite(stored)) return stored;
  if (font && font->mac_print) {
    constexpr double kMacDotsPerPoint = 300.0 / 72.0;
    return std::floor(stored * kMacDotsPerPoint + 0.5) / kMacDotsPerPoint;
  }
  // The small addend keeps a product that should be whole from being cut one dot short by
  // floating-point error: 15 pt comes to 121 dots, which is 14.52 pt.
  return std::floor(stored * kPrintedPerStored * kDotsPerPoint + 1e-6) / kDotsPerPoint;
}

// Compares the beginning of the name only, so "Calibri Light" and "Aptos Narrow" pass too.
bool is_calibri_or_aptos(std::string_view family) {
  const auto starts = [&](std::string_view prefix) {
    return family.size() >= prefix.size() && equals_ignoring_ascii_case(family.substr(0, prefix.size()), prefix);
  };
  return starts("calibri") || starts("aptos");
}

// A row missing from `sheet.rows` or from `allowance` is valid input: it is estimated without a
// record, or gets no extra height.
double xlsx_row_height(const workbook::Worksheet& sheet, std::uint32_t row, const SheetDefaultFont* font,
                       const std::map<std::uint32_t, std::uint8_t>& allowance, bool add_tenth,
                       const MergedRowCursor* merged_rows) {
  const auto record = sheet.rows.find(row);
  const auto extra = allowance.find(row);
  return row_height_of(sheet, record == sheet.rows.end() ? nullptr : &record->second,
                       cells_of_row(sheet, row), font,
                       extra == allowance.end() ? std::uint8_t{0} : extra->second, add_tenth, merged_rows);
}

double column_width(const SheetLayout& layout, std::uint32_t n) {
  if (n < layout.first_column || n > layout.last_column) return layout.default_column_width;
  const std::size_t entry = n - layout.first_column;
  // A column inside the range but past the end of the width list counts as 0 wide, not as the
  // default width.
  return entry < layout.column_widths.size() ? layout.column_widths[entry] : 0.0;
}

double sum_layout_column_widths(const SheetLayout& layout, std::uint32_t a, std::uint32_t b) {
  b = std::min(b, kSheetMaxColumns);
  // Runs after the clamp, so a span that begins at or past the grid's last column adds nothing.
  if (a >= b) return 0.0;
  // Columns a + 1 ... b: those inside the layout's range one by one, the rest at the default.
  const std::uint64_t lo = std::max<std::uint64_t>(std::uint64_t{a} + 1, layout.first_column);
  // For a = 2, b = 10 and a layout of columns 4 to 6, the span is columns 3 to 10: `lo` is 4, `hi`
  // is 6, three columns are read one by one and five take the default. The 64-bit type keeps `a +
  // 1` from wrapping.
  const std::uint64_t hi = std::min<std::uint64_t>(b, layout.last_column);
  double total = 0.0;
  std::uint64_t inside = 0;
  if (lo <= hi) {
    inside = hi - lo + 1;
    for (std::uint64_t n = lo; n <= hi; ++n) total += column_width(layout, static_cast<std::uint32_t>(n));
  }
  const std::uint64_t outside = std::uint64_t{b} - a - inside;
  return total + static_cast<double>(outside) * layout.default_column_width;
}

double sum_row_heights(const workbook::Worksheet& sheet, const SheetLayout& layout, std::uint32_t a,
                       std::uint32_t b) {
  b = std::min(b, kSheetMaxRows);
  if (a >= b) return 0.0;
  const SheetDefaultFont* font = layout.default_font ? &*layout.default_font : nullptr;
  const auto& allowance = layout.row_border_allowance;
  // Rows without a record, cells or allowance all have the same height; only the others
  // need their own estimate.
  std::set<std::uint32_t> own;
  // A set, because a row may have a record, cells and an allowance at once and must be counted
  // once.
  for (auto it = sheet.rows.upper_bound(a); it != sheet.rows.end() && it->first <= b; ++it) own.insert(it->first);
  for (auto it = allowance.upper_bound(a); it != allowance.end() && it->first <= b; ++it) own.insert(it->first);
  for (auto it = sheet.cells.lower_bound(workbook::CellKey{a + 1, 0}); it != sheet.cells.end() && it->first.row <= b;) {
    own.insert(it->first.row);
    // Jumps to the first cell of the next occupied row, so the cost follows the number of rows and
    // not of cells.
    it = it->first.row == UINT32_MAX ? sheet.cells.end() : sheet.cells.lower_bound(workbook::CellKey{it->first.row + 1,
                                                                                   0});
  }
  double total = 0.0;
  for (const std::uint32_t row : own) total += xlsx_row_height(sheet, row, font, allowance, false);
  // Each row in `own` lies in a + 1 ... b, so this cannot drop below zero. For a = 0 and b = 100
  // with two rows of their own, 98 are plain and share one height.
  const std::uint64_t plain = std::uint64_t{b} - a - own.size();
  if (plain > 0) {
    const RowCells none{sheet.cells.end(), sheet.cells.end()};
    total += static_cast<double>(plain) * row_height_of(sheet, nullptr, none, font, 0, false);
  }
  return total;
}

}  // namespace kestrevane::parser::xlsx

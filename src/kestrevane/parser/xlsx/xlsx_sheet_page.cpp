/*
 * Turns one parsed worksheet into its printed pages: it finds which cells print, fixes the grid of
 * rows and columns, builds the table rows, places the drawings and hands each piece to the
 * paginator. convert_sheet runs convert_sheet_grid once, or once for each range of a print area
 * with several; convert_sheet_grid calls itself page by page when the grid passes the limits. A
 * refusal travels up as a string in place of the pages, and `bands` grows along with them.
 * use_first_and_even_headers works on finished pages, so it comes after the conversion.
 */
#include "kestrevane/parser/xlsx/xlsx_sheet_page.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/number_parse.h"
#include "base/utf8.h"
#include "kestrevane/model/sheet_grid.h"
#include "kestrevane/parser/user_number_separators.h"
#include "kestrevane/parser/xlsx/xlsx_cell_text.h"
#include "kestrevane/model/number_format.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_rows.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"
#include "kestrevane/parser/xlsx/xlsx_cell_format.h"
#include "kestrevane/parser/xlsx/xlsx_cells.h"
#include "kestrevane/parser/xlsx/xlsx_hf.h"
#include "kestrevane/parser/xlsx/xlsx_hidden_tracks.h"
#include "kestrevane/parser/xlsx/xlsx_page_setup.h"
#include "kestrevane/parser/xlsx/xlsx_pagination.h"
#include "kestrevane/parser/xlsx/xlsx_row_height.h"
#include "kestrevane/fonts/text_width.h"

namespace kestrevane::parser::xlsx {
namespace {

std::string font_typeface(const std::optional<SheetDefaultFont>& font) {
  return font ? theme_font_typeface(*font) : std::string("Calibri");
}

// The first strong letter is Hebrew or Arabic: such text never spills to the right.
bool starts_right_to_left(std::string_view text) {
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
    // The order of the two tests matters: the Hebrew letter U+05D0 is also above 0xC0 and would
    // count as left to right if this line came first. Digits, spaces and ASCII punctuation decide
    // nothing, so the search goes on past them and a text of digits alone ends as false.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0) return false;
  }
  return false;
}

// Whether a cell format paints a fill or a visible border, worked out once per format.
class StyleLooks {
 public:
  explicit StyleLooks(const Workbook& book) : book_(book) {}

  bool paints(const workbook::XlsxCellStyle& style) {
    auto [it, added] = paints_.try_emplace(&style, false);
    if (added) {
      const workbook::WorkbookColorScheme* scheme = book_.color_scheme();
      it->second = resolve_xlsx_fill_color(style.fill, scheme) || convert_xlsx_cell_borders(style.border, scheme);
    }
    return it->second;
  }

 private:
  const Workbook& book_;
  // Keyed by the address of the style, not by its content, so the styles must stay in place while
  // this object lives. Cells that share a style object share one answer; equal styles at two
  // addresses are worked out twice.
  std::unordered_map<const workbook::XlsxCellStyle*, bool> paints_;
};

// One-based, with both ends included. The defaults describe an empty grid: last 0 lies before
// first 1, and span_of counts that as 0.
struct Grid {
  std::uint32_t first_column = 1;
  std::uint32_t last_column = 0;
  std::uint32_t first_row = 1;
  std::uint32_t last_row = 0;
};

// "B2:D9", a cell, whole columns "A:F" or whole rows "3:20", corners in order.
std::optional<CellRange> print_range_of(std::string_view text) {
  // Only a leading '$' is taken off, which is enough for "$A" or "$3"; the inner one of "$B$2" is
  // left to parse_anchored_cell_reference.
  const auto trimmed = [](std::string_view side) {
    while (!side.empty() && (side.front() == '$' || side.front() == ' ')) side.remove_prefix(1);
    while (!side.empty() && side.back() == ' ') side.remove_suffix(1);
    return side;
  };
  const std::size_t colon = text.find(':');
  const std::string_view a = trimmed(text.substr(0, colon));
  const std::string_view b = colon == std::string_view::npos ? a : trimmed(text.substr(colon + 1));
  std::optional<CellRange> range;
  // Both sides must read as the same form, tried as cells, then column letters, then row numbers;
  // a mix of forms gives no range. A text without a colon uses the same side twice, so one cell
  // becomes a range of one. Whole columns get every row of the sheet, and whole rows every column,
  // which callers later cut to the cells in use.
  const auto first = parse_anchored_cell_reference(a);
  const auto last = parse_anchored_cell_reference(b);
  if (first && last) {
    range = CellRange{first->column, first->row, last->column, last->row};
  } else if (const auto left = column_letters_to_index(a), right = column_letters_to_index(b); left && right) {
    range = CellRange{*left, 1, *right, kSheetMaxRows};
  } else if (const auto top = qv::base::parse_u32(a, {.allow_plus = false}),
             bottom = qv::base::parse_u32(b, {.allow_plus = false});
             top && bottom) {
    range = CellRange{1, *top, kSheetMaxColumns, *bottom};
  }
  if (!range) return std::nullopt;
  // Columns and rows are put in order separately, so "D9:B2" becomes columns 2 to 4 and rows 2 to
  // 9. After that, testing the first values for zero and the last ones against the sheet's size
  // covers all four numbers.
  if (range->first_column > range->last_column) std::swap(range->first_column, range->last_column);
  if (range->first_row > range->last_row) std::swap(range->first_row, range->last_row);
  if (range->first_column == 0 || range->first_row == 0 || range->last_column > kSheetMaxColumns ||
      range->last_row > kSheetMaxRows) {
    return std::nullopt;
  }
  return range;
}

std::uint64_t span_of(std::uint32_t first, std::uint32_t last) {
  // Widened before the sum, so that a range from 0 to the largest 32-bit number does not wrap
  // round to zero. Rows 3 to 7 give 5.
  return last >= first ? static_cast<std::uint64_t>(last) - first + 1 : 0;
}

// "$1:$2", "Sheet1!$1:$2" or "'My Sheet'!$1:$1,$A:$B": the last whole-row range, or with
// `columns` the last whole-column range.
std::optional<std::pair<std::uint32_t, std::uint32_t>> title_range_of(std::string_view formula, bool columns) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> found;
  while (!formula.empty()) {
    const std::size_t comma = formula.find(',');
    std::string_view range = formula.substr(0, comma);
    formula = comma == std::string_view::npos ? std::string_view() : formula.substr(comma + 1);
    // The last '!' is used, so what stands before it goes whole, quotes included. A comma inside a
    // quoted name still works out: 'a,b'!$1:$2 splits into a first piece without a colon, which is
    // skipped, and a second that gives rows 1 to 2.
    if (const std::size_t bang = range.rfind('!'); bang != std::string_view::npos) range.remove_prefix(bang + 1);
    const std::size_t colon = range.find(':');
    if (colon == std::string_view::npos) continue;
    auto number = [&](std::string_view side) -> std::optional<std::uint32_t> {
      while (!side.empty() && (side.front() == '$' || side.front() == ' ')) side.remove_prefix(1);
      while (!side.empty() && side.back() == ' ') side.remove_suffix(1);
      if (columns) {
        const auto n = column_letters_to_index(side);
        if (!n || *n == 0 || *n > kSheetMaxColumns) return std::nullopt;
        return n;
      }
      const auto n = qv::base::parse_u32(side, {.allow_plus = false});
      if (!n || *n == 0 || *n > kSheetMaxRows) return std::nullopt;
      return n;
    };
    const auto a = number(range.substr(0, colon));
    const auto b = number(range.substr(colon + 1));
    // Only a piece that reads fully replaces the earlier find, so pieces of the other kind pass
    // by. For $1:$1,$A:$B the row search keeps 1 to 1 and the column search ends with 1 to 2.
    if (a && b) found = std::pair{std::min(*a, *b), std::max(*a, *b)};
  }
  return found;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> print_titles(const Workbook& book, std::size_t sheet_index,
                                                                     bool columns) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> found;
  for (const DefinedName& name : book.defined_names) {
    // An unset local_sheet equals no index, so this pass takes only names that belong to the sheet
    // itself. A name whose formula has no range of the wanted kind leaves an earlier find in
    // place.
    if (name.name == "_xlnm.Print_Titles" && name.local_sheet == sheet_index) {
      if (auto range = title_range_of(name.formula, columns)) found = range;
    }
  }
  if (found) return found;
  const std::string& sheet = book.sheets[sheet_index].name;
  // Reached only when the sheet's own names gave nothing. A workbook-wide name carries no sheet
  // index, so it is matched by looking for the sheet's name, plain or quoted, before a '!' in the
  // formula.
  for (const DefinedName& name : book.defined_names) {
    if (name.name != "_xlnm.Print_Titles" || name.local_sheet) continue;
    if (name.formula.find(sheet + "!") == std::string::npos && name.formula.find("'" + sheet + "'!") == std::string::npos) continue;
    if (auto range = title_range_of(name.formula, columns)) found = range;
  }
  return found;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> print_title_rows(const Workbook& book, std::size_t sheet_index) {
  return print_titles(book, sheet_index, false);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> print_title_columns(const Workbook& book, std::size_t sheet_index) {
  return print_titles(book, sheet_index, true);
}

// `count` consecutive row numbers from `first`.
std::vector<std::uint32_t> row_numbers(std::uint32_t first, std::size_t count) {
  std::vector<std::uint32_t> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(first + i, kSheetMaxRows)));
  return out;
}

// After a manual break each part prints the drawings anchored in its rows, moved `shift`
// down; unplaced charts and drawings above the grid stay with the first part, drawings
// below it with the last.
void keep_drawings_of_rows(model::SheetPage& part, std::uint32_t from, std::uint32_t to, bool first, bool last,
                           double shift) {
  // Each part tests the full list of drawings, so a drawing lands in exactly one part only while
  // the parts adjoin and just one is `first` and one is `last`. With parts of rows 5 to 10 and 11
  // to 20, a drawing at row 3 stays with the first and one at row 25 with the second.
  const auto outside = [&](std::uint32_t row) { return (row < from && !first) || (row > to && !last); };
  const auto move = [&](auto& list) {
    std::erase_if(list, [&](const auto& d) { return outside(d.anchor_row); });
    for (auto& d : list) d.y += shift;
  };
  std::erase_if(part.charts, [&](const model::SheetChart& c) {
    return c.placement == model::SheetChartPlacement::Unplaced ? !first : outside(c.anchor_row);
  });
  for (model::SheetChart& c : part.charts) {
    if (c.placement != model::SheetChartPlacement::Unplaced) c.y += shift;
  }
  move(part.pictures);
  move(part.text_boxes);
  move(part.shapes);
}

// The top-left cell of the printed page that holds (column, row), pages counted from A1 at
// the sheet's own size: only pages that hold something print.
template <class WidthOf>
std::pair<std::uint32_t, std::uint32_t> first_printed_page_corner(const SheetModel& model, std::uint32_t column,
                                                                  std::uint32_t row, const WidthOf& width_of,
                                                                  const SheetDefaultFont* font) {
  const auto [page_width, page_height] = sheet_page_size(model);
  const model::PageMargins margins = sheet_page_margins_pt(model);
  const double across = page_width - margins.left - margins.right;
  const double down = page_height - margins.top - margins.bottom;
  // Margins that leave no room on the page would make every track open a page, so the corner falls
  // back to A1. Written as a negated test, it catches a room that is not a number as well.
  if (!(across > 0) || !(down > 0)) return {1, 1};
  // Walks the tracks before the target and restarts the sum wherever one no longer fits. With a
  // room of 100, tracks of 40 each and target 6, pages start at 1, 3 and 5, so the answer is 5.
  const auto page_start = [](std::uint32_t target, double room, const auto& size_of) {
    std::uint32_t start = 1;
    double used = 0;
    for (std::uint32_t n = 1; n < target; ++n) {
      const double size = size_of(n);
      // The test on `used` keeps a track larger than the room on the page it opens; without it
      // such a track would be moved although nothing stands before it.
      if (used > 0 && used + size > room) {
        start = n;
        used = 0;
      }
      used += size;
    }
    // The target itself may open the next page.
    if (used > 0 && used + size_of(target) > room) start = target;
    return start;
  };
  const std::map<std::uint32_t, std::uint8_t> no_allowance;
  const std::uint32_t first_column = page_start(column, across, width_of);
  const std::uint32_t first_row = page_start(row, down, [&](std::uint32_t r) {
    return xlsx_row_height(model.sheet, r, font, no_allowance, true);
  });
  return {first_column, first_row};
}

// Where each printed page starts, counted from `first` up to `last`: a page takes what
// fits its room, and at least one.
template <class SizeOf>
std::vector<std::uint32_t> page_starts(std::uint32_t first, std::uint32_t last, double room, const SizeOf& size_of) {
  // The result is never empty and rises strictly, which page_of relies on for its binary search.
  // With a room of 100 and tracks of 40 each from 1 to 5, it is 1, 3, 5.
  std::vector<std::uint32_t> starts{first};
  double used = 0;
  for (std::uint32_t n = first; n <= last; ++n) {
    const double size = size_of(n);
    if (used > 0 && used + size > room) {
      starts.push_back(n);
      used = 0;
    }
    used += size;
  }
  return starts;
}

// Index of the page that holds track `n`: the number of starts not above `n`, less one. `n` must
// not lie before the first start, or the subtraction wraps. With starts 1, 3, 5 and n = 4, two
// starts count and the page is 1.
std::size_t page_of(const std::vector<std::uint32_t>& starts, std::uint32_t n) {
  return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), n) - starts.begin()) - 1;
}

// The printed pages, counted from (`first_column`, `first_row`) at the sheet's own size,
// that hold one of `held` (column, row): each cut to its last held column and row, in the
// order Excel prints them, down and then over.
template <class WidthOf>
std::vector<Grid> pages_that_hold(const SheetModel& model, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& held,
                                  const WidthOf& width_of, const SheetDefaultFont* font, std::uint32_t first_column,
                                  std::uint32_t first_row) {
  const auto [page_width, page_height] = sheet_page_size(model);
  const model::PageMargins margins = sheet_page_margins_pt(model);
  // A floor of one point keeps the room positive when the margins fill the page. Tracks of more
  // than a point then get a page each, and the walk still ends.
  const double across = std::max(page_width - margins.left - margins.right, 1.0);
  const double down = std::max(page_height - margins.top - margins.bottom, 1.0);
  std::uint32_t last_column = first_column;
  std::uint32_t last_row = first_row;
  for (const auto& [column, row] : held) {
    last_column = std::max(last_column, column);
    last_row = std::max(last_row, row);
  }
  const std::map<std::uint32_t, std::uint8_t> no_allowance;
  const std::vector<std::uint32_t> columns = page_starts(first_column, last_column, across, width_of);
  const std::vector<std::uint32_t> rows = page_starts(first_row, last_row, down, [&](std::uint32_t r) {
    return xlsx_row_height(model.sheet, r, font, no_allowance, true);
  });
  // The key is column page first, then row page, and the map's order is the print order: every row
  // page of the first column page comes before the next column page. Swapping the two would print
  // over before down.
  std::map<std::pair<std::size_t, std::size_t>, Grid> pages;
  for (const auto& [column, row] : held) {
    const std::size_t c = page_of(columns, column);
    const std::size_t r = page_of(rows, row);
    // A page begins at its own first column and row, not at the held cell, so content keeps its
    // distance from the page's corner. Only the far edges grow with further held cells. If a page
    // starts at column 3, row 1 and holds (4, 7) and (5, 2), its grid is columns 3 to 5 and rows 1
    // to 7.
    auto [it, added] = pages.try_emplace({c, r}, Grid{columns[c], column, rows[r], row});
    it->second.last_column = std::max(it->second.last_column, column);
    it->second.last_row = std::max(it->second.last_row, row);
  }
  std::vector<Grid> out;
  out.reserve(pages.size());
  for (const auto& [at, grid] : pages) out.push_back(grid);
  return out;
}

// Declared ahead because convert_sheet, which stands before the body, calls it.
SheetPageOutcome convert_sheet_grid(const Workbook& book, std::size_t sheet_index, std::vector<ConversionWarning>& warnings,
                                    const GridLimits& limits, SheetDrawings* drawings, const SheetOverlays& overlays,
                                    workbook::XlsxCellMap* spent, const Grid* page, std::vector<std::uint32_t>& bands);

// The column pages of the parts between manual row breaks, in the order they print: down
// the first column pages of every part, then the next; across each part first when the
// sheet prints over, then down. `bands` receives each page's column page number.
std::vector<model::SheetPage> in_page_order(std::vector<std::vector<model::SheetPage>> parts, bool over_then_down,
                                            std::vector<std::uint32_t>& bands) {
  // If the first part has column pages A0 and A1 and the second only B0, printing down first gives
  // A0, B0, A1 with bands 0, 0, 1; printing over first gives A0, A1, B0 with bands 0, 1, 0. Bands
  // are appended, so numbers from earlier calls stay in front and the list keeps step with the
  // pages.
  std::vector<model::SheetPage> out;
  std::size_t widest = 0;
  for (const auto& part : parts) widest = std::max(widest, part.size());
  const auto take = [&](model::SheetPage& page, std::size_t band) {
    out.push_back(std::move(page));
    bands.push_back(static_cast<std::uint32_t>(band));
  };
  if (over_then_down) {
    for (auto& part : parts) {
      for (std::size_t band = 0; band < part.size(); ++band) take(part[band], band);
    }
    return out;
  }
  for (std::size_t band = 0; band < widest; ++band) {
    for (auto& part : parts) {
      if (band < part.size()) take(part[band], band);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> grid_limit_message(std::uint64_t rows, std::uint64_t columns, const GridLimits& limits) {
  if (rows > limits.max_rows) {
    return "Spreadsheet spans " + std::to_string(rows) + " rows, exceeding the safety limit of " +
           std::to_string(limits.max_rows) + " rows.";
  }
  if (columns > limits.max_columns) {
    return "Spreadsheet spans " + std::to_string(columns) + " columns, exceeding the safety limit of " +
           std::to_string(limits.max_columns) + " columns.";
  }
  // The product is taken only after rows and columns have each passed their own limit. A count
  // equal to its limit is still accepted. Callers that want the row test alone pass 0 columns,
  // which makes the product 0.
  if (rows * columns > limits.max_cells) {
    return "Spreadsheet's used area is " + std::to_string(rows) + " x " + std::to_string(columns) + " = " +
           std::to_string(rows * columns) + " cells, exceeding the safety limit of " + std::to_string(limits.max_cells) +
           " cells.";
  }
  return std::nullopt;
}

std::pair<double, double> sheet_page_size(const SheetModel& sheet) {
  return sheet_page_size(sheet.page_setup, !sheet.has_page_setup);
}

model::PageMargins sheet_page_margins_pt(const SheetModel& sheet) {
  return sheet_page_margins_pt(sheet.margins, sheet.margin_presence);
}

std::vector<CellRange> sheet_print_areas(const Workbook& book, std::size_t sheet_index) {
  for (const DefinedName& name : book.defined_names) {
    if (name.name != "_xlnm.Print_Area" || name.local_sheet != sheet_index) continue;
    std::vector<CellRange> areas;
    std::string_view formula = name.formula;
    while (!formula.empty()) {
      const std::size_t comma = formula.find(',');
      std::string_view piece = formula.substr(0, comma);
      formula = comma == std::string_view::npos ? std::string_view() : formula.substr(comma + 1);
      if (const std::size_t bang = piece.rfind('!'); bang != std::string_view::npos) piece.remove_prefix(bang + 1);
      const auto area = print_range_of(piece);
      // One piece that cannot be read drops the ranges already taken from the same name, so the
      // name does not print in part. The search then goes on to the next print area name of this
      // sheet.
      if (!area) {
        areas.clear();
        break;
      }
      areas.push_back(*area);
    }
    if (!areas.empty()) return areas;
  }
  return {};
}

std::optional<CellRange> sheet_print_area(const Workbook& book, std::size_t sheet_index) {
  std::vector<CellRange> areas = sheet_print_areas(book, sheet_index);
  // No range and several ranges both give nullopt. convert_sheet handles several by passing each
  // as a ready grid, so convert_sheet_grid then sees a grid and no print area.
  if (areas.size() != 1) return std::nullopt;
  return areas.front();
}

model::SheetPage empty_sheet_page(const SheetModel& sheet) {
  model::SheetPage page;
  page.name = sheet.name;
  std::tie(page.width, page.height) = sheet_page_size(sheet);
  page.margins = sheet_page_margins_pt(sheet);
  page.table.cell_vertical_alignment = model::kCodeNotSet;
  page.table.alignment = model::kCodeNotSet;
  return page;
}

SheetPageOutcome convert_sheet(const Workbook& book, std::size_t sheet_index, std::vector<ConversionWarning>& warnings,
                               const GridLimits& limits, SheetDrawings* drawings, const SheetOverlays& overlays,
                               workbook::XlsxCellMap* spent, std::vector<std::uint32_t>* column_bands) {
  // Gives the page numbers a place to go when the caller did not ask for them, so the code below
  // needs no null test. The list is cleared once here, because the grid conversions only append to
  // it.
  std::vector<std::uint32_t> unused;
  std::vector<std::uint32_t>& bands = column_bands ? *column_bands : unused;
  bands.clear();
  const std::vector<CellRange> areas = sheet_print_areas(book, sheet_index);
  if (areas.size() < 2) return convert_sheet_grid(book, sheet_index, warnings, limits, drawings, overlays, spent, nullptr, bands);
  // Each range of a print area prints on pages of its own, in the order the name lists them.
  std::vector<model::SheetPage> out;
  for (const CellRange& area : areas) {
    // Whole columns or rows print as far as the sheet's cells go.
    const SheetModel& sheet = book.sheets[sheet_index];
    // For "A:F" on a sheet whose cells end at row 40, the rows become 1 to 40. The inner max keeps
    // at least one row and column for a range beyond the cells: rows 50 to 60 on that sheet become
    // 50 to 50.
    const Grid grid{area.first_column, std::min(area.last_column, std::max(area.first_column, sheet.max_column)),
                    area.first_row, std::min(area.last_row, std::max(area.first_row, sheet.max_row))};
    // No `spent` map is passed on, because each range reads the sheet's cells again. Column page
    // numbers start from 0 for each range. One refused range refuses the sheet, and the pages
    // built before it are dropped.
    SheetPageOutcome built = convert_sheet_grid(book, sheet_index, warnings, limits, drawings, overlays, nullptr, &grid, bands);
    if (auto* refused = std::get_if<std::string>(&built)) return std::move(*refused);
    for (model::SheetPage& p : std::get<std::vector<model::SheetPage>>(built)) out.push_back(std::move(p));
  }
  return out;
}

namespace {

// `page`, when given, is the one printed page to build, of a sheet too large to build whole.
SheetPageOutcome convert_sheet_grid(const Workbook& book, std::size_t sheet_index, std::vector<ConversionWarning>& warnings,
                                    const GridLimits& limits, SheetDrawings* drawings, const SheetOverlays& overlays,
                                    workbook::XlsxCellMap* spent, const Grid* page_grid,
                                    std::vector<std::uint32_t>& bands) {
  const auto* sparklines = overlays.sparklines;
  const SheetModel& model = book.sheets[sheet_index];
  const workbook::Worksheet& ws = model.sheet;
  const workbook::WorkbookColorScheme* scheme = book.color_scheme();
  const bool has_sparklines = sparklines && !sparklines->empty();
  // This ends as an empty list, not a refusal, and it does so before drawings, conditional formats
  // or a print area are looked at.
  if (ws.cells.empty() && !has_sparklines) return std::vector<model::SheetPage>{};
  const std::optional<CellRange> print_area = sheet_print_area(book, sheet_index);
  StyleLooks looks(book);
  const workbook::WorkbookNumberFormatter formatter(book.date1904, user_number_separators());
  const SheetDefaultFont* default_font = book.default_font ? &*book.default_font : nullptr;
  auto shows = [&](const workbook::XlsxCell& cell) { return cell.kind != workbook::XlsxValueKind::Empty || looks.paints(*cell.style); };

  const std::vector<MergedArea> merged = merged_areas_of(ws);

  // Column widths: whole pixels of the digit width, printed as the printer sets the digit.
  const ColumnUnits w = sheet_column_units(ws, default_font);
  const double default_width =
      default_column_width_points(model.default_column_width, model.base_column_width, model.has_sheet_format, w);
  const double default_pixels = default_column_width_points(model.default_column_width, model.base_column_width,
                                                            model.has_sheet_format, w, false);
  std::map<std::uint32_t, std::pair<double, double>> record_width;  // printed, pixels
  // A hidden column is recorded with width 0, since a column missing from this map takes the
  // default width and would show again. When an index comes twice, emplace keeps the first record.
  for (const workbook::XlsxColumn& column : ws.columns) {
    const bool shown = column.width && !column.hidden;
    record_width.emplace(column.index, std::pair{shown ? column_width_points(*column.width, w) : 0.0,
                                                 shown ? column_width_points(*column.width, w, false) : 0.0});
  }
  auto width_in = [&](std::uint32_t c, bool pixels) {
    const auto found = record_width.find(c);
    const double width = found != record_width.end() ? (pixels ? found->second.second : found->second.first)
                                                     : (pixels ? default_pixels : default_width);
    // A width that is negative or not finite counts as 0, so that one bad value cannot spoil the
    // sums that decide where pages start.
    return std::isfinite(width) ? std::max(width, 0.0) : 0.0;
  };
  auto width_of = [&](std::uint32_t c) { return width_in(c, false); };

  // What prints: cells with a value, a fill or a border, what rules paint, sparklines and
  // the cells under drawings; merges widen it only where that is small enough to print.
  Grid content{std::numeric_limits<std::uint32_t>::max(), 0, std::numeric_limits<std::uint32_t>::max(), 0};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> held;  // what prints, by (column, row)
  // The first values start at the largest number and the last ones at 0, so the first call sets
  // all four edges. A cell with both a value and a sparkline is held twice, which pages_that_hold
  // merges again.
  const auto cover = [&](std::uint32_t column, std::uint32_t row) {
    content.first_column = std::min(content.first_column, column);
    content.last_column = std::max(content.last_column, column);
    content.first_row = std::min(content.first_row, row);
    content.last_row = std::max(content.last_row, row);
    held.emplace_back(column, row);
  };
  std::uint32_t formula_row = 0;
  if (!page_grid) {
    for (const auto& [key, cell] : ws.cells) {
      if (shows(cell)) cover(cell.column, cell.row);
      // The last formula row counts even where the formula's cell shows nothing. It is kept apart
      // from `content`, so that it can be given up when the grid would be too large.
      if (cell.has_formula) formula_row = std::max(formula_row, cell.row);
    }
    if (has_sparklines) {
      for (const auto& [at, sparkline] : *sparklines) cover(at.first, at.second);
    }
    // A cell that a rule fills, or gives a bar or an icon, prints even without a value.
    const auto paints = [](const ConditionalCellFormat& f) { return f.fill || f.data_bar || f.icon_glyph; };
    if (overlays.conditional) {
      for (const auto& [at, format] : *overlays.conditional) {
        if (paints(format)) cover(at.first, at.second);
      }
    }
    // Columns count from 1, so a last column of 0 means that nothing was covered. With a print
    // area the work goes on, since that range sets the grid. Past this point a sheet without a
    // print area has real first values in `content`.
    if (content.last_column == 0 && !print_area) return std::vector<model::SheetPage>{};
  }
  // The pages that hold a drawing's cells print it, below and right of the cells too.
  if (!page_grid && drawings && drawings->has(model.name)) {
    SheetLayout reach_layout;
    reach_layout.default_column_width = default_width;
    reach_layout.default_font = book.default_font;
    // The reach is measured from column A, before the grid is known, so widths are listed from
    // column 1. The list ends at the last recorded column, capped at the sheet's last so that an
    // index beyond it cannot stretch the loop.
    reach_layout.last_column = record_width.empty() ? 0 : std::min(record_width.rbegin()->first, kSheetMaxColumns);
    for (std::uint32_t c = 1; c <= reach_layout.last_column; ++c) reach_layout.column_widths.push_back(width_of(c));
    const auto [column, row] = sheet_drawings_reach(*drawings, model.name, ws, reach_layout);
    if (column > 0 && row > 0) {
      content.last_column = std::max(content.last_column, column);
      content.last_row = std::max(content.last_row, row);
    }
  }
  const auto fits = [&](const Grid& g) {
    return !grid_limit_message(span_of(g.first_row, g.last_row), span_of(g.first_column, g.last_column), limits);
  };

  // Past the bounds, the sheet prints the pages that hold something, each built on its own
  // (or those of its print area), as long as they together stay within the bounds.
  const auto print_held_pages = [&](std::uint32_t first_column, std::uint32_t first_row) -> SheetPageOutcome {
    // page_of needs each held cell at or after the first page start, so cells before it must go
    // first. A print area also drops the cells beyond its far edges. This changes `held` itself,
    // which works because each call to this lambda ends the conversion.
    if (!print_area) std::erase_if(held, [&](const auto& at) { return at.first < first_column || at.second < first_row; });
    else std::erase_if(held, [&](const auto& at) {
      return at.first < print_area->first_column || at.first > print_area->last_column || at.second < print_area->first_row ||
             at.second > print_area->last_row;
    });
    std::vector<Grid> parts = pages_that_hold(model, held, width_of, default_font, first_column, first_row);
    std::uint64_t rows = 0;
    std::uint64_t cells = 0;
    // Each page is checked alone, then all pages together. Columns are not added up, as the total
    // is bounded by rows and cells: pages of 50 x 8 and 30 x 10 count as 80 rows and 700 cells.
    // The checks come before any page is built, so a refusal here costs little work.
    for (const Grid& part : parts) {
      const std::uint64_t r = span_of(part.first_row, part.last_row);
      const std::uint64_t c = span_of(part.first_column, part.last_column);
      if (auto refused = grid_limit_message(r, c, limits)) return *refused;
      rows += r;
      cells += r * c;
    }
    if (auto refused = grid_limit_message(rows, 0, limits)) return *refused;
    if (cells > limits.max_cells) {
      return "Spreadsheet's printed pages hold " + std::to_string(cells) + " cells, exceeding the safety limit of " +
             std::to_string(limits.max_cells) + " cells.";
    }
    std::vector<model::SheetPage> out;
    for (const Grid& part : parts) {
      // The call gets a ready grid and so skips the branches that lead back here, which keeps the
      // recursion one level deep. The cells are not handed over as spent, since the next page
      // still reads them.
      SheetPageOutcome built = convert_sheet_grid(book, sheet_index, warnings, limits, drawings, overlays, nullptr, &part, bands);
      if (auto* refused = std::get_if<std::string>(&built)) return std::move(*refused);
      for (model::SheetPage& p : std::get<std::vector<model::SheetPage>>(built)) out.push_back(std::move(p));
    }
    return out;
  };

  Grid grid;
  if (page_grid) {
    grid = *page_grid;
  } else if (!print_area) {
    // Several extents are tried from wide to narrow until one is within the limits: with merges
    // and formula rows, without the merges, without the formula rows, then from the first page
    // that holds something, and last page by page. With a limit of 1000 columns, a value in A1
    // under a merge 5000 columns wide leaves a grid of one column; build_rows later cuts the merge
    // to it.
    grid.last_column = content.last_column;
    grid.last_row = std::max(content.last_row, formula_row);
    Grid merged_grid = grid;
    for (const MergedArea& m : merged) {
      merged_grid.last_column = std::max(merged_grid.last_column, m.last_column);
      merged_grid.last_row = std::max(merged_grid.last_row, m.last_row);
    }
    if (fits(merged_grid)) {
      grid = merged_grid;
    } else if (!fits(grid)) {
      grid.last_row = content.last_row;
    }
    // Far from A1, the grid starts at the first page that holds something.
    if (!fits(grid)) {
      const auto [first_column, first_row] =
          first_printed_page_corner(model, content.first_column, content.first_row, width_of, default_font);
      grid.first_column = first_column;
      grid.first_row = first_row;
    }
    if (!fits(grid)) return print_held_pages(1, 1);
  }

  // Text that spills past the last column widens the grid, up to the column limit; the
  // columns it only spills into print where the last page has room for them.
  std::uint32_t overflow_columns = 0;
  if (!print_area && !page_grid) {
    const std::uint32_t base_last = grid.last_column;
    // The cursor is moved once per row, in rising order, as the cells come.
    MergedRowCursor cursor(merged);
    const std::uint32_t column_cap = static_cast<std::uint32_t>(std::min<std::uint64_t>(limits.max_columns, kSheetMaxColumns - 1));
    std::uint32_t widest = base_last;
    // The cells are ordered by row and then column, so the last non-empty one met in a row is its
    // rightmost. Only that cell is measured, since text further left has a filled cell in its way.
    for (auto it = ws.cells.begin(); it != ws.cells.end();) {
      const std::uint32_t row = it->first.row;
      const workbook::XlsxCell* last = nullptr;
      for (; it != ws.cells.end() && it->first.row == row; ++it) {
        if (it->second.kind != workbook::XlsxValueKind::Empty) last = &it->second;
      }
      cursor.move_to(row);
      if (!last || cursor.merged(last->column)) continue;
      const std::string text = format_cell_display_text(*last, formatter);
      if (text.empty() || text.find('\n') != std::string::npos) continue;
      const workbook::XlsxCellStyle& style = *last->style;
      if (style.alignment && style.alignment->wrap_text) continue;
      const std::uint8_t h = cell_alignment_codes(style.alignment).first;
      if (h != 0 && h != model::kCodeNotSet) continue;
      // With no alignment set, numbers and text that starts right to left are left out. With code
      // 0 set on the cell, both are still measured.
      if (h == model::kCodeNotSet && (starts_right_to_left(text) || last->kind == workbook::XlsxValueKind::Number)) continue;
      bool blocked = false;
      // A merged area between the cell and the grid's last column stops the spill, so the row does
      // not widen the grid.
      for (std::uint32_t c = last->column + 1; c <= base_last && !blocked; ++c) blocked = cursor.merged(c);
      if (blocked) continue;
      const model::TextStyle ts = build_cell_text_style(style.font, default_font, scheme);
      const std::string family = ts.font_family.value_or(font_typeface(book.default_font));
      const double size = ts.size.value_or(book.default_font ? book.default_font->size : 11.0);
      const double text_width = fonts::estimate_text_width(text, family, size);
      const model::Insets pad = cell_text_padding(ts, default_font);
      // Text that fits its own column, less the padding on both sides, does not spill. The padding
      // comes from the same text style that gives the font and size for the estimate.
      if (!(text_width > width_of(last->column) - pad.left - pad.right)) continue;
      const double needed = text_width + 4;
      double sum = 0;
      // Columns are added until the text and 4 points more fit. With a text of 100, columns of 48,
      // the cell in column 3 and the grid ending at 4, the sum starts at 96, and column 5 brings
      // it to 144, past the 104 needed. The grid then ends at 5 with one overflow column.
      for (std::uint32_t c = last->column; c <= base_last; ++c) sum += width_of(c);
      std::uint32_t c = base_last;
      while (sum < needed && c < column_cap) sum += width_of(++c);
      widest = std::max(widest, c);
    }
    grid.last_column = widest;
    overflow_columns = widest - base_last;
  }
  if (print_area && !page_grid) {
    grid = {print_area->first_column, print_area->last_column, print_area->first_row, print_area->last_row};
    // A print area over the whole sheet prints the pages that hold something.
    if (!fits(grid)) {
      // Only an area past the limits is trimmed; one within them keeps its blank rows and columns.
      // The inner max keeps the last edge from falling before the first, so an area that starts
      // beyond all content shrinks to its first row or column instead of an empty grid.
      grid.last_column = std::min(grid.last_column, std::max(content.last_column, grid.first_column));
      grid.last_row = std::min(grid.last_row, std::max(content.last_row, grid.first_row));
    }
    if (!fits(grid)) return print_held_pages(print_area->first_column, print_area->first_row);
  }
  const std::uint64_t rows = span_of(grid.first_row, grid.last_row);
  const std::uint64_t columns = span_of(grid.first_column, grid.last_column);
  // Checked again because spilled text may have widened the grid and a grid given by convert_sheet
  // has not been tested yet. It has to come before the widths below, whose number depends on
  // `columns`.
  if (auto refused = grid_limit_message(rows, columns, limits)) return *refused;

  // The scale the sheet was saved with: its own, or the one Excel last fitted it to the
  // page with, which the fit found later keeps as a rule.
  const double padding_scale =
      model.print_scale && *model.print_scale >= 10 && *model.print_scale <= 400 ? *model.print_scale / 100.0 : 1.0;
  SheetCellContext context;
  // A saved scale of 85 gives 0.85; one that is missing or outside 10 to 400 counts as 1.0.
  context.padding_scale = padding_scale;
  // Both width lists start at the grid's first column, so entry 0 is that column and not column A.
  for (std::uint64_t i = 0; i < columns; ++i) {
    const auto sheet_column = grid.first_column + static_cast<std::uint32_t>(i);
    context.column_widths.push_back(width_of(sheet_column));
    context.pixel_column_widths.push_back(width_in(sheet_column, true));
  }
  context.default_font = book.default_font;
  context.theme_colors = scheme;
  context.first_column = grid.first_column;
  context.last_column = grid.last_column;
  context.column_count = columns;
  context.indent_unit = default_indent_step_width(default_font);
  // One pixel at 96 dpi is 0.75 points, so this is the ratio of that pixel to the one the column
  // widths were printed with.
  context.fit_scale = 0.75 / w.pt_per_px;
  context.number_formatter = &formatter;
  context.hold_text = overlays.hold_cell_text;
  if (overlays.conditional) context.conditional_formats = *overlays.conditional;
  if (overlays.table_regions) context.table_regions = *overlays.table_regions;
  if (sparklines) context.sparklines = *sparklines;
  if (overlays.thick_border_rows) context.row_height_input = *overlays.thick_border_rows;
  // A page of a sheet built page by page looks only at its own rows.
  const auto cells_from = page_grid ? ws.cells.lower_bound(workbook::CellKey{grid.first_row, 0}) : ws.cells.begin();
  // Column 0 lies before any real column, so the bound lands on the first cell of the row after
  // the grid. The test against UINT32_MAX keeps last_row + 1 from wrapping to 0, which would leave
  // no cells in the range.
  const auto cells_to = page_grid && grid.last_row < UINT32_MAX ? ws.cells.lower_bound(workbook::CellKey{grid.last_row + 1, 0})
                                                                : ws.cells.end();
  for (auto it = cells_from; it != cells_to; ++it) {
    const auto& alignment = it->second.style->alignment;
    // Indents are keyed column first, the reverse of CellKey. Only cells with an indent above 0
    // get an entry.
    if (alignment && alignment->indent > 0) context.indents[{it->first.column, it->first.row}] = alignment->indent;
  }
  // Merges are cut to the rows and columns built at once, so that every row keeps a cell
  // for each of its columns: a merge that starts above a break part or left of the print
  // area is anchored at the corner that prints.
  auto build_rows = [&](std::uint32_t from, std::uint32_t to,
                        workbook::XlsxCellMap* spent_cells = nullptr) -> std::variant<std::vector<model::TableRow>, std::string> {
    // The context is shared by all calls, so each one replaces the merges of the rows built
    // before. Without this, title rows and break parts would see each other's clipped areas. A
    // merge over rows 5 to 12 becomes rows 11 to 12 when the part starts at row 11.
    context.merges.clear();
    context.merged_areas.clear();
    for (const MergedArea& m : merged) {
      const MergedArea clipped{std::max(m.first_column, grid.first_column), std::max(m.first_row, from),
                               std::min(m.last_column, grid.last_column), std::min(m.last_row, to)};
      if (clipped.first_column > clipped.last_column || clipped.first_row > clipped.last_row) continue;
      context.add_merge(clipped);
    }
    auto built = build_cell_format(ws, context, from, to, limits.max_cells, spent_cells);
    // A missing result is reported as passing the cell limit. It comes back as a string in the
    // variant, which callers pass on unchanged.
    if (!built) {
      const std::uint64_t n = to >= from ? std::uint64_t{to} - from + 1 : 0;
      return "XLSX sheet " + model.name + " prints " + std::to_string(n) + " x " + std::to_string(columns) + " = " +
             std::to_string(n * columns) + " cells, exceeding the safety limit of " + std::to_string(limits.max_cells) +
             " cells";
    }
    return std::move(*built);
  };

  model::SheetPage page = empty_sheet_page(model);
  page.printer = default_font && default_font->mac_print ? model::SheetPrinter::Mac : model::SheetPrinter::Windows;
  model::Table& table = page.table;
  table.default_cell_margins = default_cell_text_padding(default_font, padding_scale);
  model::sheet_grid::font_padding(table) = font_padding_pt(default_font);
  // The whole set of flags is assigned before the grid line flag; the other way round, the
  // assignment would wipe that flag.
  table.flags = {0, 1, 0, 0};
  table.flags[model::sheet_grid::kGridLines] = model.print_options.grid_lines ? 1 : 0;
  table.extra_flag = (model.print_options.horizontal_centered ? model::sheet_grid::kCentredAcross : 0) |
                     (model.print_options.vertical_centered ? model::sheet_grid::kCentredDown : 0);
  table.tri_state = model::TriState::On;
  table.cell_vertical_alignment = 2;
  table.alignment = model::kCodeNotSet;
  table.column_widths = context.column_widths;
  page.header = parse_header_footer(model.odd_header.value_or(""), model.name, default_font, warnings);
  page.footer = parse_header_footer(model.odd_footer.value_or(""), model.name, default_font, warnings);
  if (page.footer) page.footer->distance = sheet_footer_distance(model.margin_presence, model.margins.footer);
  SheetLayout layout;
  // Drawings go onto the page before any split: each break part copies the page with all of them
  // and then drops those of other rows. Without drawings the layout keeps its defaults, and its
  // only later use is working out how far drawings move.
  if (drawings) {
    layout.column_widths = table.column_widths;
    layout.first_column = grid.first_column;
    layout.last_column = grid.last_column;
    layout.first_row = grid.first_row;
    layout.default_column_width = default_width;
    layout.default_font = book.default_font;
    place_sheet_drawings(*drawings, model.name, ws, layout, page);
  }

  // Print titles: the rows repeated at the top of every printed page.
  const std::optional<std::pair<std::uint32_t, std::uint32_t>> titles = print_title_rows(book, sheet_index);
  const bool titles_apply = titles && titles->second >= grid.first_row;
  if (titles_apply) {
    // With the grid from row 1 and titles in rows 3 to 4, two rows stand before the titles and two
    // are titles. With the grid from row 5 and titles in rows 3 to 6, none stand before and rows 5
    // to 6 count. Titles wholly below the grid give `to` before `from`, which span_of counts as 0.
    const std::uint32_t from = std::max(grid.first_row, titles->first);
    const std::uint32_t to = std::min(titles->second, grid.last_row);
    table.reserved_a = titles->first > grid.first_row ? titles->first - grid.first_row : 0;
    model::sheet_grid::title_rows(table) = span_of(from, to);
  }
  const std::optional<std::pair<std::uint32_t, std::uint32_t>> title_columns = print_title_columns(book, sheet_index);

  double rows_height = 0;
  MergedRowCursor merged_rows(merged);
  // The counter is 64 bits wide, so the loop ends even if the last row is the largest 32-bit
  // number. The rows run upward because the merge cursor moves with them.
  for (std::uint64_t r = grid.first_row; r <= grid.last_row; ++r) {
    merged_rows.move_to(static_cast<std::uint32_t>(r));
    rows_height += xlsx_row_height(ws, static_cast<std::uint32_t>(r), default_font, context.row_height_input, true,
                                   &merged_rows);
  }
  PageScaleSettings settings =
      page_scale_settings(model.print_scale, model.fit_to_page, model.fit_to_width, model.fit_to_height, rows_height);
  settings.overflow_columns = overflow_columns;
  // Excel for Mac prints the screen's rows and columns at 300 dpi as they scale.
  if (!(default_font && default_font->mac_print)) settings.dots_per_point = 600.0 / 72.0;

  // Repeated columns count in table columns; the heading column, when printed, is one more.
  RepeatColumns repeat;
  // Titles that only touch the grid are cut to it. `first` is zero-based and `end` is one past the
  // last: titles B:C on a grid from column A give 1 and 3.
  if (title_columns && title_columns->second >= grid.first_column && title_columns->first <= grid.last_column) {
    repeat.present = true;
    repeat.first = std::max(title_columns->first, grid.first_column) - grid.first_column;
    repeat.end = std::uint64_t{std::min(title_columns->second, grid.last_column)} - grid.first_column + 1;
  }
  const bool headings = model.print_options.headings;
  // The heading column takes table column 0 and moves the others up by one. Without titles it
  // repeats alone. Titles that begin at the grid's start join it in one run, so A:B on a grid from
  // A gives 0 to 3. Titles further right cannot join, as the columns between would repeat too; B:C
  // gives 2 to 4 and the heading stays out of the run.
  if (headings) {
    if (!repeat.present) {
      repeat = {true, 0, 1};
    } else if (title_columns->first <= grid.first_column) {
      repeat = {true, 0, repeat.end + 1};
    } else {
      repeat = {true, repeat.first + 1, repeat.end + 1};
    }
  }

  // Fitting to pages leaves the manual breaks aside.
  const auto manual_breaks = [&](const std::vector<std::uint32_t>& listed) {
    std::vector<std::uint32_t> out = model.fit_to_page ? std::vector<std::uint32_t>{} : listed;
    // The loops that use the breaks need them in rising order. A break listed twice would give a
    // part that ends before it begins.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  // A break after sheet column b starts a page at table column b + 1, the heading column
  // counted.
  std::vector<std::uint64_t> column_breaks;
  for (const std::uint32_t b : manual_breaks(model.manual_column_breaks)) {
    // A break left of the grid, or at its last column or beyond, has nothing to part. On a grid
    // from column 2, a break after column 4 gives table column 3, which is sheet column 5; with
    // headings it gives 4.
    if (b < grid.first_column || b >= grid.last_column) continue;
    column_breaks.push_back(std::uint64_t{b} + 1 - grid.first_column + (headings ? 1 : 0));
  }

  // `numbers`: the sheet row of each table row, for the headings.
  auto print = [&](model::SheetPage part, const std::vector<std::uint32_t>& numbers, std::vector<model::SheetPage>& out) {
    // The headings must be in the table before it is paged, since `repeat` and `column_breaks`
    // already count their column. Hidden tracks are dropped only after paging, because those same
    // numbers count hidden columns too.
    if (headings) build_print_heading_cells(part, numbers, grid.first_column, default_font);
    for (model::SheetPage& printed : paginate_sheet(std::move(part), repeat, settings, model.scale_with_doc, column_breaks)) {
      drop_hidden_tracks(printed.table);
      out.push_back(std::move(printed));
    }
  };

  // Manual row breaks cut the grid into pages of their own.
  std::vector<std::uint32_t> breaks = manual_breaks(model.manual_row_breaks);
  // A break above the grid would end the first part before its first row: on a grid from row 10, a
  // break after row 5 would ask for rows 10 to 5.
  std::erase_if(breaks, [&](std::uint32_t b) { return b < grid.first_row; });
  std::vector<model::SheetPage> pages;
  if (breaks.empty()) {
    // The grid is built once here, so its cells may go as its rows are made.
    auto built = build_rows(grid.first_row, grid.last_row, spent);
    if (auto* refused = std::get_if<std::string>(&built)) return std::move(*refused);
    table.rows = std::move(std::get<std::vector<model::TableRow>>(built));
    print(std::move(page), row_numbers(grid.first_row, page.table.rows.size()), pages);
    // Without row breaks there is a single part, so a page's place in the list is its column page
    // number.
    for (std::size_t band = 0; band < pages.size(); ++band) bands.push_back(static_cast<std::uint32_t>(band));
    return pages;
  }
  std::vector<model::TableRow> title_rows;
  if (titles_apply) {
    // The title rows are built once and copied into every part after the first. This must happen
    // before the parts are built, with merges cut to the title rows themselves.
    auto title_built = build_rows(std::max(grid.first_row, titles->first), std::min(titles->second, grid.last_row));
    if (auto* refused = std::get_if<std::string>(&title_built)) return std::move(*refused);
    title_rows = std::move(std::get<std::vector<model::TableRow>>(title_built));
  }
  const std::uint64_t header_start = table.header_rows == 0 ? 0 : table.reserved_a;
  const std::uint64_t header_count = table.header_rows;
  std::vector<std::vector<model::SheetPage>> parts;  // the column pages of each break part
  bool first_part = true;
  auto print_part = [&](std::uint32_t from, std::uint32_t to) -> std::optional<std::string> {
    auto built = build_rows(from, to);
    if (auto* refused = std::get_if<std::string>(&built)) return std::move(*refused);
    std::vector<model::TableRow>& rows_of_part = std::get<std::vector<model::TableRow>>(built);
    // On this path the rows are kept apart from `page`, so the copy starts with none and receives
    // the titles and the part's own rows below.
    model::SheetPage part = page;
    const bool last_part = to == grid.last_row;
    std::vector<std::uint32_t> numbers;
    if (first_part) {
      const std::uint64_t n = rows_of_part.size();
      // The first part holds the title rows in their own place, cut to what it contains. With two
      // rows before two title rows and a break after the third row, n is 3, so two rows stand
      // before and one title row is left.
      part.table.reserved_a = std::min(header_start, n);
      part.table.header_rows = std::min(header_count, n - part.table.reserved_a);
      keep_drawings_of_rows(part, from, to, true, last_part, 0.0);
    } else {
      // Below the title rows, at their place among the part's own rows.
      double titles_height = 0;
      for (const model::TableRow& r : title_rows) titles_height += r.exact_height.value_or(0.0);
      // The drawing loses the height of the rows above the part and gains that of the title rows
      // now on top. With title rows of 30 points and 500 points above, a drawing at y 520 moves to
      // 50.
      keep_drawings_of_rows(part, from, to, false, last_part, titles_height - sum_row_heights(ws, layout, 0, from - 1));
      part.table.reserved_a = 0;
      part.table.header_rows = title_rows.size();
      part.table.rows = title_rows;
      // `titles` is read only when title rows were built, which implies that it is set. The
      // headings then show the title rows' own numbers first: titles in rows 1 to 2 above a part
      // from row 11 give 1, 2, 11, 12 and so on.
      if (!title_rows.empty()) numbers = row_numbers(std::max(grid.first_row, titles->first), title_rows.size());
    }
    const std::vector<std::uint32_t> own = row_numbers(from, rows_of_part.size());
    numbers.insert(numbers.end(), own.begin(), own.end());
    for (model::TableRow& r : rows_of_part) part.table.rows.push_back(std::move(r));
    // Each part gets a list of its own, which in_page_order needs to tell one part's column pages
    // from the next.
    print(std::move(part), numbers, parts.emplace_back());
    first_part = false;
    return std::nullopt;
  };
  std::uint32_t from = grid.first_row;
  // Breaks after rows 10 and 20 on a grid of rows 1 to 25 give parts 1 to 10, 11 to 20 and 21 to
  // 25. Leaving at a break on or past the last row keeps the final part from being empty, so the
  // call after the loop always has a row to print.
  for (const std::uint32_t b : breaks) {
    if (b >= grid.last_row) break;
    if (auto refused = print_part(from, b)) return std::move(*refused);
    from = b + 1;
  }
  if (auto refused = print_part(from, grid.last_row)) return std::move(*refused);
  return in_page_order(std::move(parts), model.over_then_down, bands);
}

}  // namespace

// Replaces the headers and footers of the first page, the even pages or both, as the sheet asks;
// other pages keep the odd ones from the conversion. `pages` must hold this sheet's pages in print
// order from its first, since the place in the span alone decides which page is first or even.
void use_first_and_even_headers(const Workbook& book, std::size_t sheet_index, std::span<model::Page> pages,
                                std::vector<ConversionWarning>& warnings) {
  const SheetModel& model = book.sheets[sheet_index];
  if (!model.different_first && !model.different_odd_even) return;
  const SheetDefaultFont* font = book.default_font ? &*book.default_font : nullptr;
  // A missing text is parsed as an empty one. Footers get their distance here as they do in
  // convert_sheet_grid, because the replacement would otherwise lose it.
  const auto parsed = [&](const std::optional<std::string>& text, bool footer) {
    auto hf = parse_header_footer(text.value_or(""), model.name, font, warnings);
    if (hf && footer) hf->distance = sheet_footer_distance(model.margin_presence, model.margins.footer);
    return hf;
  };
  const std::optional<model::HeaderFooter> first_header = parsed(model.first_header, false);
  const std::optional<model::HeaderFooter> first_footer = parsed(model.first_footer, true);
  const std::optional<model::HeaderFooter> even_header = parsed(model.even_header, false);
  const std::optional<model::HeaderFooter> even_footer = parsed(model.even_footer, true);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    auto* page = std::get_if<model::SheetPage>(&pages[k].kind);
    if (!page) continue;
    const bool first = model.different_first && k == 0;
    // `k` counts from 0, so odd values are the even pages 2, 4 and so on. An entry of another kind
    // is passed over above but still counts as a page. When only a different first page is asked
    // for, all later pages are left as they are.
    if (!first && !(model.different_odd_even && k % 2 == 1)) continue;
    // A scaled sheet scales its headers with it.
    const double scale = model.scale_with_doc ? model::sheet_grid::print_scale(page->table).value_or(1.0) : 1.0;
    // Each page gets its own copy, which is then scaled. Scaling the parsed header itself would
    // add up from page to page, and pages may have different scales.
    page->header = first ? first_header : even_header;
    page->footer = first ? first_footer : even_footer;
    for (auto* hf : {&page->header, &page->footer}) {
      if (*hf && scale != 1.0) scale_header_footer(**hf, scale);
    }
  }
}

}  // namespace kestrevane::parser::xlsx

#include "kestrevane/parser/xlsx/xlsx_sheet_page.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/number_parse.h"
#include "base/utf8.h"
#include "kestrevane/model/block.h"
#include "kestrevane/parser/xlsx/xlsx_number_format.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_overlays.h"
#include "kestrevane/parser/xlsx_cell_format.h"
#include "kestrevane/parser/xlsx_cells.h"
#include "kestrevane/parser/xlsx_rich_text.h"
#include "kestrevane/parser/xlsx_row_height.h"
#include "kestrevane/text_width.h"

namespace kestrevane::parser::xlsx {
namespace {

std::pair<double, double> paper_size_points(std::uint32_t code) {
  switch (code) {
    case 0: case 1: case 2: return {612, 792};
    case 3: return {792, 1224};
    case 4: return {1224, 792};
    case 5: return {612, 1008};
    case 6: return {396, 612};
    case 7: return {522, 756};
    case 8: return {842, 1191};
    case 9: case 10: return {595, 842};
    case 11: return {420, 595};
    case 12: return {728.5, 1031.81};
    case 13: return {515.91, 728.5};
    default: return {595.28, 841.89};
  }
}

std::string font_typeface(const std::optional<SheetDefaultFont>& font) {
  return font ? theme_font_typeface(*font) : std::string("Calibri");
}

double max_digit_width(const std::optional<SheetDefaultFont>& font) {
  if (!font) return 5.25;
  return std::floor(average_char_advance_em(theme_font_typeface(*font), false) * font->size + 0.5);
}

model::Insets text_padding(std::string_view family, double size, bool bold) {
  const double p = std::ceil(std::floor(average_char_advance_em(family, bold) * size + 0.5) * 0.25);
  return {1.0, p, 1.5, p + 1.0};
}

model::Insets default_text_padding(const std::optional<SheetDefaultFont>& font) {
  return text_padding(font_typeface(font), font ? font->size : 11.0, false);
}

double font_padding_pt(const std::optional<SheetDefaultFont>& font) {
  if (!font) return 3.0;
  if (font->scheme != ThemeSlot::None && typeface_for_slot(*font, font->scheme)) return 4.0;
  if (is_calibri_or_aptos(font->name)) return font->size < 11 ? 4.0 : 3.0;
  return 0.0;
}

// 0 left, 1 centre, 2 right, 3 justify, 255 general or anything else.
std::uint8_t horizontal_code(const XlsxCellStyle& style) {
  if (!style.alignment || !style.alignment->horizontal) return model::kCodeNotSet;
  const std::string& h = *style.alignment->horizontal;
  if (h == "left") return 0;
  if (h == "center" || h == "centerContinuous") return 1;
  if (h == "right") return 2;
  if (h == "justify") return 3;
  return model::kCodeNotSet;
}

std::string display_text(const XlsxCell& cell, bool date1904) {
  switch (cell.kind) {
    case XlsxValueKind::Number: {
      const auto number = qv::base::parse_f64(cell.text, {.allow_words = false});
      return number ? format_number(*number, cell.style->number_format, date1904) : std::string();
    }
    case XlsxValueKind::Empty: return {};
    default: return cell.text;
  }
}

// The first strong letter is Hebrew or Arabic: such text never spills to the right.
bool starts_right_to_left(std::string_view text) {
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0) return false;
  }
  return false;
}

// What each cell format gives every cell that uses it, worked out once per format.
class StyleLooks {
 public:
  explicit StyleLooks(const Workbook& book) : book_(book) {}

  // A fill colour or a visible border side.
  bool paints(const XlsxCellStyle& style) { return look(style).paints; }
  const model::TextStyle& text(const XlsxCellStyle& style) { return look(style).text; }
  const std::optional<model::Rgb>& fill(const XlsxCellStyle& style) { return look(style).fill; }
  const std::optional<model::CellBorders>& borders(const XlsxCellStyle& style) { return look(style).borders; }

 private:
  struct Look {
    bool paints = false;
    model::TextStyle text;
    std::optional<model::Rgb> fill;
    std::optional<model::CellBorders> borders;
  };
  const Look& look(const XlsxCellStyle& style) {
    auto [it, added] = looks_.try_emplace(&style);
    if (added) {
      const WorkbookColorScheme* scheme = book_.color_scheme();
      it->second.fill = resolve_xlsx_fill_color(style.fill, scheme);
      it->second.borders = convert_xlsx_cell_borders(style.border, scheme);
      it->second.paints = it->second.fill || it->second.borders;
      if (style.font) {
        const XlsxRichTextRun one{"x", style.font};
        XlsxRichTextRuns runs(std::span(&one, 1), {}, book_.default_font ? &*book_.default_font : nullptr, scheme);
        it->second.text = runs.next_xlsx_rich_text_run()->style;
      }
    }
    return it->second;
  }
  const Workbook& book_;
  std::unordered_map<const XlsxCellStyle*, Look> looks_;
};

struct Grid {
  std::uint32_t first_column = 1;
  std::uint32_t last_column = 0;
  std::uint32_t first_row = 1;
  std::uint32_t last_row = 0;
};

std::uint64_t span_of(std::uint32_t first, std::uint32_t last) {
  return last >= first ? static_cast<std::uint64_t>(last) - first + 1 : 0;
}

struct Merge {
  std::uint32_t c0, r0, c1, r1;
};

// 0 free, 1 covered, 2 the top-left cell of a merge, over the grid's cells row by row.
// Merges are clipped to the grid; overlapping ones stop adding once the marks written pass
// a few times the grid's size.
std::vector<std::uint8_t> cover_map(const Grid& grid, const std::vector<Merge>& merges) {
  const std::uint64_t rows = span_of(grid.first_row, grid.last_row);
  const std::uint64_t columns = span_of(grid.first_column, grid.last_column);
  std::vector<std::uint8_t> cover(rows * columns, 0);
  std::uint64_t budget = 4 * rows * columns + 1024;
  for (const Merge& m : merges) {
    const std::uint32_t c0 = std::max(m.c0, grid.first_column), c1 = std::min(m.c1, grid.last_column);
    const std::uint32_t r0 = std::max(m.r0, grid.first_row), r1 = std::min(m.r1, grid.last_row);
    if (c0 > c1 || r0 > r1) continue;
    const std::uint64_t area = span_of(c0, c1) * span_of(r0, r1);
    if (area > budget) break;
    budget -= area;
    for (std::uint32_t r = r0; r <= r1; ++r) {
      for (std::uint32_t c = c0; c <= c1; ++c) {
        std::uint8_t& mark = cover[(r - grid.first_row) * columns + (c - grid.first_column)];
        mark = std::max<std::uint8_t>(mark, r == m.r0 && c == m.c0 ? 2 : 1);
      }
    }
  }
  return cover;
}

// "$1:$2", "Sheet1!$1:$2" or "'My Sheet'!$1:$1,$A:$B": the last whole-row range.
std::optional<std::pair<std::uint32_t, std::uint32_t>> title_rows_of(std::string_view formula) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> rows;
  while (!formula.empty()) {
    const std::size_t comma = formula.find(',');
    std::string_view range = formula.substr(0, comma);
    formula = comma == std::string_view::npos ? std::string_view() : formula.substr(comma + 1);
    if (const std::size_t bang = range.rfind('!'); bang != std::string_view::npos) range.remove_prefix(bang + 1);
    const std::size_t colon = range.find(':');
    if (colon == std::string_view::npos) continue;
    auto number = [](std::string_view side) -> std::optional<std::uint32_t> {
      while (!side.empty() && (side.front() == '$' || side.front() == ' ')) side.remove_prefix(1);
      while (!side.empty() && side.back() == ' ') side.remove_suffix(1);
      const auto n = qv::base::parse_u32(side, {.allow_plus = false});
      if (!n || *n == 0 || *n > kSheetMaxRows) return std::nullopt;
      return n;
    };
    const auto a = number(range.substr(0, colon));
    const auto b = number(range.substr(colon + 1));
    if (a && b) rows = std::pair{std::min(*a, *b), std::max(*a, *b)};
  }
  return rows;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> print_title_rows(const Workbook& book, std::size_t sheet_index) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> rows;
  for (const DefinedName& name : book.defined_names) {
    if (name.name == "_xlnm.Print_Titles" && name.local_sheet == sheet_index) {
      if (auto found = title_rows_of(name.formula)) rows = found;
    }
  }
  if (rows) return rows;
  const std::string& sheet = book.sheets[sheet_index].name;
  for (const DefinedName& name : book.defined_names) {
    if (name.name != "_xlnm.Print_Titles" || name.local_sheet) continue;
    if (name.formula.find(sheet + "!") == std::string::npos && name.formula.find("'" + sheet + "'!") == std::string::npos) continue;
    if (auto found = title_rows_of(name.formula)) rows = found;
  }
  return rows;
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
  if (rows * columns > limits.max_cells) {
    return "Spreadsheet's used area is " + std::to_string(rows) + " x " + std::to_string(columns) + " = " +
           std::to_string(rows * columns) + " cells, exceeding the safety limit of " + std::to_string(limits.max_cells) +
           " cells.";
  }
  return std::nullopt;
}

std::pair<double, double> sheet_page_size(const SheetModel& sheet) {
  const std::uint32_t paper = sheet.page_setup.paper_size.value_or(0);
  std::pair<double, double> size = !sheet.has_page_setup && paper == 0 ? std::pair<double, double>{595, 842}
                                                                       : paper_size_points(paper);
  if (sheet.page_setup.orientation == "landscape") std::swap(size.first, size.second);
  return size;
}

model::PageMargins sheet_page_margins_pt(const SheetModel& sheet) {
  const MarginsInches& m = sheet.margins;
  auto side = [&](const std::optional<double>& value, std::optional<bool> present, double fallback) {
    if (present) return *present ? std::floor(value.value_or(0.0) * 72) : fallback;
    return value && *value > 0 ? std::floor(*value * 72) : fallback;
  };
  const std::optional<PageMarginPresence>& p = sheet.margin_presence;
  auto flag = [&](bool PageMarginPresence::*member) -> std::optional<bool> {
    if (!p) return std::nullopt;
    return (*p).*member;
  };
  model::PageMargins out;
  out.top = side(m.top, flag(&PageMarginPresence::top), 54);
  out.bottom = side(m.bottom, flag(&PageMarginPresence::bottom), 54);
  out.left = side(m.left, flag(&PageMarginPresence::left), 50);
  out.right = side(m.right, flag(&PageMarginPresence::right), 50);
  // A margin past any page would put the grid nowhere.
  for (double* v : {&out.top, &out.bottom, &out.left, &out.right}) *v = std::clamp(*v, 0.0, 14'400.0);
  return out;
}

std::optional<CellRange> sheet_print_area(const Workbook& book, std::size_t sheet_index) {
  for (const DefinedName& name : book.defined_names) {
    if (name.name != "_xlnm.Print_Area" || name.local_sheet != sheet_index) continue;
    std::string_view formula = name.formula;
    if (const std::size_t bang = formula.find('!'); bang != std::string_view::npos) formula.remove_prefix(bang + 1);
    const std::size_t colon = formula.find(':');
    if (colon == std::string_view::npos) continue;
    const auto first = parse_anchored_cell_reference(formula.substr(0, colon));
    const auto last = parse_anchored_cell_reference(formula.substr(colon + 1));
    if (!first || !last) continue;
    return CellRange{first->column, first->row, last->column, last->row};
  }
  return std::nullopt;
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

SheetPageOutcome convert_sheet(const Workbook& book, std::size_t sheet_index, const GridLimits& limits,
                               SheetDrawings* drawings, const ConditionalFormatMap* conditional) {
  const SheetModel& model = book.sheets[sheet_index];
  const Worksheet& ws = model.sheet;
  const WorkbookColorScheme* scheme = book.color_scheme();
  if (ws.cells.empty()) return std::vector<model::SheetPage>{};
  const std::optional<CellRange> print_area = sheet_print_area(book, sheet_index);
  StyleLooks looks(book);
  auto shows = [&](const XlsxCell& cell) { return cell.kind != XlsxValueKind::Empty || looks.paints(*cell.style); };

  Grid grid;
  if (!print_area) {
    for (const auto& [key, cell] : ws.cells) {
      if (!shows(cell)) continue;
      grid.last_column = std::max(grid.last_column, cell.column);
    }
    if (grid.last_column == 0) return std::vector<model::SheetPage>{};
    for (const auto& [key, cell] : ws.cells) {
      if (shows(cell) || cell.has_formula) grid.last_row = std::max(grid.last_row, cell.row);
    }
    for (const XlsxMergedRange& merge : ws.merged) {
      if (merge.last_column) grid.last_column = std::max(grid.last_column, *merge.last_column);
      if (merge.last_row) grid.last_row = std::max(grid.last_row, *merge.last_row);
    }
    // A merge or a stray formatted cell may ask for more than any page can hold.
    if (auto refused = grid_limit_message(grid.last_row, grid.last_column, limits)) return *refused;
  }

  // Column widths.
  const double w = max_digit_width(book.default_font);
  double default_width = 0;
  if (model.default_column_width && *model.default_column_width > 0) {
    default_width = std::floor(*model.default_column_width * w + 0.5);
  } else {
    double base = model.base_column_width && *model.base_column_width != 0 ? *model.base_column_width
                  : model.has_sheet_format                                  ? 8.0
                                                                            : 10.0;
    default_width = base * w + 2 * std::ceil(w * 0.25) + 1;
  }
  std::map<std::uint32_t, double> record_width;
  for (const XlsxColumn& column : ws.columns) {
    record_width.emplace(column.index, column.width ? std::floor(*column.width * w + 0.5) : 0.0);
  }
  auto width_of = [&](std::uint32_t c) {
    const auto found = record_width.find(c);
    const double width = found != record_width.end() ? found->second : default_width;
    return std::isfinite(width) ? std::max(width, 0.0) : 0.0;
  };

  // Merges: anchors with their spans; covered cells are found by rectangle.
  std::vector<Merge> merges;
  std::map<CellKey, std::pair<std::uint32_t, std::uint32_t>> anchors;
  for (const XlsxMergedRange& m : ws.merged) {
    const std::uint32_t c0 = m.first_column.value_or(1);
    const std::uint32_t r0 = m.first_row.value_or(1);
    const std::uint32_t c1 = std::max(m.last_column.value_or(c0), c0);
    const std::uint32_t r1 = std::max(m.last_row.value_or(r0), r0);
    merges.push_back({c0, r0, c1, r1});
    anchors[{r0, c0}] = {c1 - c0 + 1, r1 - r0 + 1};
  }

  // Text that spills past the last column widens the grid, up to the column limit.
  if (!print_area) {
    const std::uint32_t base_last = grid.last_column;
    const std::vector<std::uint8_t> cover = cover_map(grid, merges);
    auto mark = [&](std::uint32_t c, std::uint32_t r) -> std::uint8_t {
      if (c > grid.last_column || r > grid.last_row) return 0;
      return cover[(r - 1) * static_cast<std::uint64_t>(grid.last_column) + (c - 1)];
    };
    const std::uint32_t column_cap = static_cast<std::uint32_t>(std::min<std::uint64_t>(limits.max_columns, kSheetMaxColumns - 1));
    std::uint32_t widest = base_last;
    for (auto it = ws.cells.begin(); it != ws.cells.end();) {
      const std::uint32_t row = it->first.row;
      const XlsxCell* last = nullptr;
      for (; it != ws.cells.end() && it->first.row == row; ++it) {
        if (it->second.kind != XlsxValueKind::Empty) last = &it->second;
      }
      if (!last || mark(last->column, last->row) != 0) continue;
      const std::string text = display_text(*last, book.date1904);
      if (text.empty() || text.find('\n') != std::string::npos) continue;
      const XlsxCellStyle& style = *last->style;
      if (style.alignment && style.alignment->wrap_text) continue;
      const std::uint8_t h = horizontal_code(style);
      if (h != 0 && h != model::kCodeNotSet) continue;
      if (h == model::kCodeNotSet && (starts_right_to_left(text) || last->kind == XlsxValueKind::Number)) continue;
      bool blocked = false;
      for (std::uint32_t c = last->column + 1; c <= base_last && !blocked; ++c) blocked = mark(c, row) != 0;
      if (blocked) continue;
      const model::TextStyle& ts = looks.text(*last->style);
      const std::string family = ts.font_family.value_or(font_typeface(book.default_font));
      const double size = ts.size.value_or(book.default_font ? book.default_font->size : 11.0);
      const double text_width = estimate_text_width(text, family, size);
      const model::Insets pad = text_padding(family, size, ts.bold == model::TriState::On);
      if (!(text_width > width_of(last->column) - pad.left - pad.right)) continue;
      const double needed = text_width + 4;
      double sum = 0;
      for (std::uint32_t c = last->column; c <= base_last; ++c) sum += width_of(c);
      std::uint32_t c = base_last;
      while (sum < needed && c < column_cap) sum += width_of(++c);
      widest = std::max(widest, c);
    }
    grid.last_column = widest;
  }
  if (print_area) {
    grid = {print_area->first_column, print_area->last_column, print_area->first_row, print_area->last_row};
  }
  const std::uint64_t rows = span_of(grid.first_row, grid.last_row);
  const std::uint64_t columns = span_of(grid.first_column, grid.last_column);
  if (auto refused = grid_limit_message(rows, columns, limits)) return *refused;

  model::SheetPage page = empty_sheet_page(model);
  model::Table& table = page.table;
  table.default_cell_margins = default_text_padding(book.default_font);
  table.writer_length = font_padding_pt(book.default_font);
  table.flags = {0, 1, static_cast<std::uint8_t>(model.print_options.grid_lines ? 1 : 0), 0};
  table.extra_flag = model.print_options.horizontal_centered ? 1 : 0;
  table.tri_state = model::TriState::On;
  table.cell_vertical_alignment = 2;
  table.alignment = model::kCodeNotSet;
  for (std::uint64_t i = 0; i < columns; ++i) table.column_widths.push_back(width_of(grid.first_column + static_cast<std::uint32_t>(i)));

  SheetLayout layout;
  layout.column_widths = table.column_widths;
  layout.first_column = grid.first_column;
  layout.last_column = grid.last_column;
  layout.default_column_width = default_width;
  layout.default_font = book.default_font;
  const SheetDefaultFont* default_font = book.default_font ? &*book.default_font : nullptr;

  const std::vector<std::uint8_t> cover = cover_map(grid, merges);
  auto build_row = [&](std::uint32_t r) {
    const std::uint64_t ri = static_cast<std::uint64_t>(r) - grid.first_row;
    const bool in_grid = r >= grid.first_row && r <= grid.last_row;
    model::TableRow row;
    const double height = xlsx_row_height(ws, r, default_font, layout.row_border_allowance, false);
    if (std::isfinite(height) && height >= 0) row.exact_height = height;
    row.cells.resize(columns);
    auto it = ws.cells.lower_bound({r, grid.first_column});
    for (std::uint64_t ci = 0; ci < columns; ++ci) {
      const std::uint32_t c = grid.first_column + static_cast<std::uint32_t>(ci);
      model::TableCell& out = row.cells[ci];
      if (const auto anchor = anchors.find({r, c}); anchor != anchors.end()) {
        // A span never reaches past the grid.
        out.colspan = static_cast<std::uint32_t>(std::min<std::uint64_t>(anchor->second.first, columns - ci));
        out.rowspan = static_cast<std::uint32_t>(std::min<std::uint64_t>(anchor->second.second, in_grid ? rows - ri : 1));
      } else if (in_grid && cover[ri * columns + ci] != 0) {
        out.colspan = 0;
        out.rowspan = 0;
      }
      while (it != ws.cells.end() && it->first.row == r && it->first.column < c) ++it;
      if (it == ws.cells.end() || it->first.row != r || it->first.column != c || out.colspan == 0) continue;
      const XlsxCell& cell = it->second;
      const XlsxCellStyle& style = *cell.style;
      out.fill = looks.fill(style);
      out.borders = looks.borders(style);
      if (style.alignment && style.alignment->vertical) {
        const std::string& v = *style.alignment->vertical;
        out.vertical_alignment = v == "top" ? 0 : v == "center" ? 1 : v == "bottom" ? 2 : model::kCodeNotSet;
      }
      const std::string text = display_text(cell, book.date1904);
      if (text.empty()) continue;
      model::Paragraph paragraph;
      std::uint8_t h = horizontal_code(style);
      if (h == model::kCodeNotSet) {
        h = cell.kind == XlsxValueKind::Number ? 2
            : cell.kind == XlsxValueKind::Boolean || cell.kind == XlsxValueKind::Error ? 1
                                                                                        : 0;
      }
      paragraph.style.alignment = h;
      const model::TextStyle& base = looks.text(style);
      if (const auto rich = model.rich_text.find({r, c}); rich != model.rich_text.end()) {
        XlsxRichTextRuns runs(book.shared_strings[rich->second].runs, base, default_font, scheme);
        while (auto run = runs.next_xlsx_rich_text_run()) paragraph.runs.push_back(std::move(*run));
      } else {
        paragraph.runs.push_back(model::Run{.text = text, .style = base});
      }
      out.blocks.push_back(model::Block{std::move(paragraph)});
    }
    return row;
  };
  table.rows.reserve(rows);
  for (std::uint32_t r = grid.first_row; r <= grid.last_row && r >= grid.first_row; ++r) {
    table.rows.push_back(build_row(r));
    if (r == std::numeric_limits<std::uint32_t>::max()) break;
  }
  if (conditional) overlay_conditional_formats(*conditional, grid.first_column, grid.first_row, table);
  if (drawings) place_sheet_drawings(*drawings, model.name, ws, layout, page);

  // Print titles: the rows repeated at the top of every printed page.
  const std::optional<std::pair<std::uint32_t, std::uint32_t>> titles = print_title_rows(book, sheet_index);
  const bool titles_apply = titles && titles->second >= grid.first_row;
  if (titles_apply) {
    const std::uint32_t from = std::max(grid.first_row, titles->first);
    const std::uint32_t to = std::min(titles->second, grid.last_row);
    table.reserved_a = titles->first > grid.first_row ? titles->first - grid.first_row : 0;
    table.header_rows = span_of(from, to);
  }

  // Manual row breaks cut the grid into pages of their own.
  std::vector<std::uint32_t> breaks = model.manual_row_breaks;
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  std::erase_if(breaks, [&](std::uint32_t b) { return b < grid.first_row; });
  std::vector<model::SheetPage> pages;
  if (breaks.empty()) {
    pages.push_back(std::move(page));
    return pages;
  }
  std::vector<model::TableRow> all = std::move(table.rows);
  const std::uint64_t header_start = table.header_rows == 0 ? 0 : table.reserved_a;
  const std::uint64_t header_count = table.header_rows;
  std::size_t next_break = 0;
  std::vector<model::TableRow> chunk;
  auto close_chunk = [&] {
    model::SheetPage part = page;
    part.table.rows.clear();
    if (pages.empty()) {
      const std::uint64_t n = chunk.size();
      part.table.reserved_a = std::min(header_start, n);
      part.table.header_rows = std::min(header_count, n - part.table.reserved_a);
    } else {
      part.charts.clear();
      part.pictures.clear();
      part.text_boxes.clear();
      part.shapes.clear();
      part.table.reserved_a = 0;
      part.table.header_rows = 0;
      if (titles_apply) {
        for (std::uint32_t r = std::max(grid.first_row, titles->first); r <= titles->second && r <= grid.last_row; ++r) {
          part.table.rows.push_back(build_row(r));
        }
        part.table.header_rows = part.table.rows.size();
      }
    }
    for (model::TableRow& r : chunk) part.table.rows.push_back(std::move(r));
    chunk.clear();
    pages.push_back(std::move(part));
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    chunk.push_back(std::move(all[i]));
    const std::uint64_t number = grid.first_row + i;
    if (next_break < breaks.size() && number == breaks[next_break]) {
      close_chunk();
      ++next_break;
    }
  }
  if (!chunk.empty()) close_chunk();
  return pages;
}

}  // namespace kestrevane::parser::xlsx

/*
 * Cuts a sheet page whose rows are taller than the paper into one page per printed sheet, then
 * puts the pages of several column bands in print order. `split_rows` checks that the heights are
 * fixed, sets the header rows apart, picks the page starts, and moves rows and drawings to their
 * pages. A page it cannot cut by these rules is handed on whole. `split_printed_rows` adds a blank
 * mark for each page, and `printed_in_order` carries page and mark together into the final
 * sequence.
 */
#include "kestrevane/parser/xlsx/xlsx_row_pages.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kestrevane/model/sheet_grid.h"
#include "kestrevane/parser/xlsx/xlsx_pagination.h"

namespace kestrevane::parser::xlsx {
namespace {

// The engine's tolerance when it asks whether a row fits the rest of a page.
constexpr double kRowFitTolerance = 1e-4;

// The three blocks stand in this order at the top of the table, with the body rows after them.
// Later pages repeat the headings and titles but not the leading rows.
struct HeaderRows {
  std::size_t headings = 0;  // the row of column letters
  std::size_t leading = 0;   // rows above the titles, first page only
  std::size_t titles = 0;    // with the rows their spans reach into
};

// As the table writer divides the rows into its headers.
HeaderRows header_rows_of(const model::Table& table) {
  const std::size_t R = table.rows.size();
  HeaderRows h;
  h.headings = model::sheet_grid::prints_headings(table) && R > 0 ? 1 : 0;
  // Each count is cut to the rows still left, so the subtractions below cannot wrap even when the
  // table claims more header rows than it has.
  const std::size_t t0 = static_cast<std::size_t>(std::min<std::uint64_t>(table.header_rows, R - h.headings));
  h.leading = static_cast<std::size_t>(std::min<std::uint64_t>(table.reserved_a, R - h.headings - t0));
  const std::size_t room = R - h.headings - h.leading;
  std::size_t T = t0;
  // `T` can grow while the loop runs, so rows pulled in by a span have their own spans checked
  // too. One title row with a cell spanning three rows gives three titles, if the table has that
  // many rows left.
  for (std::size_t i = 0; i < T; ++i) {
    for (const model::TableCell& cell : table.rows[h.headings + h.leading + i].cells) {
      T = std::max<std::size_t>(T, std::min<std::size_t>(i + cell.rowspan, room));
    }
  }
  h.titles = T;
  return h;
}

std::optional<std::vector<double>> fixed_heights(const model::Table& table) {
  if (table.flags[0] != 0) return std::nullopt;
  std::vector<double> heights;
  heights.reserve(table.rows.size());
  for (const model::TableRow& row : table.rows) {
    // One row without a usable exact height is enough to give up, since every later row's position
    // depends on it.
    if (!row.exact_height || !std::isfinite(*row.exact_height) || *row.exact_height < 0) return std::nullopt;
    heights.push_back(*row.exact_height);
  }
  return heights;
}

bool has_unplaced_chart(const model::SheetPage& page) {
  return std::any_of(page.charts.begin(), page.charts.end(),
                     [](const model::SheetChart& c) { return c.placement == model::SheetChartPlacement::Unplaced; });
}

struct Drawings {
  std::vector<model::SheetChart> charts;
  std::vector<model::SheetPicture> pictures;
  std::vector<model::SheetTextBox> text_boxes;
  std::vector<model::SheetShape> shapes;
};

// Empties the page's lists, so copies made of it afterwards start without drawings.
Drawings take_drawings(model::SheetPage& page) {
  Drawings d{std::move(page.charts), std::move(page.pictures), std::move(page.text_boxes), std::move(page.shapes)};
  page.charts.clear();
  page.pictures.clear();
  page.text_boxes.clear();
  page.shapes.clear();
  return d;
}

// Holds one entry more than there are rows: heights 20, 15, 15 give 0, 20, 35, 50.
std::vector<double> row_tops(const std::vector<double>& heights) {
  std::vector<double> tops(heights.size() + 1, 0.0);
  for (std::size_t r = 0; r < heights.size(); ++r) tops[r + 1] = tops[r] + heights[r];
  return tops;
}

// Each drawing goes to the page that prints the rows it starts in, at its place below
// that page's repeated rows.
void place_drawings(Drawings drawings, const std::vector<double>& tops, const std::vector<std::size_t>& starts,
                    double repeated_height, std::vector<model::SheetPage>& pages) {
  // Changes the drawing's `y` as well as choosing its page. If the second page starts at 700 and
  // the repeated rows take 30, a drawing at 750 goes there with `y` 80. One exactly at 700 also
  // belongs to the second page, and one above it stays on the first unchanged.
  const auto page_of = [&](double& y) -> model::SheetPage& {
    std::size_t p = 0;
    while (p < starts.size() && tops[starts[p]] <= y) ++p;
    if (p > 0) y = y - tops[starts[p - 1]] + repeated_height;
    return pages[p];
  };
  const auto deal = [&](auto& items, auto list) {
    for (auto& d : items) {
      model::SheetPage& page = page_of(d.y);
      (page.*list).push_back(std::move(d));
    }
  };
  deal(drawings.charts, &model::SheetPage::charts);
  deal(drawings.pictures, &model::SheetPage::pictures);
  deal(drawings.text_boxes, &model::SheetPage::text_boxes);
  deal(drawings.shapes, &model::SheetPage::shapes);
}

// Rows before which no page may start: the lower rows of a row span.
std::vector<bool> inside_spans(const model::Table& table) {
  std::vector<bool> inside(table.rows.size(), false);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    for (const model::TableCell& cell : table.rows[r].cells) {
      // Begins at 1, so a page may still start at the span's first row; a span that runs past the
      // table is cut at its end.
      for (std::size_t k = 1; k < cell.rowspan && r + k < inside.size(); ++k) inside[r + k] = true;
    }
  }
  return inside;
}

// The first body row of every page after the first; none when some page could not
// hold its headers and one row.
std::optional<std::vector<std::size_t>> row_page_starts(const std::vector<double>& heights, const HeaderRows& h,
                                                    const std::vector<bool>& inside, double room) {
  // Kept as a negative sum, so `room + repeated` is the space a later page has for body rows. The
  // first page gives up its leading rows as well.
  double repeated = 0;
  for (std::size_t r = 0; r < h.headings; ++r) repeated -= heights[r];
  const std::size_t title_start = h.headings + h.leading;
  for (std::size_t r = title_start; r < title_start + h.titles; ++r) repeated -= heights[r];
  double remaining = room;
  for (std::size_t r = 0; r < title_start + h.titles; ++r) remaining -= heights[r];
  std::vector<std::size_t> starts;
  std::size_t page_first = title_start + h.titles;
  for (std::size_t r = page_first; r < heights.size(); ++r) {
    if (remaining + kRowFitTolerance >= heights[r]) {
      remaining -= heights[r];
      continue;
    }
    std::size_t start = r;
    while (start > page_first && inside[start]) --start;
    // Stepping back out of a span reached the page's own first row, so a break here would make no
    // progress.
    if (start == page_first) return std::nullopt;
    starts.push_back(start);
    page_first = start;
    remaining = room + repeated;
    // The rows from `start` to `r` move to the new page together, so all of them are charged to it
    // before the loop goes on with `r + 1`. If they do not fit, the whole split is given up.
    for (std::size_t k = start; k <= r; ++k) remaining -= heights[k];
    if (remaining + kRowFitTolerance < 0) return std::nullopt;
  }
  return starts;
}

bool holds_drawings(const model::SheetPage& page) {
  return !page.charts.empty() || !page.pictures.empty() || !page.text_boxes.empty() || !page.shapes.empty();
}

// Gridlines and headings print on every page of the grid, so no page of it is blank.
bool prints_frame(const model::Table& table) {
  return model::sheet_grid::prints_grid_lines(table) || model::sheet_grid::prints_headings(table);
}

bool rows_print(const model::Table& table, std::size_t from) {
  for (std::size_t r = from; r < table.rows.size(); ++r) {
    for (const model::TableCell& cell : table.rows[r].cells) {
      if (sheet_cell_prints(cell)) return true;
    }
  }
  return false;
}

void mark_blank(const std::vector<model::SheetPage>& pages, std::size_t repeated, std::vector<bool>* blank) {
  if (!blank) return;
  blank->clear();
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const model::SheetPage& page = pages[p];
    // Repeated rows do not count on later pages, so a page with nothing but titles that print is
    // still blank. The first page is checked from its top row.
    blank->push_back(!holds_drawings(page) && !prints_frame(page.table) && !rows_print(page.table, p == 0 ? 0 : repeated));
  }
}

// Sets `repeated_rows` only when it makes more than one page, so the caller must start it at 0.
std::vector<model::SheetPage> split_rows(model::SheetPage page, std::size_t& repeated_rows);

}  // namespace

std::vector<model::SheetPage> split_printed_rows(model::SheetPage page, std::vector<bool>* blank) {
  std::size_t repeated = 0;
  std::vector<model::SheetPage> pages = split_rows(std::move(page), repeated);
  mark_blank(pages, repeated, blank);
  return pages;
}

// A band of 0, or a page without a band, starts a new run. Going over then down, a run of pages A
// and B, split into two and three, comes out as A1, B1, A2, B2, B3; otherwise each column page is
// finished before the next.
std::vector<PrintedPage> printed_in_order(std::vector<model::SheetPage> column_pages,
                                          std::span<const std::uint32_t> column_bands, bool over_then_down) {
  std::vector<std::vector<PrintedPage>> split;
  std::vector<bool> run_starts;
  split.reserve(column_pages.size());
  for (std::size_t i = 0; i < column_pages.size(); ++i) {
    model::SheetPage& page = column_pages[i];
    run_starts.push_back(i >= column_bands.size() || column_bands[i] == 0);
    std::vector<bool> blank;
    std::vector<model::SheetPage> printed = split_printed_rows(std::move(page), &blank);
    std::vector<PrintedPage>& pages = split.emplace_back();
    for (std::size_t p = 0; p < printed.size(); ++p) pages.push_back({std::move(printed[p]), blank[p]});
  }
  std::vector<PrintedPage> out;
  std::size_t run = 0;
  while (run < split.size()) {
    std::size_t end = run + 1;
    if (over_then_down) {
      while (end < split.size() && !run_starts[end]) ++end;
    }
    std::size_t depth = 0;
    for (std::size_t k = run; k < end; ++k) depth = std::max(depth, split[k].size());
    for (std::size_t r = 0; r < depth; ++r) {
      for (std::size_t k = run; k < end; ++k) {
        // Column pages of one run may split into different numbers of pages; the shorter ones are
        // passed over once used up.
        if (r < split[k].size()) out.push_back(std::move(split[k][r]));
      }
    }
    run = end;
  }
  return out;
}

namespace {

std::vector<model::SheetPage> split_rows(model::SheetPage page, std::size_t& repeated_rows) {
  std::vector<model::SheetPage> pages;
  const auto heights = fixed_heights(page.table);
  const double room = page.height - page.margins.top - page.margins.bottom;
  if (!heights || !std::isfinite(room) || room <= 0 || model::sheet_grid::centred_down(page.table) ||
      has_unplaced_chart(page)) {
    pages.push_back(std::move(page));
    return pages;
  }
  const HeaderRows h = header_rows_of(page.table);
  const auto starts = row_page_starts(*heights, h, inside_spans(page.table), room);
  if (!starts) {
    pages.push_back(std::move(page));
    return pages;
  }
  const std::size_t first_page_end = starts->empty() ? heights->size() : starts->front();
  // Set before the page is copied for the later ones, so each page of the split carries it. The
  // early returns above leave it as it was.
  page.one_printed_page = true;
  if (starts->empty()) {
    pages.push_back(std::move(page));
    return pages;
  }
  std::vector<model::TableRow> rows = std::move(page.table.rows);
  page.table.rows.clear();
  Drawings drawings = take_drawings(page);
  // Copied after the rows and drawings are taken out, so it holds only the page's settings and
  // nothing is printed twice.
  model::SheetPage later = page;
  later.table.reserved_a = 0;
  const std::size_t title_start = h.headings + h.leading;
  // These copies must be made before `move_rows` empties the originals into the first page.
  std::vector<model::TableRow> repeated(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(h.headings));
  repeated.insert(repeated.end(), rows.begin() + static_cast<std::ptrdiff_t>(title_start),
                  rows.begin() + static_cast<std::ptrdiff_t>(title_start + h.titles));
  pages.reserve(starts->size() + 1);
  const auto move_rows = [&](model::Table& table, std::size_t from, std::size_t to) {
    table.rows.reserve(table.rows.size() + (to - from));
    for (std::size_t r = from; r < to; ++r) table.rows.push_back(std::move(rows[r]));
  };
  move_rows(page.table, 0, first_page_end);
  pages.push_back(std::move(page));
  for (std::size_t p = 0; p < starts->size(); ++p) {
    const std::size_t to = p + 1 < starts->size() ? (*starts)[p + 1] : rows.size();
    model::SheetPage next = later;
    next.table.rows = repeated;
    move_rows(next.table, (*starts)[p], to);
    pages.push_back(std::move(next));
  }
  double repeated_height = 0;
  for (const model::TableRow& row : repeated) repeated_height += *row.exact_height;
  repeated_rows = repeated.size();
  // Needs the full list of pages, one more than `starts`, because drawings are dealt out by page
  // index.
  place_drawings(std::move(drawings), row_tops(*heights), *starts, repeated_height, pages);
  return pages;
}

}  // namespace

}  // namespace kestrevane::parser::xlsx

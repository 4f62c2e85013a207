/*
 * Takes rows and columns of zero size out of a table. The entry point marks them in one flag
 * vector per axis, then drops the columns and after them the rows. Each drop first shrinks or
 * moves the merges the marks cut, while indices still match the marks, and erases the marked
 * entries last. A row's cells are addressed by column index, with colspan 0 in the places a merge
 * covers.
 */
#include "kestrevane/parser/xlsx/xlsx_hidden_tracks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kestrevane/model/sheet_grid.h"

namespace kestrevane::parser::xlsx {
namespace {

bool row_hidden(const model::TableRow& row) { return row.exact_height && *row.exact_height == 0.0; }

// Closes the gaps in one pass, keeping the order; items past the end of the marks stay.
template <typename T>
void erase_marked(std::vector<T>& items, const std::vector<bool>& marked) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i < marked.size() && marked[i]) continue;
    if (kept != i) items[kept] = std::move(items[i]);
    ++kept;
  }
  items.resize(kept);
}

// Places past the end of the marks count as not marked.
std::uint32_t marked_in(const std::vector<bool>& marked, std::size_t from, std::size_t count) {
  std::uint32_t n = 0;
  for (std::size_t i = from; i < from + count && i < marked.size(); ++i) n += marked[i] ? 1 : 0;
  return n;
}

// The first index of [from, from + count) that is not marked, or `from + count`.
std::size_t first_kept(const std::vector<bool>& marked, std::size_t from, std::size_t count) {
  std::size_t i = from;
  while (i < from + count && i < marked.size() && marked[i]) ++i;
  return i;
}

void drop_columns(model::Table& table, const std::vector<bool>& hidden) {
  for (model::TableRow& row : table.rows) {
    // Right to left, so that a moved corner is not met again.
    for (std::size_t c = row.cells.size(); c-- > 0;) {
      model::TableCell& cell = row.cells[c];
      if (cell.colspan == 0) continue;
      const std::uint32_t gone = marked_in(hidden, c, cell.colspan);
      // A merge wholly hidden needs no change, as its cells go with their columns.
      if (gone == 0 || gone == cell.colspan) continue;
      const std::uint32_t span = cell.colspan - gone;
      // A merge of colspan 3 at column 2, with column 2 hidden, moves to column 3 with colspan 2;
      // column 2 keeps an empty cell that is erased below.
      const std::size_t to = first_kept(hidden, c, cell.colspan);
      if (to == c || to >= row.cells.size()) {
        cell.colspan = span;
        continue;
      }
      row.cells[to] = std::move(cell);
      row.cells[to].colspan = span;
      row.cells[c] = model::TableCell{};
      row.cells[c].colspan = 0;
    }
    erase_marked(row.cells, hidden);
  }
  erase_marked(table.column_widths, hidden);
}

void drop_rows(model::Table& table, const std::vector<bool>& hidden) {
  std::vector<model::TableRow>& rows = table.rows;
  // Bottom to top, so that a cell moved to a lower row is not met again.
  for (std::size_t r = rows.size(); r-- > 0;) {
    for (std::size_t c = 0; c < rows[r].cells.size(); ++c) {
      model::TableCell& cell = rows[r].cells[c];
      if (cell.colspan == 0 || cell.rowspan <= 1) continue;
      const std::uint32_t gone = marked_in(hidden, r, cell.rowspan);
      if (gone == 0 || gone == cell.rowspan) continue;
      const std::uint32_t span = cell.rowspan - gone;
      const std::size_t to = first_kept(hidden, r, cell.rowspan);
      if (to != r && to < rows.size() && c < rows[to].cells.size()) {
        rows[to].cells[c] = std::move(cell);
        rows[to].cells[c].rowspan = span;
      } else {
        cell.rowspan = span;
      }
    }
  }
  // Title rows are counted after the headings row, behind `reserved_a` rows.
  const std::size_t h = model::sheet_grid::prints_headings(table) && !rows.empty() ? 1 : 0;
  // Both counts index the full table, so they come before `reserved_a` shrinks and the rows go.
  // With headings, `reserved_a` 2, `header_rows` 3 and rows 2 and 4 hidden, the results are 1 and
  // 2.
  const std::uint32_t before = marked_in(hidden, h, table.reserved_a);
  const std::uint32_t titles = marked_in(hidden, h + table.reserved_a, table.header_rows);
  table.reserved_a -= std::min<std::uint64_t>(before, table.reserved_a);
  table.header_rows -= std::min<std::uint64_t>(titles, table.header_rows);
  erase_marked(rows, hidden);
}

}  // namespace

void drop_hidden_tracks(model::Table& table) {
  std::vector<bool> columns(table.column_widths.size(), false);
  bool any_column = false;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    columns[c] = table.column_widths[c] == 0.0;
    any_column = any_column || columns[c];
  }
  std::vector<bool> rows(table.rows.size(), false);
  bool any_row = false;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    rows[r] = row_hidden(table.rows[r]);
    any_row = any_row || rows[r];
  }
  // A page left with no row or column prints as it did.
  if (any_column && std::find(columns.begin(), columns.end(), false) != columns.end()) drop_columns(table, columns);
  // Dropping columns leaves the number of rows alone, so these marks still match.
  if (any_row && std::find(rows.begin(), rows.end(), false) != rows.end()) drop_rows(table, rows);
}

}  // namespace kestrevane::parser::xlsx

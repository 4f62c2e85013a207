// Dropping hidden rows and columns from a printed page's table keeps every merge whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrevane/model/sheet_grid.h"
#include "kestrevane/parser/xlsx/xlsx_hidden_tracks.h"

namespace kestrevane::parser::xlsx {
namespace {

model::TableCell labelled_cell(const std::string& text, std::uint32_t colspan = 1, std::uint32_t rowspan = 1) {
  model::TableCell cell;
  cell.held.text = text;
  cell.colspan = colspan;
  cell.rowspan = rowspan;
  return cell;
}

model::TableCell covered_cell() {
  model::TableCell cell;
  cell.colspan = 0;
  return cell;
}

// A 3 x 3 grid: row 0 a merge over all three columns, rows 1-2 a merge over column 0
// and single cells; `widths` and `heights` 0 mark what is hidden.
model::Table merge_grid(std::vector<double> widths, std::vector<double> heights) {
  model::Table table;
  table.column_widths = std::move(widths);
  table.rows.resize(3);
  for (std::size_t r = 0; r < 3; ++r) table.rows[r].exact_height = heights[r];
  table.rows[0].cells = {labelled_cell("top", 3), covered_cell(), covered_cell()};
  table.rows[1].cells = {labelled_cell("left", 1, 2), labelled_cell("b1"), labelled_cell("c1")};
  table.rows[2].cells = {covered_cell(), labelled_cell("b2"), labelled_cell("c2")};
  return table;
}

// Each row as "text/colspan/rowspan" of its cells, covered cells as "-".
std::vector<std::string> grid_picture(const model::Table& table) {
  std::vector<std::string> out;
  for (const model::TableRow& row : table.rows) {
    std::string line;
    for (const model::TableCell& cell : row.cells) {
      if (!line.empty()) line += " ";
      line += cell.colspan == 0 ? std::string("-")
                                : cell.held.text + "/" + std::to_string(cell.colspan) + "/" + std::to_string(cell.rowspan);
    }
    out.push_back(line);
  }
  return out;
}

TEST(XlsxHiddenTracksTable, MergesShrinkAndMoveOffHiddenCorners) {
  struct Case {
    const char* name;
    std::vector<double> widths;
    std::vector<double> heights;
    std::vector<std::string> picture;
    std::vector<double> widths_after;
  };
  const Case cases[] = {
      {"nothing hidden", {10, 20, 30}, {15, 15, 15}, {"top/3/1 - -", "left/1/2 b1/1/1 c1/1/1", "- b2/1/1 c2/1/1"}, {10, 20, 30}},
      {"a middle column", {10, 0, 30}, {15, 15, 15}, {"top/2/1 -", "left/1/2 c1/1/1", "- c2/1/1"}, {10, 30}},
      {"the merges' first column", {0, 20, 30}, {15, 15, 15}, {"top/2/1 -", "b1/1/1 c1/1/1", "b2/1/1 c2/1/1"}, {20, 30}},
      {"the merge's first row", {10, 20, 30}, {15, 0, 15}, {"top/3/1 - -", "left/1/1 b2/1/1 c2/1/1"}, {10, 20, 30}},
      {"a row and a column", {0, 20, 30}, {0, 15, 15}, {"b1/1/1 c1/1/1", "b2/1/1 c2/1/1"}, {20, 30}},
      {"every column: the page stays as it was", {0, 0, 0}, {15, 15, 15},
       {"top/3/1 - -", "left/1/2 b1/1/1 c1/1/1", "- b2/1/1 c2/1/1"}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    model::Table table = merge_grid(c.widths, c.heights);
    drop_hidden_tracks(table);
    EXPECT_EQ(grid_picture(table), c.picture) << c.name;
    EXPECT_EQ(table.column_widths, c.widths_after) << c.name;
  }
}

// Title rows are counted in table rows: a hidden one no longer counts.
TEST(XlsxHiddenTracksTable, HiddenTitleRowsLeaveTheTitleCount) {
  model::Table table;
  table.column_widths = {10};
  table.flags[model::sheet_grid::kHeadings] = 1;
  for (const double height : {15.0, 15.0, 0.0, 15.0, 0.0, 15.0, 15.0}) {
    model::TableRow row;
    row.exact_height = height;
    row.cells = {labelled_cell("x")};
    table.rows.push_back(row);
  }
  table.reserved_a = 2;   // rows 1-2 before the titles, the headings row first
  table.header_rows = 3;  // rows 3-5
  drop_hidden_tracks(table);
  EXPECT_EQ(table.rows.size(), 5u);
  EXPECT_EQ(table.reserved_a, 1u);
  EXPECT_EQ(table.header_rows, 2u);
}

}  // namespace
}  // namespace kestrevane::parser::xlsx

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrevane/model/sheet_grid.h"
#include "kestrevane/parser/xlsx/xlsx_row_pages.h"
#include "tests/kestrevane/parser/xlsx/sheet_cells.h"

namespace kestrevane::parser {
namespace xlsx_row_pages_test {
namespace {

using testing::text_cell;

std::string first_text(const model::TableRow& row) {
  return std::get<model::Paragraph>(row.cells.front().blocks.front().kind).runs.front().text;
}

// 100 pt of room down the page; row r shows "r" (0-based).
model::SheetPage sheet(const std::vector<double>& heights) {
  model::SheetPage page;
  page.width = 300;
  page.height = 140;
  page.margins = {20, 20, 10, 10};
  page.table.column_widths = {50};
  for (std::size_t r = 0; r < heights.size(); ++r) {
    model::TableRow row;
    row.exact_height = heights[r];
    row.cells.push_back(text_cell(std::to_string(r)));
    page.table.rows.push_back(std::move(row));
  }
  return page;
}

// The first cell's text of every row, page by page.
std::vector<std::vector<std::string>> rows_by_page(const std::vector<model::SheetPage>& pages) {
  std::vector<std::vector<std::string>> out;
  for (const model::SheetPage& page : pages) {
    out.emplace_back();
    for (const model::TableRow& row : page.table.rows) out.back().push_back(first_text(row));
  }
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(SplitPrintedRows, RowsBreakWhereTheEngineBreaksTheTable) {
  struct Case {
    const char* name;
    model::SheetPage page;
    Rows expected;
  };
  std::vector<Case> cases;
  cases.push_back({"fits one page", sheet({30, 30, 30}), {{"0", "1", "2"}}});
  // 25 × 4 = 100 exactly: a row that just fits stays.
  cases.push_back({"exact fit", sheet({25, 25, 25, 25, 25}), {{"0", "1", "2", "3"}, {"4"}}});
  {
    // Row 0 is a print title: repeated on every page and counted in each page's room.
    model::SheetPage page = sheet({20, 40, 40, 40, 40});
    model::sheet_grid::title_rows(page.table) = 1;
    cases.push_back({"title rows repeat", std::move(page), {{"0", "1", "2"}, {"0", "3", "4"}}});
  }
  {
    // Row 0 stands above the title row 1: it prints on the first page only.
    model::SheetPage page = sheet({10, 20, 35, 35, 35, 35});
    page.table.reserved_a = 1;
    model::sheet_grid::title_rows(page.table) = 1;
    cases.push_back({"rows above the titles", std::move(page), {{"0", "1", "2", "3"}, {"1", "4", "5"}}});
  }
  {
    // Rows 2-3 are one merged cell: the page breaks before it, not inside it.
    model::SheetPage page = sheet({30, 30, 30, 30, 30});
    page.table.rows[2].cells[0].rowspan = 2;
    cases.push_back({"row span kept whole", std::move(page), {{"0", "1"}, {"2", "3", "4"}}});
  }
  for (Case& c : cases) {
    const std::vector<model::SheetPage> pages = xlsx::split_printed_rows(std::move(c.page));
    EXPECT_EQ(rows_by_page(pages), c.expected) << c.name;
    for (const model::SheetPage& page : pages) EXPECT_TRUE(page.one_printed_page) << c.name;
  }
}

// Rows of 20 (the title), 40, 40, 40, 40: pages hold rows 0-2 and 0, 3, 4.
TEST(SplitPrintedRows, DrawingsPrintOnThePageOfTheirRow) {
  model::SheetPage page = sheet({20, 40, 40, 40, 40});
  model::sheet_grid::title_rows(page.table) = 1;
  page.header = model::HeaderFooter{};
  page.pictures.push_back(model::SheetPicture{.y = 30});
  page.pictures.push_back(model::SheetPicture{.y = 110});  // 10 pt into row 3
  page.shapes.push_back(model::SheetShape{.y = 160});      // 20 pt into row 4
  page.charts.push_back(model::SheetChart{.y = 99.5});
  const std::vector<model::SheetPage> pages = xlsx::split_printed_rows(std::move(page));
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].pictures.size(), 1u);
  EXPECT_EQ(pages[0].pictures[0].y, 30);
  ASSERT_EQ(pages[0].charts.size(), 1u);
  EXPECT_EQ(pages[0].charts[0].y, 99.5);
  // Below the repeated title row, as far into the row as on the sheet.
  ASSERT_EQ(pages[1].pictures.size(), 1u);
  EXPECT_DOUBLE_EQ(pages[1].pictures[0].y, 30);
  ASSERT_EQ(pages[1].shapes.size(), 1u);
  EXPECT_DOUBLE_EQ(pages[1].shapes[0].y, 80);
  EXPECT_TRUE(pages[0].shapes.empty());
  EXPECT_TRUE(pages[1].header.has_value());
  EXPECT_EQ(pages[1].table.column_widths, std::vector<double>{50});
}

TEST(SplitPrintedRows, PagesWhoseBreaksAreKnownOnlyAfterLayoutStayWhole) {
  struct Case {
    const char* name;
    model::SheetPage page;
  };
  std::vector<Case> cases;
  {
    model::SheetPage page = sheet({40, 40, 40});
    page.table.rows[1].exact_height.reset();
    cases.push_back({"row grows with its text", std::move(page)});
  }
  cases.push_back({"row taller than the page", sheet({40, 140, 40})});
  {
    model::SheetPage page = sheet({40, 40, 40});
    page.charts.push_back(model::SheetChart{.placement = model::SheetChartPlacement::Unplaced});
    cases.push_back({"chart printed after the table", std::move(page)});
  }
  {
    model::SheetPage page = sheet({40, 40, 40});
    page.table.extra_flag = model::sheet_grid::kCentredDown;
    cases.push_back({"centred down the page", std::move(page)});
  }
  for (Case& c : cases) {
    const std::vector<model::SheetPage> pages = xlsx::split_printed_rows(std::move(c.page));
    ASSERT_EQ(pages.size(), 1u) << c.name;
    EXPECT_EQ(pages[0].table.rows.size(), 3u) << c.name;
    EXPECT_FALSE(pages[0].one_printed_page) << c.name;
  }
}

}  // namespace
}  // namespace xlsx_row_pages_test
}  // namespace kestrevane::parser

/*
 * Checks how one sheet page is split into printed pages, and how a page gains row and column
 * headings. The tests build a grid whose cell texts name their own position, change some widths,
 * cells, flags or drawings, and hand it to paginate_sheet with title columns, scale settings and a
 * switch for scaling headers and footers. The pages that come back are read for column widths,
 * cell texts and drawing positions, so a text such as D1 shows where its column went. Headings
 * take another route: build_print_heading_cells changes the page it is given in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrevane/model/sheet_grid.h"
#include "kestrevane/parser/xlsx/xlsx_pagination.h"
#include "tests/kestrevane/parser/xlsx/sheet_cells.h"

namespace kestrevane::parser {
namespace xlsx_pagination_test {
namespace {

using testing::text_cell;

// Joins the runs of a cell's blocks with nothing between them, so a cell without blocks gives an
// empty string. Every block must hold a paragraph: std::get throws on another kind, which fails
// the test.
std::string cell_text(const model::TableCell& cell) {
  std::string out;
  for (const model::Block& b : cell.blocks) {
    for (const model::Run& r : std::get<model::Paragraph>(b.kind).runs) out += r.text;
  }
  return out;
}

// Letter paper with 50 pt side margins: 512 pt across. Every cell shows its column letter.
model::SheetPage sheet(const std::vector<double>& widths, std::size_t rows = 2) {
  model::SheetPage page;
  page.width = 612;
  page.height = 792;
  page.margins = {54, 54, 50, 50};
  page.table.column_widths = widths;
  for (std::size_t r = 0; r < rows; ++r) {
    model::TableRow row;
    row.exact_height = 15;
    // column_letters counts from 1, hence c + 1. The text is fixed here, before any split, so C2
    // still says where the cell came from once it stands first on a later page.
    for (std::size_t c = 0; c < widths.size(); ++c) row.cells.push_back(text_cell(xlsx::column_letters(c + 1) + std::to_string(r + 1)));
    page.table.rows.push_back(std::move(row));
  }
  return page;
}

// Reads the top row of a page. A page without rows, such as one that holds only drawings, makes
// at(0) throw.
std::vector<std::string> first_row_texts(const model::SheetPage& page) {
  std::vector<std::string> out;
  for (const model::TableCell& cell : page.table.rows.at(0).cells) out.push_back(cell_text(cell));
  return out;
}

// The two columns need 768 pt and 512 / 768 is 0.666..., which is cut to 0.66 and not rounded to
// 0.67: at 0.67 they would take 514.56 pt and miss the page, at 0.66 they take 506.88.
TEST(XlsxPagination, FitToOnePageAcrossScalesDownToTheHundredth) {
  xlsx::PageScaleSettings fit;
  fit.fit_to_page = true;
  fit.fit_width_set = true;
  fit.fit_width = 1;
  const auto pages = xlsx::paginate_sheet(sheet({384, 384}), {}, fit, true);
  ASSERT_EQ(pages.size(), 1u);
  // Compared exactly, so the scale has to be the very double that the literal 0.66 gives.
  EXPECT_EQ(model::sheet_grid::print_scale(pages[0].table), 0.66);
  EXPECT_DOUBLE_EQ(pages[0].table.column_widths[0], 384 * 0.66);
  // A sheet that already fits is never enlarged.
  const auto narrow = xlsx::paginate_sheet(sheet({100, 100}), {}, fit, true);
  // A sheet at full size carries no print scale at all, rather than a scale of 1.
  EXPECT_EQ(model::sheet_grid::print_scale(narrow[0].table), std::nullopt);
  // Needing less than a tenth stops at a tenth.
  const auto huge = xlsx::paginate_sheet(sheet({10'000, 10'000}), {}, fit, true);
  // 512 / 20000 would be 0.0256. At a tenth the columns still take 1000 pt each, so the one-page
  // wish gives way to the lower limit; hence no check of the page count here.
  EXPECT_EQ(model::sheet_grid::print_scale(huge[0].table), 0.1);
}

// Gives each kind of measure a value that is easy to halve, then looks for the half on the result.
// Paper size and margins have to come back as they went in, since a smaller sheet is still printed
// on the same paper.
TEST(XlsxPagination, PrintScaleShrinksEverythingButThePaper) {
  xlsx::PageScaleSettings half;
  half.scale_override = true;
  half.scale = 50;
  model::SheetPage page = sheet({100, 100});
  // Four different insets, so that a side that is skipped, scaled twice or swapped with another
  // shows up.
  page.table.rows[0].cells[0].margins = model::Insets{2, 4, 6, 8};
  // A1 alone gets a font size of its own; B1 is left without one to cover the case of an unset
  // size.
  std::get<model::Paragraph>(page.table.rows[0].cells[0].blocks[0].kind).runs[0].style.size = 12;
  page.pictures.push_back(model::SheetPicture{.x = 40, .y = 60});
  page.footer = model::HeaderFooter{};
  page.footer->paragraphs.push_back(model::ParagraphFragment{});
  page.footer->paragraphs[0].items.push_back(model::Run{.text = "f", .style = {}});
  const auto pages = xlsx::paginate_sheet(page, {}, half, true);
  ASSERT_EQ(pages.size(), 1u);
  const model::SheetPage& p = pages[0];
  EXPECT_EQ(p.table.column_widths, (std::vector<double>{50, 50}));
  EXPECT_EQ(p.table.rows[0].exact_height, 7.5);
  EXPECT_EQ(p.table.rows[0].cells[0].margins, (model::Insets{1, 2, 3, 4}));
  EXPECT_EQ(std::get<model::Paragraph>(p.table.rows[0].cells[0].blocks[0].kind).runs[0].style.size, 6.0);
  // An unset size in a cell stays unset: scaling must not make one up.
  EXPECT_EQ(std::get<model::Paragraph>(p.table.rows[0].cells[1].blocks[0].kind).runs[0].style.size, std::nullopt);
  EXPECT_EQ(p.pictures[0].x, 20);
  EXPECT_EQ(p.pictures[0].y, 30);
  EXPECT_EQ(p.footer->scale, 0.5);
  // The footer run had no size either, but here one is written: 5.5 is half of 11 pt, the size an
  // unsized footer run is taken to have. Cells and footers thus differ in how they treat an unset
  // size.
  EXPECT_EQ(std::get<model::Run>(p.footer->paragraphs[0].items[0]).style.size, 5.5);
  EXPECT_EQ(p.width, 612);
  EXPECT_EQ(p.margins, page.margins);
  // Headers and footers that do not scale with the sheet keep their size.
  EXPECT_EQ(xlsx::paginate_sheet(page, {}, half, false)[0].footer->scale, std::nullopt);
}

// Columns are taken from the left until the next one would pass 512 pt, and a page takes at least
// one column even if that one is too wide. Six columns of 100 pt give 5 and 1, as 500 pt fit and
// 600 do not.
TEST(XlsxPagination, ColumnGroupsFillEachPage) {
  struct Case {
    std::vector<double> widths;
    std::vector<std::size_t> columns_per_page;
  };
  const std::vector<Case> cases = {
      {{100, 100, 100, 100, 100, 100}, {5, 1}},
      {{256, 256, 256}, {2, 1}},        // a column that fills the rest exactly stays
      {{100, 700, 100}, {1, 1, 1}},     // wider than the page: a page of its own
      {std::vector<double>(13, 400), std::vector<std::size_t>(13, 1)},  // however many pages it takes
      // Nine columns that fill the page exactly add up to a hair more: still one page.
      {std::vector<double>(9, 512.0 / 9), {9}},
      {std::vector<double>(10, 512.0 / 9), {9, 1}},
  };
  // Both column pages and their order are compared, so a lost or repeated column changes the list.
  // The message shows the number of columns, which tells most of the cases apart.
  for (const Case& c : cases) {
    const auto pages = xlsx::paginate_sheet(sheet(c.widths), {}, {}, true);
    std::vector<std::size_t> got;
    for (const auto& p : pages) got.push_back(p.table.column_widths.size());
    EXPECT_EQ(got, c.columns_per_page) << c.widths.size();
  }
}

// Columns A and B are the titles. The first page holds them as ordinary columns, 100 + 100 + 300 =
// 500 pt. Each later page has to set aside their 200 pt before it takes new columns, which leaves
// 312 pt: room for one column of 300.
TEST(XlsxPagination, TitleColumnsStandOnTheLaterPagesOnly) {
  const auto pages = xlsx::paginate_sheet(sheet({100, 100, 300, 300, 300}), {true, 0, 2}, {}, true);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(first_row_texts(pages[0]), (std::vector<std::string>{"A1", "B1", "C1"}));
  EXPECT_EQ(first_row_texts(pages[1]), (std::vector<std::string>{"A1", "B1", "D1"}));
  EXPECT_EQ(first_row_texts(pages[2]), (std::vector<std::string>{"A1", "B1", "E1"}));
  // The repeated columns bring their widths with them, ahead of the page's own column.
  EXPECT_EQ(pages[2].table.column_widths, (std::vector<double>{100, 100, 300}));
}

// Three columns of 300 pt give a page each, since two would need 600. The spill of A1 is 700 pt
// wide, so it covers A and B and the first 100 pt of C, and each page has to show its own slice of
// the same text.
TEST(XlsxPagination, OverflowingTextContinuesOnTheNextPages) {
  model::SheetPage page = sheet({300, 300, 300});
  auto& first = page.table.rows[0].cells;
  first[0].spill_width = 700;
  first[0].cell_extent = {0, 650};
  // B1 and C1 are emptied because text runs on over blank neighbours; their cells on the later
  // pages are then free to carry the text of A1.
  first[1] = model::TableCell{};
  first[2] = model::TableCell{};
  // Row 2: A2 merged over A and B; its second half is blank on page two.
  auto& second = page.table.rows[1].cells;
  // A merged cell stands once in its row, so B2 is removed before A2 gets its colspan. The row
  // then has two cells for three columns, and C2 sits at index 1.
  second.erase(second.begin() + 1);
  second[0].colspan = 2;
  const auto pages = xlsx::paginate_sheet(page, {}, {}, true);
  ASSERT_EQ(pages.size(), 3u);
  const model::TableCell& b1 = pages[1].table.rows[0].cells[0];
  EXPECT_EQ(cell_text(b1), "A1");
  // spill_left is how much of the text lies on earlier pages: 300 pt for column B, 600 for C.
  // spill_width is what this page shows, at most the column's 300 pt and at most what is left, 700
  // - 600 = 100 on the last page.
  EXPECT_EQ(b1.spill_left, 300.0);
  EXPECT_EQ(b1.spill_width, 300.0);
  const model::TableCell& c1 = pages[2].table.rows[0].cells[0];
  EXPECT_EQ(cell_text(c1), "A1");
  EXPECT_EQ(c1.spill_left, 600.0);
  EXPECT_EQ(c1.spill_width, 100.0);
  EXPECT_EQ(cell_text(pages[0].table.rows[1].cells[0]), "A2");
  // The merge is cut to the columns each page holds, one here, so that no cell spans past its
  // page's grid.
  EXPECT_EQ(pages[0].table.rows[1].cells[0].colspan, 1u);
  EXPECT_EQ(cell_text(pages[1].table.rows[1].cells[0]), "");
  EXPECT_EQ(pages[1].table.rows[1].cells[0].colspan, 1u);
}

// A row under a row span has fewer cells than columns, so the index of a cell is not its column.
// Here row 2 holds just B2 and C2; counting by index would put B2 under column A and C2 on the
// page of column B.
TEST(XlsxPagination, RowSpansFromAboveKeepLaterCellsInTheirColumns) {
  model::SheetPage page = sheet({300, 300, 300});
  page.table.rows[0].cells[0].rowspan = 2;
  page.table.rows[1].cells.erase(page.table.rows[1].cells.begin());  // A2 lies under A1
  const auto pages = xlsx::paginate_sheet(page, {}, {}, true);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(first_row_texts(pages[1]), (std::vector<std::string>{"B1"}));
  EXPECT_EQ(cell_text(pages[1].table.rows[1].cells.at(0)), "B2");
  EXPECT_EQ(cell_text(pages[2].table.rows[1].cells.at(0)), "C2");
}

// Columns of 300 pt give a page each, and with column B blank the second has nothing to show.
// Printed grid lines make even blank cells visible, so the flag alone brings the page back.
TEST(XlsxPagination, AnEmptyLastPageIsDroppedUnlessTheGridPrints) {
  model::SheetPage page = sheet({300, 300}, 3);
  for (auto& row : page.table.rows) row.cells[1] = model::TableCell{};
  EXPECT_EQ(xlsx::paginate_sheet(page, {}, {}, true).size(), 1u);
  page.table.flags[model::sheet_grid::kGridLines] = 1;
  EXPECT_EQ(xlsx::paginate_sheet(page, {}, {}, true).size(), 2u);
  // A last page with content keeps its rows up to the last one that shows anything.
  page = sheet({300, 300}, 3);
  page.table.rows[2].cells[1] = model::TableCell{};
  const auto pages = xlsx::paginate_sheet(page, {}, {}, true);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].table.rows.size(), 2u);
}

// Row numbers and column letters become real cells: a new first row and a new first column. The
// grid's own cells move one down and one right, and the drawings move by the size of the new
// strips.
TEST(XlsxPagination, HeadingsNumberTheUsedRange) {
  model::SheetPage page = sheet({50, 60});
  page.pictures.push_back(model::SheetPicture{.x = 1, .y = 2});
  page.charts.push_back(model::SheetChart{.x = 3, .y = 4});
  const std::vector<std::uint32_t> rows = {4, 5};
  SheetDefaultFont font;
  font.name = "Arial";
  font.size = 10;
  // The rows list gives the number to print for each grid row, and 3 is the sheet column of the
  // first grid column, which is why the letters start at C.
  xlsx::build_print_heading_cells(page, rows, 3, &font);
  EXPECT_TRUE(model::sheet_grid::prints_headings(page.table));
  EXPECT_EQ(page.table.column_widths, (std::vector<double>{23, 50, 60}));
  ASSERT_EQ(page.table.rows.size(), 3u);
  EXPECT_EQ(page.table.rows[0].exact_height, 13.0);
  // The corner where the two strips meet stays blank.
  EXPECT_EQ(first_row_texts(page), (std::vector<std::string>{"", "C", "D"}));
  EXPECT_EQ(cell_text(page.table.rows[1].cells[0]), "4");
  EXPECT_EQ(cell_text(page.table.rows[2].cells[0]), "5");
  // The cell texts are those of the fixture, so A2 is still the second row's first cell though it
  // is now headed 5 and C.
  EXPECT_EQ(cell_text(page.table.rows[2].cells[1]), "A2");
  const auto& number_run = std::get<model::Paragraph>(page.table.rows[1].cells[0].blocks[0].kind).runs[0];
  EXPECT_EQ(number_run.style.font_family, "Arial");
  EXPECT_EQ(number_run.style.size, 10.0);
  // Drawings shift by the 23 pt number column and the 13 pt letter row: 1 + 23 = 24 and 2 + 13 =
  // 15. Without this they would slide off the cells they belong to.
  EXPECT_EQ(page.pictures[0].x, 24);
  EXPECT_EQ(page.pictures[0].y, 15);
  EXPECT_EQ(page.charts[0].x, 26);
  EXPECT_EQ(page.charts[0].y, 17);
  // The letters count in base 26 without a zero, so Z is followed by AA. XFD is the last column an
  // Excel sheet can have.
  EXPECT_EQ(xlsx::column_letters(26), "Z");
  EXPECT_EQ(xlsx::column_letters(27), "AA");
  EXPECT_EQ(xlsx::column_letters(16384), "XFD");
}

// Drawings wholly right of the grid that reach past the printable width would be cut at the
// page's edge: they print after the grid, on pages of their own, from the grid's right edge.
TEST(XlsxPagination, DrawingsRightOfTheGridPrintOnPagesOfTheirOwn) {
  // Placed with a scale of 1, so that x and width count directly in points on the sheet.
  const auto chart_at = [](double x, double width) {
    model::SheetChart chart;
    chart.placement = model::SheetChartPlacement::Placed;
    chart.x = x;
    chart.y = 20;
    chart.width = width;
    chart.height = 100;
    chart.scale = 1;
    return chart;
  };
  const auto picture_at = [](double x, double width) {
    model::SheetPicture picture;
    picture.x = x;
    picture.image.width = width;
    picture.image.height = 50;
    return picture;
  };
  struct Case {
    const char* name;
    std::vector<double> widths;  // the grid's columns; 512 pt fit across
    std::vector<model::SheetChart> charts;
    std::vector<model::SheetPicture> pictures;
    std::size_t pages;
    std::size_t first_page_drawings;
  };
  // A drawing leaves the first page if it starts at or past the grid's right edge and ends past
  // 512 pt. 300 + 400 = 700 does, 250 + 200 = 450 does not, and the chart at 150 starts over the
  // 200 pt grid and stays. The chart at 200 needs two pages, its 900 pt being more than 512. In
  // the last case the two column pages come first.
  const Case cases[] = {
      {"a chart beyond the edge", {100, 100}, {chart_at(300, 400)}, {}, 2, 0},
      {"a chart that fits beside the grid", {100, 100}, {chart_at(250, 200)}, {}, 1, 1},
      {"a chart over the grid", {100, 100}, {chart_at(150, 400)}, {}, 1, 1},
      {"a picture beyond the edge", {100, 100}, {}, {picture_at(450, 100)}, 2, 0},
      {"a chart two pages wide", {100, 100}, {chart_at(200, 900)}, {}, 3, 0},
      {"column pages first", {300, 300}, {chart_at(650, 300)}, {}, 3, 0},
  };
  for (const Case& c : cases) {
    model::SheetPage page = sheet(c.widths);
    page.header = model::HeaderFooter{};
    page.charts = c.charts;
    page.pictures = c.pictures;
    const auto pages = xlsx::paginate_sheet(page, {}, {}, true);
    ASSERT_EQ(pages.size(), c.pages) << c.name;
    EXPECT_EQ(pages[0].charts.size() + pages[0].pictures.size(), c.first_page_drawings) << c.name;
    if (c.pages == 1) continue;
    // Looks at the last page that holds a drawing, stepping back one if the final page has none.
    // Such a page has no grid rows but keeps the sheet's header.
    const model::SheetPage& own = pages.back().charts.empty() && pages.back().pictures.empty() ? pages[pages.size() - 2]
                                                                                               : pages.back();
    EXPECT_TRUE(own.table.rows.empty()) << c.name;
    EXPECT_TRUE(own.header.has_value()) << c.name;
  }
  // The drawing keeps its place relative to the grid's right edge, inside the printable width.
  model::SheetPage page = sheet({100, 100});
  page.charts = {chart_at(300, 400)};
  const auto pages = xlsx::paginate_sheet(page, {}, {}, true);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[1].charts.size(), 1u);
  // The page starts at the grid's right edge, 200 pt, so the chart at 300 moves to 100.
  EXPECT_EQ(pages[1].charts[0].x, 100);
  EXPECT_EQ(pages[1].charts[0].placement, model::SheetChartPlacement::PlacedClipped);
  EXPECT_EQ(pages[1].charts[0].clip_width, 512);
}

// This picture starts over the grid, so it stays on the first page, cut at 512 pt. It ends at 50 +
// 900 = 950, and the remaining 438 pt go on one more page without grid rows.
TEST(XlsxPagination, APictureWiderThanAOnePageGridGoesOnPastTheMargin) {
  model::SheetPage page = sheet({100, 100});
  page.footer = model::HeaderFooter{};
  model::SheetPicture wide;
  wide.x = 50;
  wide.image.width = 900;
  wide.image.height = 40;
  page.pictures = {wide};
  const auto pages = xlsx::paginate_sheet(page, {}, {}, true);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].pictures.size(), 1u);
  EXPECT_TRUE(pages[0].pictures[0].clipped);
  EXPECT_EQ(pages[0].pictures[0].visible_width, 512);
  ASSERT_EQ(pages[1].pictures.size(), 1u);
  // The whole picture is placed again, shifted left by one page width, so that its first 462 pt
  // fall outside and the rest joins up with the first page.
  EXPECT_EQ(pages[1].pictures[0].x, 50 - 512);
  EXPECT_TRUE(pages[1].table.rows.empty());
  EXPECT_TRUE(pages[1].footer.has_value());
}

TEST(XlsxPagination, APictureAcrossAColumnSplitIsCutAtTheSplit) {
  // Pages of column A (0-300) and columns B-C (300-800) at 512 pt across; the last page's
  // region runs on to the margin.
  model::SheetPage page = sheet({300, 250, 250});
  model::SheetPicture wide;
  wide.x = 200;
  wide.image.width = 250;
  wide.image.height = 40;
  model::SheetPicture inside;
  inside.x = 10;
  inside.image.width = 50;
  inside.image.height = 40;
  model::SheetPicture later;
  later.x = 620;
  later.image.width = 50;
  later.image.height = 40;
  // One picture crosses the split at 300 pt (200 to 450), one lies wholly on page one (10 to 60)
  // and one wholly on page two (620 to 670). The latter two must come through unclipped and must
  // not be repeated.
  page.pictures = {wide, inside, later};
  const auto pages = xlsx::paginate_sheet(page, {}, {}, true);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].pictures.size(), 2u);
  EXPECT_TRUE(pages[0].pictures[0].clipped);
  EXPECT_EQ(pages[0].pictures[0].x, 200);
  // visible_width is the right bound counted from the region's left edge, not the width left of
  // the picture: 300 here, although just 100 pt of it show.
  EXPECT_EQ(pages[0].pictures[0].visible_width, 300);
  EXPECT_FALSE(pages[0].pictures[1].clipped);
  ASSERT_EQ(pages[1].pictures.size(), 2u);
  // The rest of the wide picture begins left of the second page's region.
  EXPECT_TRUE(pages[1].pictures[0].clipped);
  // Positions on page two count from the split: 200 - 300 = -100, and for the later picture 620 -
  // 300 = 320.
  EXPECT_EQ(pages[1].pictures[0].x, -100);
  EXPECT_EQ(pages[1].pictures[0].visible_width, 512);
  EXPECT_FALSE(pages[1].pictures[1].clipped);
  EXPECT_EQ(pages[1].pictures[1].x, 320);
}

}  // namespace
}  // namespace xlsx_pagination_test
}  // namespace kestrevane::parser

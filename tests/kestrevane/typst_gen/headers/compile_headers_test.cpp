// Headers and footers through the engine: what each page shows.
#include <gtest/gtest.h>

#include "tests/kestrevane/render/test_support.h"
#include "tests/kestrevane/typst_gen/fixtures.h"
#include "tests/kestrevane/typst_gen/headers/header_fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::a4_section;
using testing::flow_document;
using testing::generate;
using testing::header_of;
using testing::paragraph_block;
using testing::text_fragment;

// A plain substring search, which would also hit inside a longer word. Marker texts must therefore
// not contain one another or turn up in the body, or the checks for absence lose their meaning.
bool shows(const std::string& page, std::string_view text) { return page.find(text) != std::string::npos; }

TEST(CompileHeaders, TheFirstPageHeaderShowsOnlyOnTheFirstPage) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  // The break splits the section into two pages, the fewest that can show a first-page header
  // giving way to the running one.
  model::FlowPage section =
      a4_section({paragraph_block("Opening"), model::Block{model::block::PageBreak{}}, paragraph_block("Closing")});
  section.header = header_of({text_fragment("Running head")});
  section.header->distance = 36;
  section.first_header = header_of({text_fragment("Title page")});
  section.first_header->distance = 36;
  // The footer holds nothing but the page number. No other text on the second page has a digit, so
  // finding a 2 there proves that the number was filled in for that page.
  model::ParagraphFragment number;
  number.items.emplace_back(model::inline_item::PageNumber{});
  section.footer = header_of({number});
  section.footer->distance = 36;
  section.first_footer = header_of({text_fragment("First foot")});
  // Two of the four sides get a line. No expectation looks at them; they only have to compile
  // together with the headers.
  section.page_borders.sides = {model::LineStyle{.width = 1}, model::LineStyle{.width = 1}, std::nullopt, std::nullopt};
  section.page_borders.display = model::TriState::Off;
  const auto pages = testing::compile_page_texts(generate(flow_document({section})));
  ASSERT_TRUE(pages.ok()) << pages.error();
  // The count is asserted before the pages are indexed, and it also shows that the headers pushed
  // no text onto an extra page.
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_TRUE(shows((*pages)[0], "Title page"));
  EXPECT_FALSE(shows((*pages)[0], "Running head"));
  EXPECT_TRUE(shows((*pages)[0], "First foot"));
  EXPECT_TRUE(shows((*pages)[1], "Running head"));
  EXPECT_TRUE(shows((*pages)[1], "2"));
  EXPECT_FALSE(shows((*pages)[1], "Title page"));
}

TEST(CompileHeaders, EvenPagesTakeTheEvenHeaderByTheNumberThePageShows) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const auto page_break = [] { return model::Block{model::block::PageBreak{}}; };
  model::FlowPage opening = a4_section({paragraph_block("P1"), page_break(), paragraph_block("P2"), page_break(),
                                        paragraph_block("P3")});
  opening.header = header_of({text_fragment("Odd head")});
  opening.header->distance = 36;
  // There is a first-page header but no first-page footer. Page one is still expected to show the
  // odd footer, so the two are chosen independently.
  opening.first_header = header_of({text_fragment("Title head")});
  opening.even_header = header_of({text_fragment("Even head")});
  opening.even_header->distance = 36;
  opening.footer = header_of({text_fragment("Odd foot")});
  opening.even_footer = model::HeaderFooter{};  // blank on even pages
  // The next section restarts at 1: its first page is odd although it is the fourth.
  model::FlowPage restarted = a4_section({paragraph_block("Q1"), page_break(), paragraph_block("Q2")});
  // The first-page header is not copied, so the page with Q1 has to take the ordinary odd header.
  restarted.header = opening.header;
  restarted.even_header = opening.even_header;
  restarted.footer = opening.footer;
  restarted.even_footer = opening.even_footer;
  restarted.page_numbering = model::PageNumbering{.restart = 1, .start = 1};
  const auto pages = testing::compile_page_texts(generate(flow_document({opening, restarted})));
  ASSERT_TRUE(pages.ok()) << pages.error();
  ASSERT_EQ(pages->size(), 5u);
  // The five pages show the numbers 1, 2, 3, 1, 2. Parity follows the number shown: the fourth
  // page shows 1 and takes the odd header, though its position is even, and the fifth shows 2 and
  // takes the even one. On even pages the odd footer must be gone, because the even footer is set
  // but empty.
  const struct {
    std::string_view head;
    bool odd_foot;
  } expected[] = {{"Title head", true}, {"Even head", false}, {"Odd head", true}, {"Odd head", true},
                  {"Even head", false}};
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string& page = (*pages)[i];
    SCOPED_TRACE(i);
    EXPECT_TRUE(shows(page, expected[i].head)) << page;
    // Each page must show its own header and neither of the other two, so a page that printed two
    // headers at once would fail.
    for (const std::string_view other : {"Title head", "Even head", "Odd head"}) {
      if (other != expected[i].head) {
        EXPECT_FALSE(shows(page, other)) << page;
      }
    }
    EXPECT_EQ(shows(page, "Odd foot"), expected[i].odd_foot) << page;
  }
}

TEST(CompileHeaders, ASectionWithoutAHeaderShowsNoneOfTheEarlierOne) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  model::FlowPage first = a4_section({paragraph_block("One")});
  first.header = header_of({text_fragment("Hdr")});
  first.footer = header_of({text_fragment("Ftr")});
  // Each section starts its own page. The second sets neither header nor footer, so a page rule of
  // the first that outlived its section would show up on page two.
  const auto pages = testing::compile_page_texts(generate(flow_document({first, a4_section({paragraph_block("Two")})})));
  ASSERT_TRUE(pages.ok()) << pages.error();
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_TRUE(shows((*pages)[0], "Hdr"));
  EXPECT_TRUE(shows((*pages)[0], "Ftr"));
  EXPECT_FALSE(shows((*pages)[1], "Hdr"));
  EXPECT_FALSE(shows((*pages)[1], "Ftr"));
}

// Builds a sheet with a single cell. Passing nullopt gives a sheet with no header at all. The page
// is 612 by 792 with margins of 72, which leaves 468 across, so the 200-wide column fits on one
// page.
model::SheetPage sheet_with(std::optional<model::HeaderFooter> header, std::string_view cell) {
  model::SheetPage page;
  page.width = 612;
  page.height = 792;
  page.margins = {72, 72, 72, 72};
  page.header = std::move(header);
  page.table.column_widths = {200};
  model::TableRow row;
  model::TableCell table_cell;
  table_cell.blocks.push_back(paragraph_block(cell));
  // The cell is moved into the row, and the row into the table, only once filled; blocks added to
  // the local objects after that would not reach the page.
  row.cells.push_back(std::move(table_cell));
  page.table.rows.push_back(std::move(row));
  return page;
}

TEST(CompileHeaders, ASecondSheetWithoutAHeaderShowsNone) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  model::ParagraphFragment centre = text_fragment("Sheethead");
  centre.style.alignment = 1;
  model::Document document;
  document.pages.push_back(model::Page{sheet_with(header_of({centre}), "Alpha")});
  document.pages.push_back(model::Page{sheet_with(std::nullopt, "Beta")});
  const auto pages = testing::compile_page_texts(generate(document));
  ASSERT_TRUE(pages.ok()) << pages.error();
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_TRUE(shows((*pages)[0], "Sheethead"));
  // Finding the cell text first proves that this page really is the second sheet, so the missing
  // header below means something.
  EXPECT_TRUE(shows((*pages)[1], "Beta"));
  EXPECT_FALSE(shows((*pages)[1], "Sheethead"));
}

TEST(CompileHeaders, ContinuingSectionsAndBordersCompile) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  model::FlowPage first = a4_section({paragraph_block("Body")});
  first.header = header_of({text_fragment("Dflt")});
  first.page_borders.sides = {model::LineStyle{.width = 2, .dash = model::DashStyle::Double}, std::nullopt,
                              std::nullopt, std::nullopt};
  first.page_borders.display = model::TriState::On;
  model::FlowPage next = a4_section({paragraph_block("Next")});
  next.first_header = header_of({text_fragment("Later")});
  model::Document document = flow_document({first});
  // Added by hand as a continuous page, so that it flows on after the first section and does not
  // open a page of its own.
  document.pages.push_back(model::Page{model::page::FlowContinuous{next}});
  const auto pages = testing::compile_page_texts(generate(document));
  ASSERT_TRUE(pages.ok()) << pages.error();
  // Only asks for some page, since the expectation below reads the first one; the page count is
  // left open.
  ASSERT_FALSE(pages->empty());
  // The later section begins below the header's reach: its first-page header does not
  // take this page.
  EXPECT_TRUE(shows((*pages)[0], "Dflt"));
}

}  // namespace
}  // namespace kestrevane::typst_gen

namespace kestrevane::typst_gen {
namespace {

TEST(CompileHeaders, TabbedHeaderLinesAdvanceToTheirStops) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  model::ParagraphFragment line = testing::text_fragment("Lefttext");
  // The tab is a run of its own between the two texts, so the line has one piece before the stop
  // and one after it.
  line.items.emplace_back(model::Run{.text = "\t"});
  line.items.emplace_back(model::Run{.text = "Stoptext"});
  // A single stop at 200 with a leader, far enough right of the short first text to leave a gap
  // that the leader can fill.
  line.style.tab_stops = std::vector<model::TabStop>{{.position = 200, .alignment = 0, .leader = 1}};
  model::FlowPage section = testing::a4_section({testing::paragraph_block("Body")});
  section.header = testing::header_of({line});
  const auto generated = testing::generate(testing::flow_document({section}));
  // Checks the markup as well as the page: the header line must have been split into tab segments,
  // not written as plain text with a tab in it.
  EXPECT_NE(generated.markup.find("let tab_segment_1 = ["), std::string::npos);
  const auto pages = testing::compile_page_texts(generated);
  ASSERT_TRUE(pages.ok()) << pages.error();
  ASSERT_EQ(pages->size(), 1u);
  const std::string& page = (*pages)[0];
  const std::size_t left = page.find("Lefttext");
  const std::size_t stop = page.find("Stoptext");
  // Both positions are asserted before use, because substr throws when its start lies past the end
  // of the string. Two dots in a row are enough for the last check, so it doesn't depend on how
  // many fit into the gap.
  ASSERT_NE(left, std::string::npos) << page;
  ASSERT_NE(stop, std::string::npos) << page;
  // The dot leader fills the gap up to the stop on the same line.
  EXPECT_NE(page.substr(left, stop - left).find(".."), std::string::npos) << page;
}

}  // namespace
}  // namespace kestrevane::typst_gen

/*
 * Checks the helpers that turn Word body content into model values, from contents-field
 * instructions and row widths to page-number segments and anchored shapes. Inputs are built by
 * hand as parsed structs or strings, so neither a package nor XML is involved. The tests share no
 * state and can run in any order. Many expected values pin what happens to absent, out-of-range or
 * unreadable input.
 */
#include "kestrevane/parser/docx/walk/docx_body.h"

#include <gtest/gtest.h>

#include "kestrevane/parser/docx/stories/docx_import.h"

namespace kestrevane::parser {
namespace {

using model::TocSource;
using model::toc_source::Captions;
using model::toc_source::Headings;

TEST(DocxBody, TocInstructions) {
  // The depth is the upper end of the \o range, held to 1 through 9: 2-12 gives 9 and 1-0 gives 1.
  // A lone number counts as the upper end; an unreadable one, or no \o at all, gives 9. A caption
  // list needs a non-empty name, and the keyword is case-sensitive.
  const struct {
    const char* text;
    std::optional<TocSource> source;
  } cases[] = {
      {R"( TOC \o "1-3" \h \z \u )", Headings{3}},
      {R"(TOC \o "2-12")", Headings{9}},
      {R"(TOC \o "1-0")", Headings{1}},
      {R"(TOC \o "+4")", Headings{4}},
      {R"(TOC \o "1-x")", Headings{9}},
      {R"(TOC \h)", Headings{9}},
      {R"(TOC \h \z \a "Figure" \c)", Captions{"Figure"}},
      {R"(TOC \a "")", std::nullopt},
      {R"(toc \o "1-3")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(docx::parse_docx_toc_instruction(c.text), c.source) << c.text;
}

// The bookmarks around the run show that they do not count as content.
std::vector<docx::DocxParagraphChild> spaces_paragraph(std::string text) {
  return {docx::DocxBookmarkStart{}, docx::DocxRun{{docx::DocxText{std::move(text)}}}, docx::DocxBookmarkEnd{}};
}

TEST(DocxBody, BlankParagraphs) {
  EXPECT_TRUE(docx::is_blank_run_content(spaces_paragraph("   ")));
  EXPECT_TRUE(docx::is_blank_run_content({}));
  // A no-break space in UTF-8, which is visible content here, unlike plain spaces.
  EXPECT_FALSE(docx::is_blank_run_content(spaces_paragraph("\xC2\xA0")));
  const std::vector<docx::DocxParagraphChild> tab = {docx::DocxRun{{docx::DocxOtherRunChild{}}}};
  EXPECT_FALSE(docx::is_blank_run_content(tab));
  const std::vector<docx::DocxParagraphChild> link = {docx::DocxOtherParagraphChild{}};
  EXPECT_FALSE(docx::is_blank_run_content(link));
}

TEST(DocxBody, GridColumnsAndPictures) {
  // A missing, zero or negative span counts as one column, so the first row is 2 + 1 + 3 = 6 and
  // the second 1 + 1 = 2. The huge spans below must be bounded before they size a grid.
  EXPECT_EQ(docx::count_row_grid_columns(std::vector<docx::DocxTableCell>{{2}, {std::nullopt}, {3}}), 6u);
  EXPECT_EQ(docx::count_row_grid_columns(std::vector<docx::DocxTableCell>{{0}, {-4}}), 2u);
  EXPECT_EQ(docx::count_row_grid_columns(std::vector<docx::DocxTableCell>{{1}, {4000000000}, {1}}), 1025u);
  EXPECT_EQ(docx::count_row_grid_columns(std::vector<docx::DocxTableCell>{{1}, {4000000000}}, 2000), 2000u);

  // Heights are in EMU, 12700 to the point: 914400 is 72 pt and 457200 is 36 pt. The 720 pt
  // drawing differs in its second flag and is passed over, leaving 72 as the largest.
  const std::vector<docx::DocxParagraphChild> children = {
      docx::DocxRun{{docx::DocxDrawing{true, true, true, 914400}, docx::DocxDrawing{true, true, true, 457200}}},
      docx::DocxRun{{docx::DocxDrawing{true, false, true, 9144000}}},
  };
  EXPECT_EQ(docx::max_in_cell_picture_height(children), 72);
  const std::vector<docx::DocxParagraphChild> inline_only = {docx::DocxRun{{docx::DocxDrawing{true, false, true, 914400}}}};
  EXPECT_EQ(docx::max_in_cell_picture_height(inline_only), std::nullopt);
}

TEST(DocxBody, StyledSegments) {
  model::TextStyle bold;
  bold.bold = model::TriState::On;
  // Only entries of the asked key are pushed, and their lengths are summed: 2 + 3 = 5, without the
  // 5 of "j". The last field picks the item, 0 for the page number and 1 for the page count.
  const std::vector<docx::StyledSegmentEntry> entries = {{"k", 2, 0}, {"j", 5, 0}, {"k", 3, 1}};
  std::vector<model::InlineItem> out;
  EXPECT_EQ(docx::push_styled_segments_for_key(entries, "k", bold, out), 5u);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::get<model::inline_item::PageNumber>(out[0]).style, bold);
  EXPECT_TRUE(std::holds_alternative<model::inline_item::PageCount>(out[1]));
}

TEST(DocxImport, AnchoredShapes) {
  docx::AnchoredDrawing page{.extent_width = 50, .extent_height = 20, .offset_x = 10, .h_relative_from = "page",
                       .v_relative_from = "page", .h_align = 1, .shape = model::Shape{}, .behind_text = true};
  const auto placed = docx::build_anchored_shape_element(page);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->placement.h_anchor, 0);
  EXPECT_EQ(placed->placement.x, 10);
  EXPECT_EQ(placed->placement.y, std::nullopt);
  EXPECT_EQ(placed->placement.width, 50);
  EXPECT_EQ(placed->width, 50);
  EXPECT_EQ(placed->placement.h_align, 1);
  EXPECT_FALSE(placed->paragraph_link);
  EXPECT_TRUE(placed->behind_text);

  docx::AnchoredDrawing column = page;
  column.h_relative_from = "column";
  column.v_relative_from = "paragraph";
  // Placement against the text needs the paragraph it hangs from, so there is no element until
  // anchor_paragraph is set.
  EXPECT_FALSE(docx::build_anchored_shape_element(column));
  column.anchor_paragraph = 3;
  ASSERT_TRUE(docx::build_anchored_shape_element(column));
  EXPECT_EQ(docx::build_anchored_shape_element(column)->paragraph_link, 3u);
  docx::AnchoredDrawing margin = page;
  margin.v_relative_from = "margin";
  EXPECT_FALSE(docx::is_page_relative_anchor(margin));
  // The anchor name is matched by case: "Page" is not "page".
  margin.v_relative_from = "Page";
  EXPECT_FALSE(docx::is_page_relative_anchor(margin));
  docx::AnchoredDrawing no_extent = page;
  no_extent.extent_height.reset();
  EXPECT_FALSE(docx::build_anchored_shape_element(no_extent));
}

}  // namespace
}  // namespace kestrevane::parser

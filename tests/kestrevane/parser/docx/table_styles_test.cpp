/*
 * Checks how table styles reach the cells of a parsed table. The first tests add a fixed set of
 * styles to a small word package, run the whole parser and inspect the resulting margins, borders,
 * fills and text properties. The last two skip the XML and call the resolving functions on
 * hand-built styles, which makes the order of the style's parts and the margin fallback visible
 * one step at a time. Across both, the question is which level wins: the default style, the named
 * style, its conditional parts, the table or the cell.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/docx/prescan/table_styles.h"

namespace kestrevane::parser::docx {
namespace table_styles_test {
namespace {

using testing::para;

// Three styles with different roles. TableNormal is the default and gives side margins of 108
// twentieths, 5.4 pt. TableGrid is based on it and adds lines on all edges, 4 eighths or 0.5 pt
// wide, but no margins of its own. Banded has no parent and gives a 1 pt green inner line, a
// header row part with a 2 pt red bottom line, and a fill for the first of the two horizontal
// bands.
constexpr const char* kStyles =
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
    "<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/>"
    "<w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
    "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/>"
    "<w:basedOn w:val=\"TableNormal\"/><w:uiPriority w:val=\"39\"/><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" "
    "w:lineRule=\"auto\"/></w:pPr><w:tblPr><w:tblBorders>"
    "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "</w:tblBorders></w:tblPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Banded\"><w:name w:val=\"Banded\"/><w:tblPr><w:tblBorders>"
    "<w:insideH w:val=\"single\" w:sz=\"8\" w:color=\"00FF00\"/></w:tblBorders></w:tblPr>"
    "<w:tblStylePr w:type=\"firstRow\"><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:b/>"
    "<w:color w:val=\"FFFFFF\"/></w:rPr><w:tcPr><w:tcBorders><w:bottom w:val=\"single\" w:sz=\"16\" "
    "w:color=\"FF0000\"/></w:tcBorders><w:shd w:val=\"clear\" w:fill=\"4472C4\"/></w:tcPr></w:tblStylePr>"
    "<w:tblStylePr w:type=\"band1Horz\"><w:tcPr><w:shd w:val=\"clear\" w:fill=\"D9E2F3\"/></w:tcPr></w:tblStylePr>"
    "</w:style>";

// Parses a document made of the given table and one closing paragraph, and returns the table by
// value, since the parse result it lives in ends with this function. A failed parse or a first
// block that is not a table is reported and yields an empty table, so callers check the row count
// or use at() before reading cells.
model::Table parse_styled(const std::string& table_xml) {
  testing::Parts parts = testing::word_package(table_xml + para("after"));
  std::string& styles = parts["word/styles.xml"];
  // The styles go in before the last closing tag, so they stay children of the root element. This
  // has to happen before the parts are zipped. If the tag were missing, rfind would return npos
  // and insert would throw.
  styles.insert(styles.rfind("</w:styles>"), kStyles);
  auto parsed = parse_docx(testing::zip_parts(parts));
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  if (!parsed) return {};
  const model::Page& page = parsed->document.pages.at(0);
  const model::FlowPage* flow = nullptr;
  // The section sits in either of two page kinds; std::get throws if the page is neither.
  if (const auto* p = std::get_if<model::page::Flow>(&page.kind)) flow = &p->section;
  else flow = &std::get<model::page::FlowContinuous>(page.kind).section;
  // The table must come first in table_xml, because only block 0 is examined.
  const auto* table = std::get_if<model::Table>(&flow->blocks.at(0).kind);
  EXPECT_NE(table, nullptr);
  return table ? *table : model::Table{};
}

std::string tc(const std::string& text, const std::string& tcpr = "") {
  return "<w:tc><w:tcPr>" + tcpr + "</w:tcPr>" + para(text) + "</w:tc>";
}

// Builds a two-column table whose cells read "r0a", "r0b", "r1a" and so on. The extra cell
// properties go only to the first cell of row 0, which leaves its neighbour as a comparison under
// the same style.
std::string table_xml(const std::string& tblpr, int rows, const std::string& first_cell_pr = "") {
  std::string out = "<w:tbl><w:tblPr>" + tblpr + "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
                    "<w:gridCol w:w=\"2000\"/></w:tblGrid>";
  for (int r = 0; r < rows; ++r) {
    out += "<w:tr>" + tc("r" + std::to_string(r) + "a", r == 0 ? first_cell_pr : "") +
           tc("r" + std::to_string(r) + "b") + "</w:tr>";
  }
  return out + "</w:tbl>";
}

// True only if all four sides exist with the given width and are black, which is how the "auto"
// line colour is expected to come out. A single missing side is enough to fail.
bool all_sides(const model::TableCell& cell, double width) {
  if (!cell.borders) return false;
  for (const auto& side : {cell.borders->top, cell.borders->bottom, cell.borders->left, cell.borders->right}) {
    if (!side || side->width != width || side->color != model::Rgb{0, 0, 0}) return false;
  }
  return true;
}

TEST(TableStyles, TableGridGivesEveryCellItsLinesAndNormalTableMargins) {
  const model::Table table = parse_styled(table_xml("<w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" "
                                                     "w:type=\"auto\"/><w:tblLook w:val=\"04A0\" w:firstRow=\"1\" "
                                                     "w:lastRow=\"0\" w:firstColumn=\"1\" w:lastColumn=\"0\" "
                                                     "w:noHBand=\"0\" w:noVBand=\"1\"/>",
                                                     3));
  // The margins come from TableNormal through basedOn: 108 / 20 = 5.4 pt left and right.
  EXPECT_EQ(table.default_cell_margins, (model::Insets{0, 5.4, 0, 5.4}));
  ASSERT_EQ(table.rows.size(), 3u);
  for (const model::TableRow& row : table.rows) {
    ASSERT_EQ(row.cells.size(), 2u);
    // Inner cells get their lines from insideH and insideV, outer edges from the four outer
    // borders, so each cell ends up with four equal sides of 4 / 8 = 0.5 pt.
    for (const model::TableCell& cell : row.cells) EXPECT_TRUE(all_sides(cell, 0.5));
  }
  // The style's spacing after wins over the document defaults, not over the paragraph's own.
  EXPECT_EQ(std::get<model::Paragraph>(table.rows[0].cells[0].blocks.at(0).kind).style.space_after, 0.0);
  // Here the paragraph states its own spacing of 120 twentieths, 6 pt, which beats the 0 from
  // TableGrid.
  const model::Table own = parse_styled(
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid>"
      "<w:tr><w:tc>" + para("x", "<w:spacing w:after=\"120\"/>") + "</w:tc></w:tr></w:tbl>");
  EXPECT_EQ(std::get<model::Paragraph>(own.rows.at(0).cells.at(0).blocks.at(0).kind).style.space_after, 6.0);
}

// With no w:tblStyle, the style marked as default still supplies its margins. It states no
// borders, so the cells have none.
TEST(TableStyles, UnstyledTableTakesTheDefaultStylesMargins) {
  const model::Table table = parse_styled(table_xml("", 1));
  EXPECT_EQ(table.default_cell_margins, (model::Insets{0, 5.4, 0, 5.4}));
  EXPECT_FALSE(table.rows.at(0).cells.at(0).borders);
}

TEST(TableStyles, HeaderRowPartBandsAndTheStatedLevelsAboveThem) {
  // Turns on the header row and turns off vertical bands, so only the header part and the
  // horizontal bands can affect a cell.
  const std::string look = "<w:tblStyle w:val=\"Banded\"/><w:tblLook w:firstRow=\"1\" w:noVBand=\"1\"/>";
  const model::Table table = parse_styled(table_xml(look, 4, "<w:shd w:val=\"clear\" w:fill=\"auto\"/>"));
  ASSERT_EQ(table.rows.size(), 4u);
  const model::TableCell& head = table.rows[0].cells[0];
  const model::TableCell& head_b = table.rows[0].cells[1];
  // The cell's stated "auto" fill keeps it unshaded; its neighbour takes the part's.
  EXPECT_FALSE(head.fill);
  EXPECT_EQ(head_b.fill, (model::Rgb{0x44, 0x72, 0xC4}));
  ASSERT_TRUE(head_b.borders && head_b.borders->bottom);
  // The header part's red line, 16 / 8 = 2 pt, wins over the style's general green insideH line of
  // 1 pt.
  EXPECT_EQ(head_b.borders->bottom->width, 2.0);
  EXPECT_EQ(head_b.borders->bottom->color, (model::Rgb{255, 0, 0}));
  const auto& paragraph = std::get<model::Paragraph>(head_b.blocks.at(0).kind);
  // The part's paragraph and run properties also reach the content of the cell: centring is
  // alignment 1, and bold and white land on the run.
  EXPECT_EQ(paragraph.style.alignment, 1);
  EXPECT_EQ(paragraph.runs.at(0).style.bold, model::TriState::On);
  EXPECT_EQ(paragraph.runs.at(0).style.color, (model::Rgb{255, 255, 255}));
  // Rows 1 and 3 are band 0, row 2 band 1.
  EXPECT_EQ(table.rows[1].cells[0].fill, (model::Rgb{0xD9, 0xE2, 0xF3}));
  // Banded defines a part for the first band only, so rows of the second band stay unfilled.
  EXPECT_FALSE(table.rows[2].cells[0].fill);
  EXPECT_EQ(table.rows[3].cells[0].fill, (model::Rgb{0xD9, 0xE2, 0xF3}));
  // Row 1 touches the header, yet its top line is the style's green one: the red line stays on the
  // header cells. The header's bold does not carry over either.
  const model::TableCell& body = table.rows[1].cells[0];
  ASSERT_TRUE(body.borders && body.borders->top && body.borders->bottom);
  EXPECT_EQ(body.borders->top->color, (model::Rgb{0, 255, 0}));
  EXPECT_EQ(std::get<model::Paragraph>(body.blocks.at(0).kind).runs.at(0).style.bold, model::TriState::NotSet);

  // The table's own insideH wins over the header part's bottom line; a cell's own wins over both.
  const model::Table stated = parse_styled(table_xml(
      look + "<w:tblBorders><w:insideH w:val=\"none\"/></w:tblBorders>", 2,
      "<w:tcBorders><w:bottom w:val=\"dotted\" w:sz=\"4\"/></w:tcBorders>"));
  const model::TableCell& own = stated.rows.at(0).cells.at(0);
  const model::TableCell& plain = stated.rows.at(0).cells.at(1);
  ASSERT_TRUE(own.borders && own.borders->bottom);
  EXPECT_EQ(own.borders->bottom->dash, model::DashStyle::Dot);
  EXPECT_FALSE(plain.borders && plain.borders->bottom);
}

// The fallback holds a table without a style inside a text box, placed ahead of the styled table.
// The styled table must still get its own look, not one shifted by the nested table.
TEST(TableStyles, TablesOfAFallbackCopyLeaveTheLaterTablesTheirLook) {
  const std::string alternate =
      "<w:p><w:r><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
      "<mc:Choice Requires=\"wps\"><w:drawing/></mc:Choice><mc:Fallback><w:pict><v:shape "
      "xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:textbox><w:txbxContent><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr>"
      "</w:tbl></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>";
  const std::string look = "<w:tblStyle w:val=\"Banded\"/><w:tblLook w:firstRow=\"1\" w:noVBand=\"1\"/>";
  testing::Parts parts = testing::word_package(alternate + table_xml(look, 2) + para("after"));
  std::string& styles = parts["word/styles.xml"];
  styles.insert(styles.rfind("</w:styles>"), kStyles);
  auto parsed = parse_docx(testing::zip_parts(parts));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const auto& page = parsed->document.pages.at(0);
  const model::FlowPage& flow = std::holds_alternative<model::page::Flow>(page.kind)
                                    ? std::get<model::page::Flow>(page.kind).section
                                    : std::get<model::page::FlowContinuous>(page.kind).section;
  // Keeps the last table found, so the check holds whether or not the nested table appears among
  // the page's blocks. The styled table comes after it in the document.
  const model::Table* table = nullptr;
  for (const model::Block& block : flow.blocks) {
    if (const auto* t = std::get_if<model::Table>(&block.kind)) table = t;
  }
  ASSERT_NE(table, nullptr);
  // The second cell of the header row has no fill of its own, so the header part's colour shows
  // that style and look were both applied.
  EXPECT_EQ(table->rows.at(0).cells.at(1).fill, (model::Rgb{0x44, 0x72, 0xC4}));
}

TEST(TableStyles, CellFormatAppliesPartsInOrder) {
  // Every part writes its own index to margin_top, so the resolved value names the last part
  // applied. Left margin and bold are set on a few parts only, which shows whether an earlier
  // value survives or is overwritten.
  DocxTableStyle style;
  for (std::uint8_t i = 0; i < 9; ++i) style.parts[i].margin_top = i;  // each part names itself
  style.parts[2].margin_left = 2;
  style.parts[1].margin_left = 1;
  style.parts[3].bold = 1;
  style.parts[4].bold = 0;
  // A missing left margin means that neither part 1 nor part 2 applied. For bold, 0 and 1 are
  // stated values and 2 means unset.
  struct Case {
    TableStyleRef look;
    std::uint64_t row, rows, column, span, columns;
    double top;
    std::optional<double> left;
    std::uint8_t bold;
  };
  const TableStyleRef first_row{.first_row = true, .v_band = false};
  // With a header row, banding starts below it: row 1 gets part 5 and row 2 part 6. In a one-row
  // table that is both first and last, part 2 overrides part 1; a single column likewise ends on
  // part 4, whose bold 0 replaces part 3's 1. A cell at column 1 spanning 3 of 4 columns reaches
  // the edge and counts as last column. With a first column, vertical bands start after it, so
  // columns 1 and 2 get parts 7 and 8.
  const std::vector<Case> cases = {
      {first_row, 0, 5, 0, 1, 2, 1, 1, 2},
      {first_row, 1, 5, 0, 1, 2, 5, std::nullopt, 2},
      {first_row, 2, 5, 0, 1, 2, 6, std::nullopt, 2},
      {{.first_row = true, .h_band = false, .v_band = false}, 3, 5, 0, 1, 2, 0, std::nullopt, 2},
      {{.first_row = true, .last_row = true, .h_band = false, .v_band = false}, 0, 1, 0, 1, 2, 2, 2, 2},
      {{.first_column = true, .last_column = true, .h_band = false, .v_band = false}, 0, 2, 0, 1, 1, 4, {}, 0},
      {{.first_column = true, .last_column = true, .h_band = false, .v_band = false}, 0, 2, 1, 3, 4, 4, {}, 0},
      {{.first_column = true, .h_band = false}, 0, 2, 1, 1, 4, 7, {}, 2},
      {{.first_column = true, .h_band = false}, 0, 2, 2, 1, 4, 8, {}, 2},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // The resolved style only points at the local style, which must outlive it.
    const ResolvedTableStyle resolved{.style = &style, .cell_margins = {}, .look = c.look};
    const TableCellFormat format = resolve_cell_format(resolved, c.row, c.rows, c.column, c.span, c.columns);
    EXPECT_EQ(format.margin_top, c.top) << i;
    EXPECT_EQ(format.margin_left, c.left) << i;
    EXPECT_EQ(format.bold, c.bold) << i;
  }
}

TEST(TableStyles, StyleMarginsFollowTheNormalTableRule) {
  DocxTableStyle style;
  style.parts[0].margin_left = 3;
  style.parts[0].margin_right = 4;
  const model::Insets fallback{1, 1, 1, 1};
  // Under this name the fixed margins are returned: the style's own 3 and 4 and the fallback of 1
  // are all ignored.
  style.name = "normal table";
  EXPECT_EQ(resolve_style_cell_margins(style, fallback), (model::Insets{0, 5.4, 0, 5.4}));
  style.name = "Other";
  // Under another name each stated side is kept and the others take the fallback. Insets run top,
  // right, bottom, left, so the right margin 4 comes before the left margin 3.
  EXPECT_EQ(resolve_style_cell_margins(style, fallback), (model::Insets{1, 4, 1, 3}));
}

}  // namespace
}  // namespace table_styles_test
}  // namespace kestrevane::parser::docx

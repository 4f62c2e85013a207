/*
 * Builds small WordprocessingML strings in memory and checks what the table scanners collect from
 * them. Row fragments are wrapped into a table and a document, handed to scan_table_rows or
 * scan_table_styles by pointer, and the returned entries are compared in document order.
 * scan_table_styles takes the document and the styles part separately, so a test passes nullptr
 * for the one it leaves out.
 */
#include "kestrevane/parser/docx/prescan/scan_tables.h"

#include <gtest/gtest.h>

namespace kestrevane::parser::docx {
namespace scan_tables_test {
namespace {

std::string body(const std::string& content) {
  return R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" + content +
         "</w:body></w:document>";
}

std::string row(const std::string& properties) {
  return "<w:tr><w:trPr>" + properties + "</w:trPr><w:tc><w:p/></w:tc></w:tr>";
}

TEST(TableRows, HeaderRunsAndUnsplitRows) {
  struct Case {
    std::vector<std::string> rows;
    std::uint64_t header_rows;
  };
  // Only the unbroken run of header rows at the top counts. In the first case rows one and two are
  // on, row three is switched off and ends the run, so the fourth row's flag is ignored and the
  // count is 2.
  const Case cases[] = {
      {{"<w:tblHeader/>", R"(<w:tblHeader w:val="1"/>)", R"(<w:tblHeader w:val="false"/>)", "<w:tblHeader/>"}, 2},
      {{"", "<w:tblHeader/>"}, 0},
      {{R"(<w:tblHeader w:val="OFF"/>)"}, 0},
      {{R"(<w:tblHeader w:val="on"/>)"}, 1},
  };
  for (const Case& c : cases) {
    std::string rows;
    for (const auto& r : c.rows) rows += row(r);
    const std::string xml = body("<w:tbl>" + rows + "</w:tbl>");
    const auto scan = scan_table_rows(&xml);
    ASSERT_EQ(scan.tables.size(), 1u);
    EXPECT_EQ(scan.tables[0].header_rows, c.header_rows) << rows;
  }
  const std::string xml = body("<w:tbl>" + row("") + row("<w:cantSplit/>") + row(R"(<w:cantSplit w:val="0"/>)") +
                               "</w:tbl>");
  // One flag per row, in row order: a missing w:cantSplit and an explicit 0 both read as false.
  EXPECT_EQ(scan_table_rows(&xml).tables[0].cant_split, (std::vector<bool>{false, true, false}));
}

TEST(TableRows, NestedTablesFloatingDistancesAndDirection) {
  const std::string inner = "<w:tbl>" + row("<w:tblHeader/>") + row("<w:tblHeader/>") + "</w:tbl>";
  // Entries follow the order of the opening tags: 0 is the outer table, 1 the table nested in its
  // first cell, 2 the self-closing one and 3 the last.
  const std::string xml = body(
      R"(<w:tbl><w:tblPr><w:tblpPr w:topFromText=" 144 " w:bottomFromText="abc"/><w:bidiVisual/></w:tblPr>)"
      "<w:tr><w:tc>" + inner + "</w:tc></w:tr>" + row("") +
      R"(</w:tbl><w:tbl/><w:tbl><w:tblPr><w:tblpPr w:topFromText="inf" w:bottomFromText="1e400"/></w:tblPr></w:tbl>)");
  const auto scan = scan_table_rows(&xml);
  ASSERT_EQ(scan.tables.size(), 4u);
  // Surrounding spaces are trimmed and the number is kept as written, without the division by 20
  // that cell margins get.
  EXPECT_EQ(scan.tables[0].top_from_text, 144.0);
  EXPECT_EQ(scan.tables[0].bottom_from_text, std::nullopt);
  EXPECT_TRUE(scan.tables[0].bidi_visual);
  // The two inner rows must not leak into the outer table: it has two rows of its own and no
  // header rows, although both inner rows are headers.
  EXPECT_EQ(scan.tables[0].cant_split.size(), 2u);
  EXPECT_EQ(scan.tables[0].header_rows, 0u);
  EXPECT_EQ(scan.tables[1].header_rows, 2u);
  EXPECT_EQ(scan.tables[2], TableRowInfo{});
  // Neither "inf" nor 1e400, which overflows a double, may come through as a distance.
  EXPECT_EQ(scan.tables[3].top_from_text, std::nullopt);
  EXPECT_EQ(scan.tables[3].bottom_from_text, std::nullopt);
  // Both cursors keep one entry per table, the empty one included.
  const auto styles = scan_table_styles(&xml, nullptr);
  EXPECT_EQ(styles.tables.size(), scan.tables.size());
}

const std::string kStyles = R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <w:style w:type="paragraph" w:styleId="Normal" w:default="1"><w:rPr><w:b/></w:rPr></w:style>
  <w:style w:type="table" w:default="1" w:styleId="Grid"><w:name w:val="Table Grid"/>
    <w:pPr><w:spacing w:after="inf"/><w:jc w:val="center"/></w:pPr>
    <w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:color="auto"/><w:bottom w:val="single" w:sz="12" w:color="FF0000"/>
      <w:start w:val="dashed" w:sz="nan"/><w:insideH w:val="nil"/><w:insideV w:val="double" w:sz="1e400"/></w:tblBorders>
      <w:tblCellMar><w:top w:w="144" w:type="dxa"/><w:left w:type="dxa"/><w:right w:w="inf"/></w:tblCellMar></w:tblPr>
    <w:tblStylePr w:type="firstRow"><w:pPr><w:spacing w:after="200"/></w:pPr><w:rPr><w:b/><w:caps w:val="off"/><w:color w:val="auto"/></w:rPr>
      <w:tcPr><w:shd w:val="clear" w:fill="D9E2F3"/></w:tcPr></w:tblStylePr>
    <w:tblStylePr w:type="nwCell"><w:rPr><w:b/></w:rPr></w:tblStylePr>
    <w:tblStylePr w:type="wholeTable"><w:rPr><w:b/></w:rPr></w:tblStylePr>
  </w:style>
  <w:style w:type="table" w:styleId="Dup"><w:name w:val="first"/></w:style>
  <w:style w:type="table" w:styleId="Dup"><w:name w:val="second"/></w:style>
</w:styles>)";

TEST(TableStyles, PartsBordersAndMargins) {
  const auto scan = scan_table_styles(nullptr, &kStyles);
  // The paragraph style Normal is also marked as default and comes first, so the style type has to
  // be checked before the default flag is taken.
  EXPECT_EQ(scan.default_style_id, "Grid");
  ASSERT_EQ(scan.styles.count("Grid"), 1u);
  const DocxTableStyle& grid = scan.styles.at("Grid");
  EXPECT_EQ(grid.name, "Table Grid");
  // Entry 0 holds the formatting set directly on the style; the conditional firstRow block is read
  // from entry 1.
  const DocxTableStylePart& whole = grid.parts[0];
  // Border sizes are eighths of a point, so 4 gives 0.5 and 12 gives 1.5. An automatic border
  // colour becomes black.
  EXPECT_EQ(whole.border_top, (model::LineStyle{0.5, {0, 0, 0}, model::DashStyle::Solid, 0, 0}));
  EXPECT_EQ(whole.border_bottom, (model::LineStyle{1.5, {255, 0, 0}, model::DashStyle::Solid, 0, 0}));
  // w:start fills the left border. Its size "nan" is unusable, so the width falls back to 0.5, as
  // it does for 1e400 on insideV.
  EXPECT_EQ(whole.border_left, (model::LineStyle{0.5, {0, 0, 0}, model::DashStyle::Dash, 0, 0}));
  EXPECT_EQ(whole.border_inside_h, kNoBorder);
  EXPECT_EQ(whole.border_inside_v, (model::LineStyle{0.5, {0, 0, 0}, model::DashStyle::Double, 0, 0}));
  EXPECT_EQ(whole.border_right, kNoBorder);
  // Margins are twentieths of a point: 144 / 20 = 7.2. The left margin has no w:w and the right
  // one is infinite, so both stay empty.
  EXPECT_EQ(whole.margin_top, 7.2);
  EXPECT_EQ(whole.margin_left, std::nullopt);
  EXPECT_EQ(whole.margin_right, std::nullopt);
  EXPECT_EQ(whole.space_after, std::nullopt);
  EXPECT_EQ(whole.alignment, 1);
  // The value 2 is neither the 1 of a plain w:b nor the 0 of an off value: the bold in the
  // wholeTable block does not reach entry 0.
  EXPECT_EQ(whole.bold, 2);
  const DocxTableStylePart& first = grid.parts[1];
  EXPECT_EQ(first.bold, 1);
  EXPECT_EQ(first.caps, 0);
  EXPECT_EQ(first.text_color, std::nullopt);
  EXPECT_EQ(first.cell_fill, (model::Rgb{217, 226, 243}));
  EXPECT_EQ(first.space_after, 10.0);
  for (std::size_t k = 2; k < 9; ++k) EXPECT_EQ(grid.parts[k], DocxTableStylePart{}) << k;
  // When two styles share an id, the later one replaces the earlier.
  EXPECT_EQ(scan.styles.at("Dup").name, "second");
  EXPECT_EQ(scan.styles.count("Normal"), 0u);
}

TEST(TableStyles, TableReferencesAndLook) {
  const std::string xml = body(
      R"(<w:tbl><w:tblPr><w:tblStyle w:val="Grid"/><w:tblLook w:firstRow="1"/></w:tblPr></w:tbl>)"
      R"(<w:tbl><w:tblPr><w:tblLook w:val="04A0" w:lastRow="true" w:firstColumn="0" w:noHBand="1" w:noVBand="off"/></w:tblPr></w:tbl>)"
      R"(<w:tbl><w:tblStyle w:val="Outside"/></w:tbl>)");
  const auto scan = scan_table_styles(&xml, nullptr);
  ASSERT_EQ(scan.tables.size(), 3u);
  // Banding is on unless noHBand or noVBand turns it off, hence the two trailing true values for a
  // w:tblLook that names neither.
  EXPECT_EQ(scan.tables[0], (TableStyleRef{"Grid", true, false, false, false, true, true}));
  // The flags follow the named attributes and not w:val: firstRow is absent here and stays false.
  EXPECT_EQ(scan.tables[1], (TableStyleRef{std::nullopt, false, true, false, false, false, true}));
  // A w:tblStyle placed outside w:tblPr is not taken as the table's style.
  EXPECT_EQ(scan.tables[2], TableStyleRef{});
}

}  // namespace
}  // namespace scan_tables_test
}  // namespace kestrevane::parser::docx

/*
 * Checks how Word tables become model tables, on two levels. Some tests call the helpers for
 * borders, spans, column widths and positions directly with plain values. The others put a w:tbl
 * string into a one-part test package, run the whole of parse_docx on it and look at the first
 * block of the first page. The small builders at the top supply the grid and cells of that XML, so
 * the expected points follow from the twips written in each test. No state passes from one test to
 * another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/docx/walk/tables.h"

namespace kestrevane::parser::docx {
namespace tables_test {
namespace {

using testing::para;

// The table must be the first thing in the body, since only the first block of the first page is
// looked at; the paragraph after it just follows it. On failure the result is an empty table with
// the failure already recorded, so callers check rows.size() with ASSERT or use at() before they
// index rows.
model::Table parse_table(const std::string& table_xml) {
  auto parsed = parse_docx(testing::zip_parts(testing::word_package(table_xml + para("after"))));
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  // EXPECT with a plain return is used here because the ASSERT macros return void and do not
  // compile in a function that returns a value.
  if (!parsed) return {};
  const model::Page& page = parsed->document.pages.at(0);
  const model::FlowPage* flow = nullptr;
  // The page may hold its section as Flow or as FlowContinuous, and both are accepted. Any other
  // kind makes std::get throw, which fails the test.
  if (const auto* p = std::get_if<model::page::Flow>(&page.kind)) flow = &p->section;
  else flow = &std::get<model::page::FlowContinuous>(page.kind).section;
  const auto* table = std::get_if<model::Table>(&flow->blocks.at(0).kind);
  EXPECT_NE(table, nullptr);
  // Returned as a copy, because the table lives inside the local parse result and that is gone
  // once the function returns.
  return table ? *table : model::Table{};
}

// Joins the runs of the cell's own paragraphs with nothing between them, so two paragraphs "a" and
// "b" read as "ab". Blocks of other kinds, such as a nested table, add nothing.
std::string cell_text(const model::TableCell& cell) {
  std::string text;
  for (const model::Block& block : cell.blocks) {
    if (const auto* p = std::get_if<model::Paragraph>(&block.kind)) {
      for (const model::Run& run : p->runs) text += run.text;
    }
  }
  return text;
}

// The second argument goes unescaped into w:tcPr, so it has to be well-formed cell property XML.
// An empty text still goes through para(), which is how the merged cells below are written.
std::string tc(const std::string& text, const std::string& tcpr = "") {
  return "<w:tc><w:tcPr>" + tcpr + "</w:tcPr>" + para(text) + "</w:tc>";
}

// Twenty twips make a point, so the default of 2000 gives columns of 100 pt, the number the width
// checks below expect.
std::string grid(int columns, int twips = 2000) {
  std::string out = "<w:tblGrid>";
  for (int i = 0; i < columns; ++i) out += "<w:gridCol w:w=\"" + std::to_string(twips) + "\"/>";
  return out + "</w:tblGrid>";
}

TEST(TableBorders, SidesReadWidthColourAndDash) {
  struct Case {
    DocxBorder border;
    double width;
    model::Rgb color;
    model::DashStyle dash;
  };
  // Sizes are eighths of a point: 4 gives 0.5 and 16 gives 2.0, while a missing size gives 0.
  // Style names are matched with their case, so "Dashed" falls back to a solid line, and both
  // "auto" and the five-digit "00FF0" come out black. A line is still returned in each of these
  // cases.
  const std::vector<Case> cases = {
      {{.val = "single", .size = 4, .color = "FF0000"}, 0.5, {255, 0, 0}, model::DashStyle::Solid},
      {{.val = "thinThickSmallGap", .size = 8}, 1.0, {0, 0, 0}, model::DashStyle::Double},
      {{.val = "dashSmallGap", .color = "auto"}, 0.0, {0, 0, 0}, model::DashStyle::Dash},
      {{.val = "Dashed", .size = 16, .color = "00FF0"}, 2.0, {0, 0, 0}, model::DashStyle::Solid},
      {{.val = "dotDotDash"}, 0.0, {0, 0, 0}, model::DashStyle::DashDotDot},
  };
  for (const Case& c : cases) {
    const auto line = read_border_side(c.border);
    ASSERT_TRUE(line) << *c.border.val;
    EXPECT_EQ(line->width, c.width) << *c.border.val;
    EXPECT_EQ(line->color, c.color) << *c.border.val;
    EXPECT_EQ(line->dash, c.dash) << *c.border.val;
  }
}

TEST(TableBorders, SettingsTellInheritedFromRemoved) {
  // Only a missing element is Unspecified, which leaves room for a border from elsewhere; "none"
  // and "nil" remove the border even where a size is given.
  EXPECT_EQ(read_table_border_setting(std::nullopt).kind, BorderSetting::Kind::Unspecified);
  EXPECT_EQ(read_table_border_setting(DocxBorder{.val = "none", .size = 8}).kind, BorderSetting::Kind::NoBorder);
  EXPECT_EQ(read_table_border_setting(DocxBorder{.val = "nil"}).kind, BorderSetting::Kind::NoBorder);
  // An element that is there but has no val counts as a removed border, not as an unspecified one.
  EXPECT_EQ(read_table_border_setting(DocxBorder{.size = 8}).kind, BorderSetting::Kind::NoBorder);
  const BorderSetting line = read_table_border_setting(DocxBorder{.val = "single", .size = 8});
  EXPECT_EQ(line.kind, BorderSetting::Kind::Border);
  EXPECT_EQ(line.line.width, 1.0);
}

TEST(TableSpans, SpansAreAtLeastOneAndStayInsideTheGrid) {
  struct Case {
    std::optional<std::int64_t> stated;
    std::uint64_t column;
    std::uint32_t span;
  };
  // The span is cut to the columns left of the 1024: at column 2 a stated 4000000000 becomes 1024
  // - 2 = 1022, and at column 1022 a stated 5 becomes 2. Missing, zero and negative spans become
  // 1, and so does a span at column 1024, where no room is left.
  const std::vector<Case> cases = {
      {std::nullopt, 0, 1}, {0, 0, 1},    {-1, 3, 1},          {3, 2, 3},
      {4000000000, 2, 1022}, {5, 1024, 1}, {5, 1022, 2}, {INT64_MAX, 0, 1024},
  };
  for (const Case& c : cases) {
    // The -99 only marks a missing span in the failure message.
    EXPECT_EQ(sound_grid_span(c.stated, c.column, 1024), c.span) << c.stated.value_or(-99) << " at " << c.column;
  }
}

TEST(TableColumnWidths, GridCellWidthsAndTableWidth) {
  const std::vector<double> grid = {2000, 2000};  // 100 pt each
  const std::vector<std::vector<WidthCell>> fixed50 = {
      {{.fixed_width = 50, .grid_column = 0}, {.fixed_width = 50, .grid_column = 1}}};
  // A stated table width of 150 pt is below the grid's 200, so the two equal columns shrink to 75
  // each. A width of 250 does not stretch them past the grid's 100.
  EXPECT_EQ(resolve_column_widths(grid, 150.0, fixed50), (std::vector<double>{75, 75}));
  EXPECT_EQ(resolve_column_widths(grid, 250.0, fixed50), (std::vector<double>{100, 100}));
  EXPECT_EQ(resolve_column_widths(grid, std::nullopt, fixed50), (std::vector<double>{100, 100}));
  const std::vector<std::vector<WidthCell>> unfixed = {{{.grid_column = 0}, {.grid_column = 1}}};
  // With no cell of fixed width, the stated table width of 150 has no effect and the grid stands.
  EXPECT_EQ(resolve_column_widths(grid, 150.0, unfixed), (std::vector<double>{100, 100}));
  const std::vector<std::vector<WidthCell>> mixed = {
      {{.fixed_width = 50, .grid_column = 0}, {.fixed_width = 150, .grid_column = 1}}};
  // Cell widths that disagree with the grid but add up to the same 200 pt leave the grid's columns
  // as they are.
  EXPECT_EQ(resolve_column_widths(grid, std::nullopt, mixed), (std::vector<double>{100, 100}));
  // Without a grid there are no columns to size, even though the row has cells.
  EXPECT_TRUE(resolve_column_widths({}, std::nullopt, unfixed).empty());
}

TEST(TableColumnWidths, OverflowingStatedWidthsFollowTheText) {
  const std::vector<double> grid = {2000, 2000};
  const std::vector<std::vector<WidthCell>> wide = {
      {{.fixed_width = 150, .grid_column = 0}, {.fixed_width = 150, .grid_column = 1}}};
  // Builds a measuring callback that answers by cell index and ignores the row. The widths are
  // captured by value because the parameter is gone when the callback runs.
  const auto measures = [](std::vector<std::optional<double>> widths) {
    return [widths](std::size_t, std::size_t i, bool& measured) {
      measured = true;
      return widths[i];
    };
  };
  struct Case {
    std::vector<std::optional<double>> narrowest;
    std::vector<double> expected;
  };
  // The stated widths add up to 300 pt on a 200 pt grid. Needs of 40 and 60 make 100, so 200 lies
  // halfway: 40 + 0.5 × 110 = 95 and 60 + 0.5 × 90 = 105. Needs of 120 and 130 already pass 200
  // and are kept whole. With one need unknown, each column gets 150 × 200 / 300 = 100.
  const std::vector<Case> cases = {
      {{40, 60}, {95, 105}},      // halfway between the text's needs and the stated widths
      {{120, 130}, {120, 130}},   // the text needs more than the table: its needs stand
      {{40, std::nullopt}, {100, 100}},  // unmeasurable: the stated widths scaled to the grid
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_column_widths(grid, std::nullopt, wide, measures(c.narrowest)), c.expected);
  }
  const MinContentWidth unmeasured = [](std::size_t, std::size_t, bool&) { return std::optional<double>(10); };
  EXPECT_EQ(resolve_column_widths(grid, std::nullopt, wide, unmeasured), (std::vector<double>{100, 100}));
}

TEST(TableColumnWidths, NarrowestCellWidthIsItsWidestWord) {
  // Each text becomes a run of its own within a single paragraph, which lets the cases below split
  // a word across runs. Passing no size leaves the runs without one.
  const auto cell = [](std::vector<std::string> texts, std::optional<double> size = 10.0) {
    model::Paragraph paragraph;
    for (std::string& text : texts) {
      model::Run run;
      run.text = std::move(text);
      run.style.font_family = "DejaVu Sans";
      run.style.size = size;
      paragraph.runs.push_back(std::move(run));
    }
    return std::vector<model::Block>{model::Block{std::move(paragraph)}};
  };
  bool measured = false;
  const auto word = cell_min_content_width(cell({"abcd"}), std::nullopt, measured);
  // The first word doubles as a probe for the font: with no width for it, the comparisons below
  // would have nothing to stand on.
  if (!word) GTEST_SKIP() << "DejaVu Sans cannot be measured";
  EXPECT_TRUE(measured);
  const auto two_words = cell_min_content_width(cell({"ab abcd"}), std::nullopt, measured);
  // A run boundary is no place to break, so "ab" and "cd" count as one word. Its width is compared
  // with a tolerance, as it may be summed from two pieces.
  const auto split_runs = cell_min_content_width(cell({"ab", "cd"}), std::nullopt, measured);
  // A run holding only a space does end the word, so the widest word is "abcd" again.
  const auto spaced_runs = cell_min_content_width(cell({"abcd", " ", "ab"}), std::nullopt, measured);
  const auto no_break = cell_min_content_width(cell({"ab\u00A0abcd"}), std::nullopt, measured);
  // These characters may break between one another, so the cell needs room for one of them. The
  // insets are top, right, bottom, left, which adds 1 + 1 = 2 pt at the sides.
  const auto cjk = cell_min_content_width(cell({"\u4E00\u4E00\u4E00"}), model::Insets{0, 1, 0, 1}, measured);
  ASSERT_TRUE(two_words && split_runs && spaced_runs && no_break);
  EXPECT_DOUBLE_EQ(*two_words, *word);
  EXPECT_DOUBLE_EQ(*spaced_runs, *word);
  EXPECT_NEAR(*split_runs, *word, 1e-9);
  EXPECT_GT(*no_break, *word);
  // An empty cell already takes 10.8, as checked below, so a cell with a word must come out wider.
  EXPECT_GT(*word, 10.8);
  if (cjk) {
    EXPECT_LT(*cjk, 2 + 2 * 10.0);  // one unit wide, not three
  }
  // A fresh flag is needed, since the earlier calls have already set the other one. An empty cell
  // measures no text and must leave it false.
  bool untouched = false;
  EXPECT_EQ(cell_min_content_width({}, std::nullopt, untouched), 10.8);
  EXPECT_FALSE(untouched);
  // Text without a font size cannot be measured, so no width comes back instead of a guess.
  EXPECT_FALSE(cell_min_content_width(cell({"abcd"}, std::nullopt), std::nullopt, measured));
  // The ideographic space U+3000 is a place to break; U+202F, the narrow no-break space, is not.
  EXPECT_TRUE(is_breaking_whitespace(0x3000));
  EXPECT_FALSE(is_breaking_whitespace(0x202F));
}

TEST(TableConversion, DefaultMarginsComeFromTheTableOrWordsDefault) {
  // The string closes w:tbl itself, so each use below opens the table and adds only its
  // properties.
  const std::string rows = grid(1) + "<w:tr>" + tc("x") + "</w:tr></w:tbl>";
  const model::Table plain = parse_table("<w:tbl><w:tblPr/>" + rows);
  EXPECT_EQ(plain.default_cell_margins, (model::Insets{.top = 0, .right = 0.48, .bottom = 0, .left = 0.48}));
  const model::Table own = parse_table(
      "<w:tbl><w:tblPr><w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"50\" "
      "w:type=\"pct\"/></w:tblCellMar></w:tblPr>" + rows);
  // The side not stated in twips keeps Word's default.
  EXPECT_EQ(own.default_cell_margins, (model::Insets{.top = 0, .right = 0.48, .bottom = 0, .left = 5.4}));
}

TEST(TableConversion, PicturesLaidOutInACellHoldItsRowOpen) {
  const std::string picture =
      "<w:p><w:r><w:drawing><wp:anchor xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "simplePos=\"0\" relativeHeight=\"1\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
      "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset>"
      "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
      "<wp:extent cx=\"635000\" cy=\"635000\"/><wp:wrapSquare wrapText=\"bothSides\"/><wp:docPr id=\"1\" name=\"p\"/>"
      "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:blipFill><a:blip r:embed=\"rIdX\"/>"
      "</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>";
  // The rule is spliced in as a further attribute of w:trHeight, so the two rows differ in nothing
  // but hRule.
  const auto row = [&](const std::string& rule) {
    return "<w:tr><w:trPr><w:trHeight w:val=\"400\"" + rule + "/></w:trPr><w:tc>" + picture + "</w:tc>" + tc("x") +
           "</w:tr>";
  };
  const model::Table table = parse_table("<w:tbl>" + grid(2) + row("") + row(" w:hRule=\"exact\"") + "</w:tbl>");
  ASSERT_EQ(table.rows.size(), 2u);
  // The picture is 635000 EMU tall, and 635000 / 12700 = 50 pt. That raises the row's minimum
  // above its stated 400 twips, or 20 pt. The exact row below stays at 20 and lets the picture
  // overrun it.
  EXPECT_EQ(table.rows[0].min_height, 50.0);
  EXPECT_EQ(table.rows[1].exact_height, 20.0);
  EXPECT_FALSE(table.rows[1].min_height);
}

TEST(TableConversion, RowHeightsFollowTheirRule) {
  // The same 400 twips are read three ways: "exact" sets exact_height, no rule sets min_height,
  // and "auto" sets neither. The two heights are never both set here.
  const model::Table table = parse_table(
      "<w:tbl>" + grid(1) +
      "<w:tr><w:trPr><w:trHeight w:val=\"400\" w:hRule=\"exact\"/><w:cantSplit/></w:trPr>" + tc("a") + "</w:tr>"
      "<w:tr><w:trPr><w:trHeight w:val=\"400\"/></w:trPr>" + tc("b") + "</w:tr>"
      "<w:tr><w:trPr><w:trHeight w:val=\"400\" w:hRule=\"auto\"/></w:trPr>" + tc("c") + "</w:tr></w:tbl>");
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[0].exact_height, 20.0);
  EXPECT_FALSE(table.rows[0].min_height);
  // The flag comes from w:cantSplit, which only the first row has.
  EXPECT_EQ(table.rows[0].row_flag, 1);
  EXPECT_EQ(table.rows[1].min_height, 20.0);
  EXPECT_FALSE(table.rows[1].exact_height);
  EXPECT_FALSE(table.rows[2].min_height || table.rows[2].exact_height);
  EXPECT_EQ(table.rows[2].row_flag, 0);
}

// A bordered 3 x 3 table as Word writes it: a heading cell across two columns, a cell
// merged down three rows, shading and cell margins.
TEST(TableConversion, WordTableWithSpansMergesShadingAndBorders) {
  const std::string borders =
      "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:color=\"000000\"/><w:bottom w:val=\"single\" w:sz=\"4\"/>"
      "<w:left w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/>"
      "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"dashed\" w:sz=\"8\" w:color=\"FF0000\"/></w:tblBorders>";
  const model::Table table = parse_table(
      "<w:tbl><w:tblPr><w:jc w:val=\"center\"/>" + borders + "</w:tblPr>" + grid(3) +
      "<w:tr><w:trPr><w:tblHeader/></w:trPr>" + tc("Head", "<w:gridSpan w:val=\"2\"/><w:shd w:val=\"clear\" w:fill=\"D9E2F3\"/>") +
      tc("Tall", "<w:vMerge w:val=\"restart\"/><w:vAlign w:val=\"center\"/>") + "</w:tr>"
      "<w:tr>" + tc("a", "<w:tcMar><w:top w:w=\"40\" w:type=\"dxa\"/></w:tcMar>") +
      tc("b", "<w:tcBorders><w:left w:val=\"nil\"/></w:tcBorders>") + tc("", "<w:vMerge/>") + "</w:tr>"
      "<w:tr>" + tc("c") + tc("d") + tc("", "<w:vMerge w:val=\"continue\"/>") + "</w:tr></w:tbl>");
  EXPECT_EQ(table.alignment, 1);
  EXPECT_EQ(table.header_rows, 1u);
  EXPECT_EQ(table.column_widths, (std::vector<double>{100, 100, 100}));
  ASSERT_EQ(table.rows.size(), 3u);
  // Two cells fill the three columns: the heading takes two of them and "Tall" the third.
  ASSERT_EQ(table.rows[0].cells.size(), 2u);
  const model::TableCell& head = table.rows[0].cells[0];
  EXPECT_EQ(head.colspan, 2u);
  EXPECT_EQ(head.fill, (model::Rgb{0xD9, 0xE2, 0xF3}));
  const model::TableCell& tall = table.rows[0].cells[1];
  EXPECT_EQ(cell_text(tall), "Tall");
  // Both a bare w:vMerge and one with "continue" carry the merge on, so the cell covers all three
  // rows.
  EXPECT_EQ(tall.rowspan, 3u);
  EXPECT_EQ(tall.vertical_alignment, 1);
  ASSERT_TRUE(tall.borders);
  EXPECT_EQ(tall.borders->bottom->width, 0.5);  // reaches the last row: the table's bottom
  // The cell's left side lies inside the table, so it takes the dashed insideV and not the table's
  // left border.
  EXPECT_EQ(tall.borders->left->dash, model::DashStyle::Dash);

  // A cell swallowed by a merge has no entry of its own, so the last two rows list two cells each,
  // though their XML has three.
  ASSERT_EQ(table.rows[1].cells.size(), 2u);
  const model::TableCell& a = table.rows[1].cells[0];
  // The row's top-aligned cells share the largest top margin.
  EXPECT_EQ(a.margins, (model::Insets{.top = 2, .right = 0.48, .bottom = 0, .left = 0.48}));
  EXPECT_EQ(table.rows[1].cells[1].margins, (model::Insets{.top = 2, .right = 0.48, .bottom = 0, .left = 0.48}));
  const model::TableCell& b = table.rows[1].cells[1];
  ASSERT_TRUE(b.borders);
  EXPECT_FALSE(b.borders->left);  // the cell's own nil wins over insideV
  // The right side of "b" faces the merged cell, so it is an inner side and gets the red insideV.
  EXPECT_EQ(b.borders->right->color, (model::Rgb{255, 0, 0}));
  EXPECT_EQ(a.borders->left->width, 0.5);
  EXPECT_EQ(a.borders->right->dash, model::DashStyle::Dash);
  EXPECT_EQ(cell_text(table.rows[2].cells[1]), "d");
  EXPECT_EQ(table.rows[2].cells.size(), 2u);
}

TEST(TableConversion, OrphanAndMisspelledContinueCellsStayOrdinary) {
  const model::Table table = parse_table(
      "<w:tbl>" + grid(3) +
      "<w:tr>" + tc("x") + tc("orphan", "<w:vMerge w:val=\"continue\"/>") + tc("z") + "</w:tr>"
      "<w:tr>" + tc("p") + tc("Cap", "<w:vMerge w:val=\"Continue\"/>") + tc("r") + "</w:tr>"
      "<w:tr>" + tc("s", "<w:vMerge w:val=\"restart\"/>") + tc("t") + tc("u") + "</w:tr>"
      "<w:tr>" + tc("", "<w:vMerge/>") + tc("v") + tc("w") + "</w:tr>"
      "<w:tr>" + tc("", "<w:vMerge w:val=\"continue\"/>") + tc("v2") + tc("w2") + "</w:tr>"
      "<w:tr>" + tc("g") + tc("h") + tc("i") + "</w:tr>"
      "<w:tr>" + tc("late", "<w:vMerge w:val=\"continue\"/>") + tc("y") + tc("q") + "</w:tr></w:tbl>");
  ASSERT_EQ(table.rows.size(), 7u);
  const auto texts = [&](std::size_t r) {
    std::vector<std::string> out;
    for (const model::TableCell& cell : table.rows[r].cells) out.push_back(cell_text(cell));
    return out;
  };
  EXPECT_EQ(texts(0), (std::vector<std::string>{"x", "orphan", "z"}));
  EXPECT_EQ(table.rows[0].cells[1].rowspan, 1u);
  EXPECT_EQ(texts(1), (std::vector<std::string>{"p", "Cap", "r"}));
  // The restart row and the two continue rows below it make 3, and those two rows then list only
  // their other cells.
  EXPECT_EQ(table.rows[2].cells[0].rowspan, 3u);
  EXPECT_EQ(texts(3), (std::vector<std::string>{"v", "w"}));
  EXPECT_EQ(texts(4), (std::vector<std::string>{"v2", "w2"}));
  // A merge ends at the first row without a continue; one after that gap is ordinary.
  EXPECT_EQ(texts(6), (std::vector<std::string>{"late", "y", "q"}));
  EXPECT_EQ(table.rows[6].cells[0].rowspan, 1u);
}

TEST(TableConversion, HugeAndZeroGridSpansAreBounded) {
  const model::Table table = parse_table(
      "<w:tbl>" + grid(3) +
      "<w:tr>" + tc("zero", "<w:gridSpan w:val=\"0\"/>") + tc("huge", "<w:gridSpan w:val=\"4000000000\"/>") +
      tc("after") + "</w:tr></w:tbl>");
  ASSERT_EQ(table.rows.at(0).cells.size(), 3u);
  EXPECT_EQ(table.rows[0].cells[0].colspan, 1u);
  // "huge" starts at column 1, after the zero span that counts as one, so it is cut to 1024 - 1 =
  // 1023. The cell after it finds no column left, yet keeps its text and a span of 1.
  EXPECT_EQ(table.rows[0].cells[1].colspan, 1023u);
  EXPECT_EQ(table.rows[0].cells[2].colspan, 1u);
  EXPECT_EQ(cell_text(table.rows[0].cells[2]), "after");
  // Bounded spans past the grid do not add columns: the widths stay the three that w:tblGrid
  // states.
  EXPECT_EQ(table.column_widths.size(), 3u);
}

TEST(TableConversion, RightToLeftTablesMirrorTheirColumns) {
  const model::Table table = parse_table(
      "<w:tbl><w:tblPr><w:bidiVisual/></w:tblPr><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"2000\"/>"
      "<w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr>" +
      tc("A", "<w:tcBorders><w:left w:val=\"single\" w:sz=\"8\"/></w:tcBorders>"
              "<w:tcMar><w:left w:w=\"20\" w:type=\"dxa\"/><w:right w:w=\"40\" w:type=\"dxa\"/></w:tcMar>") +
      tc("B", "<w:gridSpan w:val=\"2\"/>") + "</w:tr></w:tbl>");
  ASSERT_EQ(table.rows.at(0).cells.size(), 2u);
  // Mirroring reverses the order of the cells, so "B" with its two columns comes first.
  EXPECT_EQ(cell_text(table.rows[0].cells[0]), "B");
  EXPECT_EQ(table.rows[0].cells[0].colspan, 2u);
  const model::TableCell& a = table.rows[0].cells[1];
  EXPECT_EQ(cell_text(a), "A");
  ASSERT_TRUE(a.borders);
  // Left and right change places within each cell too: the left border becomes the right one, and
  // the margins of 20 and 40 twips end up as 1 pt right and 2 pt left.
  EXPECT_TRUE(a.borders->right);
  EXPECT_FALSE(a.borders->left);
  EXPECT_EQ(a.margins->left, 2.0);
  EXPECT_EQ(a.margins->right, 1.0);
  // The grid of 1000, 2000 and 3000 twips is 50, 100 and 150 pt, read from the far end.
  EXPECT_EQ(table.column_widths, (std::vector<double>{150, 100, 50}));
}


TEST(FloatingTables, PositionsAnchorsAndDistances) {
  EXPECT_EQ(position_twips_to_points(2880), 144.0);
  EXPECT_EQ(position_twips_to_points(-720), -36.0);
  // The fraction of a twip is dropped before dividing: 1439 / 20 = 71.95, not 71.995. Values
  // beyond 32 bits are held at the limits of a signed integer.
  EXPECT_EQ(position_twips_to_points(1439.9), 71.95);
  EXPECT_EQ(position_twips_to_points(1e12), 2147483647 / 20.0);
  EXPECT_EQ(position_twips_to_points(-1e12), -2147483648.0 / 20.0);
  for (const char* word : {"left", "start", "top"}) EXPECT_EQ(parse_position_alignment(word), 0) << word;
  EXPECT_EQ(parse_position_alignment("center"), 1);
  for (const char* word : {"right", "end", "bottom"}) EXPECT_EQ(parse_position_alignment(word), 2) << word;
  // 255 stands for no known alignment, and case matters, so "Center" is not taken for "center".
  for (const char* word : {"inside", "Center", ""}) EXPECT_EQ(parse_position_alignment(word), 255) << word;
  EXPECT_EQ(parse_position_anchor("page"), 0);
  EXPECT_EQ(parse_position_anchor("margin"), 1);
  EXPECT_EQ(parse_position_anchor("column"), 2);
  EXPECT_EQ(parse_position_anchor(std::nullopt), 2);

  // parse_table cannot serve here, because a table with w:tblpPr arrives as a boxed FloatingTable
  // and not as a plain Table block.
  auto parsed = parse_docx(testing::zip_parts(testing::word_package(
      "<w:tbl><w:tblPr><w:tblpPr w:leftFromText=\"-100\" w:rightFromText=\"180\" w:topFromText=\"40\" "
      "w:vertAnchor=\"text\" w:horzAnchor=\"page\" w:tblpX=\"2880\" w:tblpY=\"-720\"/></w:tblPr>" + grid(1) +
      "<w:tr>" + tc("floating") + "</w:tr></w:tbl>" + para("after"))));
  ASSERT_TRUE(parsed);
  const model::Page& page = parsed->document.pages.at(0);
  const model::FlowPage& flow = std::holds_alternative<model::page::Flow>(page.kind)
                                    ? std::get<model::page::Flow>(page.kind).section
                                    : std::get<model::page::FlowContinuous>(page.kind).section;
  const auto* floating = std::get_if<model::Box<model::FloatingTable>>(&flow.blocks.at(0).kind);
  ASSERT_NE(floating, nullptr);
  const model::FloatingTable& table = **floating;
  EXPECT_EQ(table.x, 144.0);
  EXPECT_EQ(table.y, -36.0);
  // A negative distance, here -100 twips, is raised to zero, while 180 and 40 twips give 9 and 2
  // pt.
  EXPECT_EQ(table.distance_left, 0.0);
  EXPECT_EQ(table.distance_right, 9.0);
  EXPECT_EQ(table.distance_top, 2.0);
  EXPECT_EQ(table.from_paragraph, 1);
  EXPECT_EQ(cell_text(table.table.rows.at(0).cells.at(0)), "floating");
}

}  // namespace
}  // namespace tables_test
}  // namespace kestrevane::parser::docx

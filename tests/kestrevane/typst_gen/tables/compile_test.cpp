// Real tables through the generator and the engine: their text lands in the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "kestrevane/compile/office_world.h"
#include "kestrevane/pictures/png_fallback.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/render/typst_fonts.h"
#include "tests/kestrevane/render/test_support.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::paragraph_block;

model::LineStyle solid(double width) {
  model::LineStyle line;
  line.width = width;
  return line;
}

model::Table bordered_grid(std::vector<std::vector<std::string>> texts) {
  model::Table table;
  table.column_widths.assign(texts.front().size(), 120);
  for (const auto& row_texts : texts) {
    model::TableRow row;
    for (const auto& text : row_texts) {
      model::TableCell cell;
      cell.blocks.push_back(paragraph_block(text));
      cell.borders = model::CellBorders{solid(1), solid(1), solid(1), solid(1)};
      row.cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

model::Table sheet_grid() {
  model::Table table = bordered_grid({{"Region", "Sales", "Trend"}, {"North", "1200", "up"}, {"South", "950", "#x["}});
  table.tri_state = model::TriState::On;
  table.flags[2] = 1;  // gridlines
  table.header_rows = 1;
  table.rows[0].cells[0].fill = model::Rgb{221, 235, 247};
  table.rows[1].cells[1].data_bar = model::DataBar{60, model::Rgb{99, 142, 198}};
  table.rows[2].cells[2].icon = "#x[";
  table.rows[1].cells[2].sparkline = model::Sparkline{{1, 4, 2, 5, 3}, model::Rgb{0, 0, 200}};
  table.rows[2].cells[0].borders->bottom->dash = model::DashStyle::Double;
  for (auto& row : table.rows) row.exact_height = 20;
  return table;
}

// An A4 sheet page with 54 pt margins holding `table`.
model::SheetPage a4_sheet(model::Table table) {
  model::SheetPage sheet;
  sheet.width = 595.28;
  sheet.height = 841.89;
  sheet.margins.top = sheet.margins.bottom = sheet.margins.left = sheet.margins.right = 54;
  sheet.table = std::move(table);
  return sheet;
}

// A header row and `rows` rows of region, sales and status.
std::vector<std::vector<std::string>> sales_texts(int rows) {
  std::vector<std::vector<std::string>> texts{{"Region", "Sales", "Status"}};
  for (int r = 1; r <= rows; ++r) texts.push_back({"North" + std::to_string(r), std::to_string(100 * r), "Open"});
  return texts;
}

struct Compiled {
  std::vector<std::uint8_t> pdf;
  std::vector<render::testing::Word> words;
};

std::optional<Compiled> compile(const markup::GeneratedTypst& generated) {
  auto world = compile::build_office_world(generated.markup, generated.image_files, render::bundled_fonts(), nullptr);
  EXPECT_TRUE(world.ok());
  if (!world) return std::nullopt;
  auto pdf = render::compile_and_export_pdf(*world, {});
  EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? std::string() : pdf.error()) << "\n" << generated.markup;
  if (!pdf) return std::nullopt;
  Compiled out{pdf->pdf, {}};
  if (auto words = render::testing::pdf_words(pdf->pdf)) out.words = *words;
  if (const char* path = std::getenv("QV_TABLES_PDF")) render::testing::write_bytes(path, pdf->pdf);
  return out;
}

const render::testing::Word* find(const Compiled& compiled, std::string_view text) {
  for (const auto& word : compiled.words) {
    if (word.text == text) return &word;
  }
  return nullptr;
}

TEST(TablesCompile, BorderedGridKeepsItsCellsInRowsAndColumns) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  std::vector<model::Block> blocks;
  blocks.push_back(model::Block{bordered_grid({{"A1", "B1"}, {"A2", "B2"}})});
  blocks.push_back(paragraph_block("Between"));
  blocks.push_back(model::Block{sheet_grid()});
  const markup::GeneratedTypst generated = testing::generate(testing::flow_document({testing::a4_section(std::move(blocks))}));
  EXPECT_NE(generated.markup.find("<zvk-excel-fill-0-1>"), std::string::npos);
  const auto compiled = compile(generated);
  ASSERT_TRUE(compiled);
  const auto* a1 = find(*compiled, "A1");
  const auto* b1 = find(*compiled, "B1");
  const auto* a2 = find(*compiled, "A2");
  const auto* b2 = find(*compiled, "B2");
  ASSERT_TRUE(a1 && b1 && a2 && b2);
  EXPECT_NEAR(a1->y_min, b1->y_min, 1.0);
  EXPECT_GT(b1->x_min, a1->x_max);
  EXPECT_GT(a2->y_min, a1->y_max);
  EXPECT_NEAR(a2->y_min, b2->y_min, 1.0);
  // The icon text is typeset as written.
  EXPECT_TRUE(find(*compiled, "#x[")) << "words: " << compiled->words.size();
  EXPECT_TRUE(find(*compiled, "1200"));
}

TEST(TablesCompile, SheetPageGridWithGraphicsCompiles) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  model::SheetPage sheet = a4_sheet(sheet_grid());
  sheet.table.width = 0.75;
  sheet.table.flags[1] = 1;
  model::Document document;
  document.pages.push_back(model::Page{sheet});
  const markup::GeneratedTypst generated = testing::generate(document);
  EXPECT_NE(generated.markup.find("<zvk-excel-fill-0-0.75>"), std::string::npos);
  const auto compiled = compile(generated);
  ASSERT_TRUE(compiled);
  const auto* region = find(*compiled, "Region");
  const auto* north = find(*compiled, "North");
  ASSERT_TRUE(region && north);
  EXPECT_LT(region->y_max, north->y_min);
  EXPECT_TRUE(find(*compiled, "1200"));
}

// Dark runs across most of the table's width, one per horizontal rule, in a 144 dpi gray
// raster of the first page.
int horizontal_rules(const std::vector<std::uint8_t>& pdf, std::size_t min_dark) {
  render::testing::TempDir dir;
  render::testing::write_bytes(dir.path() / "t.pdf", pdf);
  const auto result = render::testing::run_command("pdftoppm -r 144 -gray -f 1 -l 1 -singlefile " +
                                                   (dir.path() / "t.pdf").string() + " " +
                                                   (dir.path() / "page").string());
  const auto pgm = render::testing::read_bytes(dir.path() / "page.pgm");
  if (pgm.size() < 16) return -1;
  // "P5", then width, height and the largest value, each after white space, then one
  // white-space byte and a byte per pixel.
  std::size_t at = 2;
  std::size_t fields[3] = {0, 0, 0};
  for (std::size_t& value : fields) {
    while (at < pgm.size() && std::isspace(pgm[at])) ++at;
    while (at < pgm.size() && std::isdigit(pgm[at])) value = value * 10 + (pgm[at++] - '0');
  }
  ++at;
  const std::size_t width = fields[0];
  const std::size_t height = fields[1];
  if (pgm.size() < at + width * height) return -1;
  int rules = 0;
  bool in_rule = false;
  for (std::size_t y = 0; y < height; ++y) {
    std::size_t dark = 0;
    for (std::size_t x = 0; x < width; ++x) dark += pgm[at + y * width + x] < 128 ? 1 : 0;
    const bool rule = dark >= min_dark;
    if (rule && !in_rule) ++rules;
    in_rule = rule;
  }
  return rules;
}

// Cells as a word processor writes them: a named family, a size, spacing after and a
// line multiple, one centred header row and a merged cell.
model::Table word_table() {
  model::Table table = bordered_grid({{"Item", "Quantity", "Notes"},
                                      {"Apples", "12", "Picked in the autumn, kept cool"},
                                      {"", "7", ""}});
  table.header_rows = 1;
  table.default_cell_margins = model::Insets{0, 5.4, 0, 5.4};
  for (auto& row : table.rows) {
    for (auto& cell : row.cells) {
      auto& paragraph = std::get<model::Paragraph>(cell.blocks.front().kind);
      paragraph.style.space_after = 8;
      paragraph.style.line_spacing = model::LineSpacing{0, 1.08};
      for (auto& run : paragraph.runs) {
        run.style.font_family = "Calibri";
        run.style.size = 11;
      }
    }
  }
  for (auto& cell : table.rows[0].cells) {
    std::get<model::Paragraph>(cell.blocks.front().kind).style.alignment = 1;
    cell.fill = model::Rgb{217, 217, 217};
  }
  table.rows[1].cells[0].rowspan = 2;
  table.rows[2].cells.erase(table.rows[2].cells.begin());
  return table;
}

TEST(TablesCompile, WordProcessorTableKeepsItsText) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  std::vector<model::Block> blocks;
  blocks.push_back(testing::paragraph_block("Before"));
  blocks.push_back(model::Block{word_table()});
  blocks.push_back(testing::paragraph_block("After"));
  const markup::GeneratedTypst generated = testing::generate(testing::flow_document({testing::a4_section(std::move(blocks))}));
  const auto compiled = compile(generated);
  ASSERT_TRUE(compiled);
  const auto* item = find(*compiled, "Item");
  const auto* apples = find(*compiled, "Apples");
  const auto* twelve = find(*compiled, "12");
  const auto* seven = find(*compiled, "7");
  const auto* after = find(*compiled, "After");
  ASSERT_TRUE(item && apples && twelve && seven && after);
  EXPECT_LT(item->y_max, apples->y_min);
  // The merged first cell pushes the last row's cells one column to the right.
  EXPECT_NEAR(seven->x_min, twelve->x_min, 1.0);
  EXPECT_GT(seven->y_min, twelve->y_max);
  EXPECT_LT(seven->y_max, after->y_min);
}

TEST(TablesCompile, SingleBordersDrawSeparateRules) {
  if (!render::testing::tool_available("pdftoppm") || !render::testing::tool_available("pdftotext")) {
    GTEST_SKIP() << "poppler tools missing";
  }
  std::vector<model::Block> blocks;
  blocks.push_back(model::Block{bordered_grid({{"A1", "B1"}, {"A2", "B2"}})});
  const markup::GeneratedTypst generated = testing::generate(testing::flow_document({testing::a4_section(std::move(blocks))}));
  const auto compiled = compile(generated);
  ASSERT_TRUE(compiled);
  // Two 120 pt columns are 480 px wide at 144 dpi.
  EXPECT_GE(horizontal_rules(compiled->pdf, 400), 3);
}

// Each bound border drawing written back in place of its references: the markup as it
// reads without the bindings.
std::string without_bindings(const std::string& markup) {
  testing::SplitBindings split = testing::split_bindings(markup, "zvk-sheet-paint-");
  for (const auto& [name, value] : split.bound) {
    // "[drawing]" stands at "#name;".
    split.rest = testing::replaced_all(std::move(split.rest), "#" + name + ";", value.substr(1, value.size() - 2));
  }
  return split.rest;
}

// Sheets bind their repeated cell border drawings once before the table, which must leave
// every word where the same drawings written into each cell put it.
TEST(TablesCompile, SheetBordersBoundOnceLeaveThePageAsWrittenPerCell) {
  if (!render::testing::tool_available("pdftoppm") || !render::testing::tool_available("pdftotext")) {
    GTEST_SKIP() << "poppler tools missing";
  }
  const std::vector<std::vector<std::string>> texts = sales_texts(11);
  model::SheetPage sheet = a4_sheet(bordered_grid(texts));
  sheet.table.tri_state = model::TriState::On;
  sheet.table.flags[1] = 1;
  sheet.table.width = 0.75;
  sheet.table.header_rows = 1;
  for (auto& row : sheet.table.rows) row.exact_height = 20;
  std::get<model::Paragraph>(sheet.table.rows[0].cells[1].blocks.front().kind).style.alignment = 1;
  std::get<model::Paragraph>(sheet.table.rows[3].cells[1].blocks.front().kind).style.alignment = 2;
  model::Document document;
  document.pages.push_back(model::Page{sheet});
  const markup::GeneratedTypst bound = testing::generate(document);
  markup::GeneratedTypst unfolded = bound;
  unfolded.markup = without_bindings(bound.markup);
  ASSERT_NE(unfolded.markup, bound.markup) << "no drawing was bound";
  EXPECT_EQ(unfolded.markup.find("zvk-sheet-paint-"), std::string::npos) << unfolded.markup;
  // No cell writes a border line of its own.
  const std::string cells = bound.markup.substr(bound.markup.find("#table("));
  EXPECT_EQ(cells.find("#place("), std::string::npos) << bound.markup;

  const auto compiled = compile(bound);
  const auto reference = compile(unfolded);
  ASSERT_TRUE(compiled && reference);
  ASSERT_EQ(compiled->words.size(), 3u * texts.size());
  testing::expect_same_words(compiled->words, reference->words);
  // The bound drawings are drawn: a rule above each row and one below the last.
  EXPECT_EQ(horizontal_rules(compiled->pdf, 300), static_cast<int>(texts.size()) + 1);
  EXPECT_EQ(horizontal_rules(compiled->pdf, 300), horizontal_rules(reference->pdf, 300));
}

// Sheets bind each distinct text style of their cells once; the runs then set only their
// own tracking, and every word stands where the style written out in full puts it.
TEST(TablesCompile, SheetRunStylesBoundOnceLeaveThePageAsWrittenPerCell) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const std::vector<std::vector<std::string>> texts = sales_texts(9);
  model::SheetPage sheet = a4_sheet(bordered_grid(texts));
  sheet.table.flags[1] = 1;
  sheet.table.width = 0.75;
  for (std::size_t r = 0; r < sheet.table.rows.size(); ++r) {
    model::TableRow& row = sheet.table.rows[r];
    row.exact_height = 20;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      model::TextStyle& style = std::get<model::Paragraph>(row.cells[c].blocks.front().kind).runs.front().style;
      style.font_family = "Calibri";
      style.size = 11;
      style.color = model::Rgb{0, 0, 0};
      if (r == 0) style.bold = model::TriState::On;
      if (c == 2) style.color = model::Rgb{192, 0, 0};
      if (r == 4 && c == 0) style.letter_spacing = 1.5;
    }
  }
  model::Document document;
  document.pages.push_back(model::Page{sheet});
  const markup::GeneratedTypst bound = testing::generate(document);
  markup::GeneratedTypst unfolded = bound;
  unfolded.markup = testing::written_out(bound.markup, "zvk-sheet-");
  EXPECT_EQ(unfolded.markup.find("zvk-sheet-text-"), std::string::npos) << unfolded.markup;
  EXPECT_EQ(unfolded.markup.find("zvk-sheet-cell-"), std::string::npos) << unfolded.markup;
  // Bold, plain, red and bold red; the letter spacing is the run's own.
  std::size_t definitions = 0;
  for (std::size_t at = bound.markup.find("= text.with("); at != std::string::npos;
       at = bound.markup.find("= text.with(", at + 1)) {
    ++definitions;
  }
  EXPECT_EQ(definitions, 4u) << bound.markup;
  const std::string cells = bound.markup.substr(bound.markup.find("#table("));
  EXPECT_EQ(cells.find("#text("), std::string::npos) << bound.markup;
  EXPECT_NE(cells.find("(tracking: 1.5pt)["), std::string::npos) << bound.markup;

  const auto compiled = compile(bound);
  const auto reference = compile(unfolded);
  ASSERT_TRUE(compiled && reference);
  ASSERT_EQ(compiled->words.size(), 3u * texts.size());
  testing::expect_same_words(compiled->words, reference->words);
  EXPECT_TRUE(compiled->pdf == reference->pdf) << "the PDFs differ";
}

}  // namespace
}  // namespace kestrevane::typst_gen

namespace kestrevane::typst_gen {
namespace {

// Text spilling over empty neighbours, laid out without a measurement, lands where a box as
// wide as the measured text puts it: each alignment, text shorter and longer than the spill
// width, and a cell of two lines.
TEST(TablesCompile, SpilledTextLandsWhereItsMeasuredWidthPutsIt) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  struct Case {
    std::uint8_t alignment;
    std::string text;
  };
  const Case cases[] = {
      {0, "Quarterly revenue summary for the north"}, {1, "Quarterly revenue summary for the north"},
      {2, "Quarterly revenue summary for the north"}, {0, "Short note"},
      {2, "Short note"},                              {0, "First line\nsecond line, longer than the first"},
      {1, "An extremely long title that runs past every one of the empty cells beside it"},
  };
  model::SheetPage sheet = a4_sheet({});
  sheet.table.tri_state = model::TriState::On;
  sheet.table.column_widths.assign(5, 60);
  for (const Case& c : cases) {
    model::TableRow row;
    row.exact_height = c.text.find('\n') == std::string::npos ? 15 : 30;
    row.cells.resize(5);
    model::Paragraph paragraph = testing::paragraph(c.text);
    paragraph.style.alignment = c.alignment;
    row.cells[2].blocks.push_back(model::Block{paragraph});
    row.cells[2].spill_width = c.alignment == 1 ? 180 : 120;
    sheet.table.rows.push_back(std::move(row));
  }
  model::Document document;
  document.pages.push_back(model::Page{sheet});
  const markup::GeneratedTypst unmeasured = testing::generate(document);
  ASSERT_EQ(unmeasured.markup.find("measure("), std::string::npos) << unmeasured.markup;
  markup::GeneratedTypst measured = unmeasured;
  measured.markup = testing::replaced_all(measured.markup, "#{let zvk-spill = [", "#context {let zvk-spill = [");
  measured.markup = testing::replaced_all(measured.markup, "#box(width: 10000000pt)[#box[#zvk-spill]]",
                                 "#box(width: measure(zvk-spill).width)[#zvk-spill]");
  ASSERT_NE(measured.markup, unmeasured.markup);

  const auto compiled = compile(unmeasured);
  const auto reference = compile(measured);
  ASSERT_TRUE(compiled && reference);
  ASSERT_FALSE(reference->words.empty());
  testing::expect_same_words(compiled->words, reference->words);
}

}  // namespace
}  // namespace kestrevane::typst_gen

namespace kestrevane::typst_gen {
namespace {

// A tab in a sheet cell takes the text after it to the next multiple of the tab interval
// past the text before it, as the tab-stop code measured it in the engine; the advance is
// now known before the engine, so no cell measures its pieces.
TEST(TablesCompile, TextAfterATabInASheetCellStartsAtTheNextInterval) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  struct Case {
    std::string before;  // one word, so that the page holds it as one
    std::string after;
    double interval_steps;  // the multiple of 36 pt the text after the tab starts at
  };
  // A face the engine's fonts and the package's measurement both hold.
  const Case cases[] = {
      {"Net", "one", 1},        {"Quarterly-revenue-summary", "two", 5}, {"AVAVAVAVAVAV", "three", 3},
      {"Ærø-Año-ñ", "four", 2}, {"", "five", 1},
  };
  model::SheetPage sheet = a4_sheet({});
  sheet.table.tri_state = model::TriState::On;
  sheet.table.flags[1] = 1;
  sheet.table.width = 0.75;
  sheet.table.column_widths.assign(1, 400);
  for (const Case& c : cases) {
    model::TableRow row;
    row.exact_height = 18;
    model::Paragraph paragraph = testing::paragraph("x" + c.before + "\t" + c.after);
    for (model::Run& run : paragraph.runs) {
      run.style.font_family = "DejaVu Sans Mono";
      run.style.size = 11;
    }
    model::TableCell cell;
    cell.blocks.push_back(model::Block{paragraph});
    row.cells.push_back(std::move(cell));
    sheet.table.rows.push_back(std::move(row));
  }
  model::Document document;
  document.pages.push_back(model::Page{sheet});
  const markup::GeneratedTypst generated = testing::generate(document);
  ASSERT_EQ(generated.markup.find("measure("), std::string::npos) << generated.markup;
  const auto compiled = compile(generated);
  ASSERT_TRUE(compiled);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const auto* start = find(*compiled, "x" + c.before);
    const auto* after = find(*compiled, c.after);
    ASSERT_TRUE(start && after);
    EXPECT_NEAR(after->x_min - start->x_min, 36 * c.interval_steps, 0.5);
    EXPECT_GT(after->x_min, start->x_max);
  }
}

}  // namespace
}  // namespace kestrevane::typst_gen

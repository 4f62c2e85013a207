// Real tables through the generator and the engine: their text lands in the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kestrevane/office_world.h"
#include "kestrevane/png_fallback.h"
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

struct Compiled {
  std::vector<std::uint8_t> pdf;
  std::vector<render::testing::Word> words;
};

std::optional<Compiled> compile(const GeneratedTypst& generated) {
  auto world = build_office_world(generated.markup, generated.image_files, render::bundled_fonts(), nullptr);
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
  const GeneratedTypst generated = testing::generate(testing::flow_document({testing::a4_section(std::move(blocks))}));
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

}  // namespace
}  // namespace kestrevane::typst_gen

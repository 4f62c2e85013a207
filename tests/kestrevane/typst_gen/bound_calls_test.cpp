// Repeated character and cell settings are bound once at the top of the document and
// called by name; the pages must be those of the calls written out in full.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kestrevane/compile/office_world.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/render/typst_fonts.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::a4_section;
using testing::flow_document;
using testing::generate;
using testing::paragraph_block;

// Bold is set only when asked for. Otherwise the field keeps its default, so runs with the same
// family and size carry equal styles and can share one binding.
model::Block styled_paragraph(std::string_view text, std::string_view family, double size, bool bold) {
  model::Paragraph p;
  model::Run run;
  run.text = std::string(text);
  run.style.font_family = std::string(family);
  run.style.size = size;
  if (bold) run.style.bold = model::TriState::On;
  p.runs.push_back(std::move(run));
  return model::Block{std::move(p)};
}

// Three rows of two cells. Five cells share the same four borders and the last differs only in its
// bottom width, so the table holds exactly two distinct cell settings.
model::Block bordered_table() {
  model::LineStyle line;
  line.width = 1;
  model::Table table;
  table.column_widths.assign(2, 120);
  for (int r = 0; r < 3; ++r) {
    model::TableRow row;
    for (int c = 0; c < 2; ++c) {
      model::TableCell cell;
      cell.blocks.push_back(paragraph_block("cell" + std::to_string(r) + std::to_string(c)));
      cell.borders = model::CellBorders{line, line, line, line};
      if (r == 2 && c == 1) cell.borders->bottom->width = 3;  // a second distinct cell
      row.cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  return model::Block{std::move(table)};
}

// Twelve paragraphs alternate between two run styles. The second section repeats the first of
// these styles, so a binding has to serve a later section as well as the one where the style is
// first met.
model::Document styled_document() {
  std::vector<model::Block> blocks;
  for (int i = 0; i < 6; ++i) {
    blocks.push_back(styled_paragraph("Plain words " + std::to_string(i), "Liberation Sans", 11, false));
    blocks.push_back(styled_paragraph("Bold words " + std::to_string(i), "Liberation Serif", 14, true));
  }
  blocks.push_back(bordered_table());
  return flow_document({a4_section(std::move(blocks)), a4_section({styled_paragraph("Last", "Liberation Sans", 11, false)})});
}


// On failure it records a non-fatal error and returns an empty vector, so a caller must check for
// emptiness before comparing results. The image argument stays empty because the documents built
// here hold no pictures.
std::vector<std::uint8_t> pdf_of(const std::string& markup) {
  auto world = compile::build_office_world(markup, {}, render::bundled_fonts(), nullptr);
  EXPECT_TRUE(world.ok());
  if (!world) return {};
  auto pdf = render::compile_and_export_pdf(*world, {});
  EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? std::string() : pdf.error()) << "\n" << markup;
  return pdf ? pdf->pdf : std::vector<std::uint8_t>{};
}

std::size_t count_of(const std::string& text, std::string_view needle) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(BoundCalls, EachDistinctSettingIsBoundOnceAndCalledByName) {
  const std::string markup = generate(styled_document()).markup;
  // Two run styles, two cell settings, whatever the number of runs and cells.
  EXPECT_EQ(count_of(markup, "= text.with("), 2u) << markup;
  EXPECT_EQ(count_of(markup, "= table.cell.with("), 2u) << markup;
  EXPECT_EQ(count_of(markup, "#text(font:"), 0u) << markup;
  // The opening parenthesis matters: "table.cell.with(" in the bindings does not match, so only
  // direct calls would be counted.
  EXPECT_EQ(count_of(markup, "table.cell("), 0u) << markup;
  // Bound before the first page scope opens, so that every page and header sees them.
  EXPECT_LT(markup.rfind("#let zvk-"), markup.find("#set page("));
}

TEST(BoundCalls, WrittenOutInFullTheSamePdfComesOut) {
  const std::string bound = generate(styled_document()).markup;
  const std::string full = testing::written_out(bound, "zvk-");
  // Without a binding both texts would be the same and comparing their PDFs would prove nothing.
  ASSERT_NE(full, bound) << "nothing was bound";
  EXPECT_EQ(full.find("zvk-text-"), std::string::npos) << full;
  EXPECT_EQ(full.find("zvk-cell-"), std::string::npos) << full;
  EXPECT_NE(full.find("#text(font:"), std::string::npos) << full;
  const std::vector<std::uint8_t> from_bound = pdf_of(bound);
  // pdf_of returns an empty vector when it fails, and two empty vectors would compare equal below.
  ASSERT_FALSE(from_bound.empty());
  // Compared as a single bool, so a mismatch does not print the bytes.
  EXPECT_TRUE(from_bound == pdf_of(full));
}

}  // namespace
}  // namespace kestrevane::typst_gen

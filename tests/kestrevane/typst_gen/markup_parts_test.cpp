// A long document's markup is read and evaluated in parts, side by side; its pages must
// be those of the markup read whole, byte for byte.
#include <gtest/gtest.h>

#include <optional>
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
using testing::paragraph;
using testing::paragraph_block;

// Sets keep_next so that it is held to the block after it; a cut between parts must not change
// where that pair lands on the page.
model::Block heading(std::string text) {
  model::Paragraph p = paragraph(text);
  p.style.keep_next = model::TriState::On;
  p.style.space_before = 12;
  p.runs.front().style.size = 16;
  return model::Block{std::move(p)};
}

// All four sides have the same width, so two of these in a row have equal borders and can be drawn
// as one group. long_document always writes them in pairs for that reason.
model::Block bordered(std::string text) {
  model::Paragraph p = paragraph(text);
  p.style.borders = model::ParagraphBorders{model::LineStyle{.width = 1}, model::LineStyle{.width = 1},
                                            model::LineStyle{.width = 1}, model::LineStyle{.width = 1}};
  return model::Block{std::move(p)};
}

// Items are named by list and position, so bulleted(3) holds "item 3.0", "item 3.1" and "item
// 3.2", and no two lists of the document have the same text.
model::Block bulleted(int n) {
  model::List list;
  for (int k = 0; k < 3; ++k) {
    model::ListItem item;
    item.paragraphs.push_back(paragraph("item " + std::to_string(n) + "." + std::to_string(k)));
    list.items.push_back(std::move(item));
  }
  return model::Block{std::move(list)};
}

model::Block small_table(int n) {
  model::Table table;
  table.column_widths.assign(3, 140);
  for (int r = 0; r < 2; ++r) {
    model::TableRow row;
    for (int c = 0; c < 3; ++c) {
      model::TableCell cell;
      // Cells count on across the rows: in small_table(4) the second row starts at r * 3 + c = 1 *
      // 3 + 0, which is "cell 4 3".
      cell.blocks.push_back(paragraph_block("cell " + std::to_string(n) + " " + std::to_string(r * 3 + c)));
      cell.borders = model::CellBorders{model::LineStyle{.width = 0.5}, model::LineStyle{.width = 0.5},
                                        model::LineStyle{.width = 0.5}, model::LineStyle{.width = 0.5}};
      row.cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  return model::Block{std::move(table)};
}

// Every kind of top-level block the parts are cut between, in a document long enough
// to be read in parts: kept headings, bordered groups, lists, tables, a page break and a
// second section.
model::Document long_document() {
  std::vector<model::Block> first;
  std::vector<model::Block> second;
  for (int n = 0; n < 160; ++n) {
    // Rounds 0 to 119 go into the first section and 120 to 159 into the second, so both are long
    // enough to matter and the parts have to respect a section boundary too.
    std::vector<model::Block>& blocks = n < 120 ? first : second;
    blocks.push_back(heading("Heading " + std::to_string(n)));
    blocks.push_back(paragraph_block("Words of paragraph " + std::to_string(n) +
                                     " that run long enough to wrap onto a second line of the page, and"
                                     " a little further still."));
    blocks.push_back(bordered("Bordered " + std::to_string(n)));
    blocks.push_back(bordered("Bordered too " + std::to_string(n)));
    if (n % 3 == 0) blocks.push_back(bulleted(n));
    if (n % 4 == 0) blocks.push_back(small_table(n));
    // Round 60 divides by both 3 and 4, so the page break follows a list and a table directly, and
    // it stands inside the first section rather than at its edge.
    if (n == 60) blocks.push_back(model::Block{model::block::PageBreak{}});
  }
  return flow_document({a4_section(std::move(first)), a4_section(std::move(second))});
}

// The defaults are what a failed print hands back. Two failures would therefore compare equal,
// which is why the tests first assert that the PDF of the whole markup is not empty.
struct Printed {
  std::size_t parts = 0;
  std::vector<std::uint8_t> pdf;
};

// Takes markup through world, layout and export. With empty parts the markup is read whole; early
// holds parts that were already parsed and is passed on to the world.
Printed print(const std::string& markup, const markup::MarkupParts& parts,
              std::optional<render::EarlyParts> early = std::nullopt) {
  auto world = compile::build_office_world(markup, {}, render::bundled_fonts(), nullptr, parts, std::move(early));
  EXPECT_TRUE(world.ok());
  // The checks are EXPECT with an explicit return, because gtest's ASSERT macros only work in
  // functions that return void.
  if (!world) return {};
  // The part count has to be read here: the next statement moves the world into the compile.
  Printed printed{world->part_count(), {}};
  auto laid_out = render::compile_for_export(std::move(*world), render::process_typst_cache_state());
  EXPECT_TRUE(laid_out.ok()) << (laid_out.ok() ? std::string() : laid_out.error());
  if (!laid_out) return printed;
  auto pdf = render::export_laid_out(*laid_out, {});
  EXPECT_TRUE(pdf.ok());
  if (pdf) printed.pdf = std::move(pdf->pdf);
  return printed;
}

TEST(MarkupParts, ALongDocumentReadInPartsPrintsThePagesOfItsMarkupReadWhole) {
  const markup::GeneratedTypst generated = generate(long_document());
  // Without this guard a document that was never split would pass, since both prints would then
  // take the same path.
  ASSERT_GT(generated.parts.block_runs.size(), 2u) << generated.markup.size();
  const Printed split = print(generated.markup, generated.parts);
  const Printed whole = print(generated.markup, {});
  EXPECT_EQ(split.parts, generated.parts.block_runs.size());
  EXPECT_EQ(whole.parts, 0u);
  ASSERT_FALSE(whole.pdf.empty());
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole PDFs into the log.
  EXPECT_TRUE(split.pdf == whole.pdf);
}

// Owns its text, because the sink receives only a view of the run.
struct HandedRun {
  std::size_t index = 0;
  std::string text;
};

TEST(MarkupParts, EachRunIsHandedOverAsWrittenAndIsThePartTheFinishedMarkupHolds) {
  std::vector<HandedRun> handed;
  const markup::RunSink sink = [&handed](std::size_t index, std::string_view run) {
    handed.push_back({index, std::string(run)});
  };
  markup::GeneratedTypst generated;
  {
    // The scope is given the sink's address, so the sink must be declared first and outlive it.
    // The inner braces end the scope while generated lives on for the checks.
    const markup::RunSinkScope scope(&sink);
    generated = generate(long_document());
  }
  const std::vector<markup::BlockRun>& runs = generated.parts.block_runs;
  ASSERT_GT(runs.size(), 2u);
  ASSERT_EQ(handed.size(), runs.size());
  for (std::size_t k = 0; k < runs.size(); ++k) {
    EXPECT_EQ(handed[k].index, k);
    // A run covers begin up to but not including end, so its length is end - begin.
    EXPECT_EQ(handed[k].text, generated.markup.substr(runs[k].begin, runs[k].end - runs[k].begin)) << k;
  }
  // Outside the scope nothing is handed over.
  const std::size_t before = handed.size();
  (void)generate(long_document());
  // The count is unchanged although a second document of the same size was generated, so the
  // scope's destructor must have taken the sink away.
  EXPECT_EQ(handed.size(), before);
}

TEST(MarkupParts, PartsParsedWhileWritingPrintThePagesOfTheMarkupReadWhole) {
  const markup::GeneratedTypst generated = generate(long_document());
  const std::vector<markup::BlockRun>& runs = generated.parts.block_runs;
  ASSERT_GT(runs.size(), 2u);
  render::EarlyParts early;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    // Hands over the same slices a sink would have received, under the same indexes.
    early.add(k, std::string_view(generated.markup).substr(runs[k].begin, runs[k].end - runs[k].begin));
  }
  // A run the writer changed after handing it over, and one it never wrote.
  early.add(1, "#block[written over]");
  // Valid indexes end at runs.size() - 1, so this one matches no run. Index 1 above was already
  // added with its true text. Neither may reach the pages.
  early.add(runs.size() + 3, "#block[never in the markup]");
  const Printed split = print(generated.markup, generated.parts, std::move(early));
  // The count comes from the markup's own runs; the stray early part does not raise it and the
  // changed one does not lower it.
  EXPECT_EQ(split.parts, runs.size());
  const Printed whole = print(generated.markup, {});
  ASSERT_FALSE(whole.pdf.empty());
  EXPECT_TRUE(split.pdf == whole.pdf);
}

TEST(MarkupParts, AShortDocumentIsReadWhole) {
  const markup::GeneratedTypst generated =
      generate(flow_document({a4_section({heading("Title"), paragraph_block("Body"), bulleted(1)})}));
  EXPECT_TRUE(generated.parts.block_runs.empty());
}

TEST(MarkupParts, APartThatFailsToEvaluateOnItsOwnIsEvaluatedWithTheWholeMarkup) {
  // The part uses a binding of the section's scope, which it cannot import: read whole,
  // the markup prints.
  const std::string markup = "#let a = [A]\n#[\n#let b = [B]\n#block[#a #b]\n]\n";
  // The first line takes 13 characters, so the scope opens at 13, b is bound at 16 and the block
  // starts at 29. It is 13 characters long, which makes the run 29 to 42.
  const std::size_t begin = markup.find("#block");
  const markup::MarkupParts parts{markup.find("#["), {{begin, begin + 13}}};
  const Printed split = print(markup, parts);
  // The part still counts as one even though its result comes from the whole markup.
  EXPECT_EQ(split.parts, 1u);
  ASSERT_FALSE(split.pdf.empty());
  EXPECT_TRUE(split.pdf == print(markup, {}).pdf);
}

}  // namespace
}  // namespace kestrevane::typst_gen

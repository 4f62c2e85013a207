// Sheet page headers and footers: sections side by side, the scaled move, the measured
// layout of several lines, and the footer on the row grid.
#include <gtest/gtest.h>

#include "kestrevane/typst_gen/generate.h"
#include "kestrevane/typst_gen/pages/header_footer.h"
#include "tests/kestrevane/typst_gen/fixtures.h"
#include "tests/kestrevane/typst_gen/headers/header_fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::count_of;
using testing::header_of;
using testing::text_fragment;

// The alignment code picks the section: 0 left, 1 centre, 2 right. Setting family names a font on
// the first run, which the measured layout needs; std::get throws if the fragment's first item is
// not a run.
model::ParagraphFragment line(std::string_view text, std::uint8_t alignment, bool family = false) {
  model::ParagraphFragment paragraph = text_fragment(text);
  paragraph.style.alignment = alignment;
  if (family) std::get<model::Run>(paragraph.items[0]).style.font_family = "DejaVu Sans";
  return paragraph;
}

// Uses a fresh context per call, so nothing carries over from one part to the next. The width 612
// and the other margin of 72 stay fixed while left varies.
std::string sheet_part(const model::HeaderFooter& part, bool header, double left = 72,
                       const std::vector<std::optional<double>>* edges = nullptr) {
  TypstGenContext context;
  std::string out;
  write_sheet_header_footer(out, part, 612, left, 72, context, header, edges);
  return out;
}

TEST(SheetHeaders, FormsOfTheSections) {
  struct Case {
    const char* name;
    model::HeaderFooter part;
    double left;
    std::vector<std::string> pieces;
  };
  model::HeaderFooter scaled = header_of({line("C", 1)});
  scaled.scale = 0.85;
  // Three different alignments give three grid columns, where a box of 300% of a one-third column
  // spans the whole width. When an alignment repeats, the lines follow one another with Typst's
  // line break, a backslash before the newline.
  const Case cases[] = {
      {"one line per section", header_of({line("L", 0), line("C", 1), line("R", 2)}), 72,
       {"#grid(columns: (1fr, 1fr, 1fr), align: (left, center, right), [#box(width: 300%)[", "L", "]], [#box(width: 300%)[",
        "C", "]], [#box(width: 300%)[", "R", "]], )"}},
      {"scaled", scaled, 50.4, {"#move(dx: -0.25pt)[#block(width: ", "C", "]]"}},
      {"left single piece", header_of({line("L", 0)}), 72, {"#move(dx: 1pt)[", "L", "]"}},
      {"repeated alignment", header_of({line("A", 0), line("B", 0), line("C", 1)}), 72, {"A", "\\\n", "B", "\\\n", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = sheet_part(c.part, true, c.left);
    std::size_t at = 0;
    for (const std::string& piece : c.pieces) {
      // Searching on from the previous match makes the order of the pieces count. The assertion
      // has to stop the test here, since adding to npos would wrap round to the start of the text.
      const std::size_t found = out.find(piece, at);
      ASSERT_NE(found, std::string::npos) << piece << "\n" << out;
      at = found + piece.size();
    }
  }
}

TEST(SheetHeaders, SeveralLinesOfASectionAreMeasured) {
  // Both lines share alignment 1, so they land in one section and must be stacked; both name a
  // family, so their heights can be measured.
  const model::HeaderFooter part = header_of({line("One", 1, true), line("Two", 1, true)});
  const std::string header = sheet_part(part, true);
  EXPECT_EQ(header.find("#grid("), std::string::npos) << header;
  EXPECT_NE(header.find("#layout(size => { let line_0 = block(width: size.width)["), std::string::npos) << header;
  EXPECT_NE(header.find("let offset_0 = 0pt; let offset_1 = offset_0 + calc.max("), std::string::npos) << header;
  EXPECT_NE(header.find("#place(top, dy: offset_0, line_0)#place(top, dy: offset_1, line_1)] })"), std::string::npos)
      << header;

  const std::vector<std::optional<double>> edges = {2.0, 3.0};
  // A footer stacks from the bottom up: the last line sits at offset 0 and the first is raised
  // above it, hence the negated dy. The bottom edge of -3pt is the second entry of edges, negated.
  const std::string footer = sheet_part(part, false, 72, &edges);
  EXPECT_NE(footer.find("let offset_1 = 0pt; let offset_0 = offset_1 + calc.max("), std::string::npos) << footer;
  EXPECT_NE(footer.find("bottom-edge: -3pt"), std::string::npos) << footer;
  EXPECT_NE(footer.find("#place(bottom, dy: -offset_0, line_0)"), std::string::npos) << footer;

  // A run without a family cannot be measured: the line form.
  const std::string unmeasured = sheet_part(header_of({line("One", 1), line("Two", 1)}), true);
  EXPECT_EQ(unmeasured.find("#layout"), std::string::npos) << unmeasured;
}

// Builds a page with a single cell whose text later serves as a landmark for finding the page in
// the markup. Passing nullopt leaves the header unset.
model::SheetPage sheet(std::optional<model::HeaderFooter> header, std::string_view cell) {
  model::SheetPage page;
  page.width = 612;
  page.height = 792;
  page.margins = {72, 72, 72, 72};
  page.header = std::move(header);
  page.table.column_widths = {100};
  model::TableRow row;
  model::TableCell table_cell;
  table_cell.blocks.push_back(testing::paragraph_block(cell));
  row.cells.push_back(std::move(table_cell));
  page.table.rows.push_back(std::move(row));
  return page;
}

TEST(SheetHeaders, ASecondSheetWithoutAHeaderSwitchesItOff) {
  model::Document document;
  document.pages.push_back(model::Page{sheet(header_of({line("H", 1)}), "First")});
  document.pages.push_back(model::Page{sheet(std::nullopt, "Second")});
  const auto generated = testing::generate(document);
  const std::size_t second = generated.markup.find("Second");
  // A Typst page rule holds until the next one, so the first sheet's header would carry on. This
  // walks back from the second sheet's text to the last page rule before it.
  const std::size_t rule = generated.markup.rfind("#set page(", second);
  EXPECT_NE(generated.markup.substr(rule, second - rule).find("#set page(header: none)\n"), std::string::npos)
      << generated.markup.substr(rule, second - rule);
}

TEST(SheetFooters, TheRowGridKindStandsOnItsDistance) {
  model::SheetPage page = sheet(std::nullopt, "Cell");
  page.footer = header_of({line("Foot", 1, true)});
  page.footer->distance = 20;
  // The footer block takes 32 of the 72 pt bottom margin; the other 40 pt are four row units of
  // 10.
  page.footer_kind = 1;
  page.row_unit = 10;
  model::Document document;
  document.pages.push_back(model::Page{page});
  const std::string markup = testing::generate(document).markup;
  // k = 2, height = 72 − 10 × 4
  EXPECT_NE(markup.find(", footer-descent: 0pt, footer: block(width: 100%, height: 32pt)[#set text(bottom-edge: "),
            std::string::npos)
      << markup;

  // Distance and row unit stay set, so the kind alone decides between the two footer forms. The
  // document holds its own copy of the page, which must be replaced for the change to count.
  page.footer_kind.reset();
  document.pages[0] = model::Page{page};
  const std::string plain = testing::generate(document).markup;
  EXPECT_NE(plain.find(", footer: ["), std::string::npos) << plain;
}

}  // namespace
}  // namespace kestrevane::typst_gen

namespace kestrevane::typst_gen {
namespace {

// The pitch does not grow in proportion to the size: 13 at 10 pt, but 24 at 20 pt. The scale is
// therefore divided out before the lookup and multiplied back after it; scaling the 10 pt pitch
// would give 6.5 instead of 12.
TEST(SheetHeaders, KnownFamiliesTakeTheTabledPitchAtTheUnscaledSize) {
  struct Case {
    std::optional<double> scale;
    const char* pitch;
  };
  // Arial 10 pt: 13 at the standard size 10; at scale 0.5 the size 20 gives 24, times 0.5.
  const Case cases[] = {{std::nullopt, "calc.max(13pt, measure(line_0).height)"},
                        {0.5, "calc.max(12pt, measure(line_0).height)"}};
  for (const Case& c : cases) {
    model::HeaderFooter part;
    for (const char* text : {"One", "Two"}) {
      model::ParagraphFragment paragraph = testing::text_fragment(text);
      paragraph.style.alignment = 1;
      auto& run = std::get<model::Run>(paragraph.items[0]);
      run.style.font_family = "Arial";
      run.style.size = 10;
      part.paragraphs.push_back(paragraph);
    }
    part.scale = c.scale;
    TypstGenContext context;
    std::string out;
    write_sheet_header_footer(out, part, 612, 72, 72, context, true, nullptr);
    EXPECT_NE(out.find(c.pitch), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace kestrevane::typst_gen

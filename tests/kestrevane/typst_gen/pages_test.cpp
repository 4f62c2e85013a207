// Sections: page rules, numbering, continuing sections, page breaks and columns.
#include <gtest/gtest.h>

#include "kestrevane/typst_gen/generate.h"
#include "kestrevane/typst_gen/pages/page_setup.h"
#include "tests/kestrevane/render/test_support.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace pages_test {
namespace {

using testing::a4_section;
using testing::flow_document;
using testing::generate;
using testing::paragraph_block;

// The search resumes one character after each hit, so overlapping hits count too. The needles
// below include newlines or a leading "#" to keep similar rules from matching.
std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Wraps a section so that it goes on below the one before it on the same page, where page::Flow
// starts a new page.
model::Page continuous(model::FlowPage section) { return model::Page{model::page::FlowContinuous{std::move(section)}}; }

TEST(PageSize, OptionsAndOrientation) {
  // Without a preset the document's own size is used, turned only if the orientation asks for it:
  // 842 by 595 as Portrait becomes 595 by 842. A preset replaces the document's size altogether,
  // so A4 with AsDocument stays upright even for a landscape document. A square page has nothing
  // to turn.
  struct Case {
    std::optional<PageSizePreset> preset;
    PageOrientation orientation;
    double width, height;
    double expected_width, expected_height;
  };
  const Case cases[] = {
      {std::nullopt, PageOrientation::AsDocument, 842, 595, 842, 595},
      {std::nullopt, PageOrientation::Portrait, 842, 595, 595, 842},
      {page_size::A4{}, PageOrientation::Landscape, 10, 20, 841.89, 595.28},
      {page_size::A4{}, PageOrientation::AsDocument, 842, 595, 595.28, 841.89},
      {page_size::Custom{800, 600}, PageOrientation::Portrait, 1, 1, 600, 800},
      {page_size::Custom{800, 600}, PageOrientation::Landscape, 1, 1, 800, 600},
      {page_size::Letter{}, PageOrientation::Portrait, 1, 1, 612, 792},
      {std::nullopt, PageOrientation::Landscape, 500, 500, 500, 500},
  };
  for (const Case& c : cases) {
    ConvertOptions options;
    options.page_size = c.preset;
    options.orientation = c.orientation;
    const Size2 size = apply_page_size_option(c.width, c.height, options);
    // The doubles are compared exactly, so the option has to yield these very values and not ones
    // that are merely close.
    EXPECT_EQ(size.width, c.expected_width);
    EXPECT_EQ(size.height, c.expected_height);
  }
}

TEST(Sections, LineNumberingRules) {
  // Restart 2 counts straight on. The other two keep the first n seen under a key, the page for 0
  // and a fixed "section" for 1, and count from there. If a page's first line has n = 8, base is 8
  // and value is 8 - 8 + 1 + 1 = 2; the next line gets 3.
  struct Case {
    std::uint8_t restart;
    const char* value;
  };
  const Case cases[] = {
      {2, "let value = n + 1;"},
      {0,
       "let store = state(\"zvk-line-base-0\", (:)); let bases = store.get(); let key = str(here().page()); let base "
       "= bases.at(key, default: n); if not bases.keys().contains(key) { bases.insert(key, n); store.update(bases) "
       "}; let value = n - base + 1 + 1;"},
      {1,
       "let store = state(\"zvk-line-base-0\", (:)); let bases = store.get(); let key = \"section\"; let base = "
       "bases.at(key, default: n); if not bases.keys().contains(key) { bases.insert(key, n); store.update(bases) }; "
       "let value = n - base + 1 + 1;"},
  };
  for (const Case& c : cases) {
    model::FlowPage section = a4_section({paragraph_block("x")});
    section.line_numbering = model::LineNumbering{std::nullopt, 5, 1, c.restart};
    const std::string markup = generate(flow_document({section})).markup;
    // The rest of the rule is the same for each restart. A number is drawn only where value
    // divides by 5, so with restart 2 the line n = 4 shows 5. The table rule must follow it, to
    // keep line numbers out of table cells.
    EXPECT_NE(markup.find(std::string("#set par.line(numbering: n => context { ") + c.value +
                          " if value >= 1 and calc.rem(value, 5) == 0 { text(fill: black, str(value)) } }, "
                          "number-align: right, number-margin: left, number-clearance: 18pt, numbering-scope: "
                          "\"document\")\n#show table: set par.line(numbering: none)\n"),
              std::string::npos)
        << int(c.restart);
  }
  // Switched off once by the next section without numbering.
  model::FlowPage numbered = a4_section({paragraph_block("x")});
  numbered.line_numbering = model::LineNumbering{std::nullopt, 5, 1, 2};
  // An interval of 0 means no numbering, so this section has to switch off what the first one set.
  model::FlowPage zero = a4_section({paragraph_block("y")});
  zero.line_numbering = model::LineNumbering{std::nullopt, 0, 1, 2};
  const std::string markup = generate(flow_document({numbered, zero, a4_section({paragraph_block("z")})})).markup;
  // One and not two: the third section finds numbering already off. The rule for tables does not
  // count, because there "set" has a space before it and no "#".
  EXPECT_EQ(count_of(markup, "#set par.line(numbering: none)\n"), 1u);
}

TEST(Sections, PageNumberingAndSectionLabels) {
  // This section restarts at 3 and has a first-page header; the next has neither, and only changes
  // the number format. The two together show what is written per section and what only on demand.
  model::FlowPage restarted = a4_section({paragraph_block("x")});
  restarted.page_numbering = model::PageNumbering{1, 3, model::PageNumberFormat::UpperRoman};
  restarted.first_header = model::HeaderFooter{};
  model::FlowPage format_only = a4_section({paragraph_block("y")});
  format_only.page_numbering = model::PageNumbering{0, 1, model::PageNumberFormat::LowerLetter};
  const std::string markup = generate(flow_document({restarted, format_only})).markup;
  // The order is fixed: the label comes first, then the counter, the restart mark with the same 3,
  // and the format.
  EXPECT_NE(markup.find("#metadata(none) <zvk-sec-0>\n#counter(page).update(3)\n#metadata(3) <zvk-page-restart>\n"
                        "#zvk-page-format.update(\"I\")\n"),
            std::string::npos);
  EXPECT_EQ(markup.find("zvk-sec-1"), std::string::npos);
  // The second section carries a start of 1 but its restart field is 0, so its start is ignored
  // and the count runs on.
  EXPECT_EQ(count_of(markup, "#counter(page).update("), 1u);
  EXPECT_NE(markup.find("#zvk-page-format.update(\"a\")\n"), std::string::npos);
}

// The engine writes roman page numbers itself: restarted at 2,147,483,000 each was
// thousands of letters. Past the list markers' length bound they are digits.
TEST(Sections, RomanPageNumbersPastTheirLengthAreDigits) {
  struct Case {
    std::uint32_t start;
    model::PageNumberFormat format;
    const char* pattern;
  };
  // Only roman patterns fall back to "1". Letters keep "A" at the same huge start, and 3999 is
  // still written in roman.
  const Case cases[] = {
      {3999, model::PageNumberFormat::UpperRoman, "I"},
      {2'147'483'000, model::PageNumberFormat::UpperRoman, "1"},
      {2'147'483'000, model::PageNumberFormat::LowerRoman, "1"},
      {2'147'483'000, model::PageNumberFormat::UpperLetter, "A"},
  };
  for (const Case& c : cases) {
    model::FlowPage section = a4_section({paragraph_block("x")});
    section.page_numbering = model::PageNumbering{1, c.start, c.format};
    const std::string markup = generate(flow_document({section})).markup;
    EXPECT_NE(markup.find(std::string("#zvk-page-format.update(\"") + c.pattern + "\")\n"), std::string::npos)
        << c.start;
  }
}

TEST(Sections, PageBreaksBetweenPagesButNotBeforeContinuingSections) {
  model::Document document = flow_document({a4_section({paragraph_block("one")})});
  document.pages.push_back(continuous(a4_section({paragraph_block("two")})));
  document.pages.push_back(model::Page{model::page::Flow{a4_section({paragraph_block("three")})}});
  const std::string markup = generate(document).markup;
  // Three sections but one break: "two" continues below "one", and only "three" begins a page.
  EXPECT_EQ(count_of(markup, "\n#pagebreak()\n"), 1u);
  // Pins the place of that break as well: it comes after the continuing section, not before it.
  EXPECT_LT(markup.find("two"), markup.find("\n#pagebreak()\n"));
  // The continuing section writes no page rule of its own, because a page rule in Typst would
  // start a new page.
  EXPECT_EQ(count_of(markup, "#set page("), 2u);
}

TEST(Sections, ContinuingSectionWithOtherMarginsIsShifted) {
  model::FlowPage narrow = a4_section({paragraph_block("two")});
  narrow.margin_left = 100;
  model::Document document = flow_document({a4_section({paragraph_block("one")})});
  document.pages.push_back(continuous(narrow));
  const std::string markup = generate(document).markup;
  // The page rule in force has a left margin of 72, so the text moves by 100 - 72 = 28. The width
  // is what the section's own margins leave: 595.28 - 100 - 72 = 423.28.
  EXPECT_NE(markup.find("#pad(left: 28pt)[\n#block(width: 423.28pt)[\n"), std::string::npos);
  // Both the block and the pad have to be closed after the section's text, or whatever follows
  // would be shifted too.
  EXPECT_NE(markup.find("two\n]\n]\n"), std::string::npos) << markup;
}

TEST(Sections, ContinuingSectionWithPageBreaksRestartsThePageRule) {
  // Splits into the segments "a", "b" and an empty one after the trailing break.
  model::FlowPage section = a4_section({paragraph_block("a"), model::Block{model::block::PageBreak{}},
                                        paragraph_block("b"), model::Block{model::block::PageBreak{}}});
  model::Document document = flow_document({a4_section({paragraph_block("first")})});
  document.pages.push_back(continuous(section));
  document.pages.push_back(model::Page{model::page::Flow{a4_section({paragraph_block("after")})}});
  const std::string markup = generate(document).markup;
  // One break inside the section, its empty last segment skipped, then the next page's own.
  EXPECT_EQ(count_of(markup, "#pagebreak()\n"), 2u);
  // One rule for the first page, one for the page that "b" starts, and one for "after". Segment
  // "a" shares the first page and needs none.
  EXPECT_EQ(count_of(markup, "#set page("), 3u);
  // Without the tool only the compiled check is left out; the markup checks above have already
  // run.
  if (!render::testing::tool_available("pdftotext")) return;
  const auto compiled = testing::compile_words(generate(document));
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  // The pages hold "first" with "a", then "b", then "after". An unskipped empty segment would add
  // a blank page.
  EXPECT_EQ(compiled->pages, 3u);
  EXPECT_EQ(compiled->words, (std::vector<std::string>{"first", "a", "b", "after"}));
}

TEST(Sections, ContinuingSectionCarriesItsOffsetSpace) {
  model::Block first = paragraph_block("carried");
  // The carried space is the space before less the offset: 10 - 4 = 6, written as a fixed space
  // ahead of the block.
  std::get<model::Paragraph>(first.kind).style.space_before = 10;
  std::get<model::Paragraph>(first.kind).style.extra_spacing_a = 4;
  std::get<model::Paragraph>(first.kind).style.indent_left = 1;  // writes its spacing
  model::Document document = flow_document({a4_section({paragraph_block("one")})});
  document.pages.push_back(continuous(a4_section({first})));
  const std::string markup = generate(document).markup;
  // The block itself has above: 0pt, because the 6pt already stand in front of it and would
  // otherwise count twice.
  EXPECT_NE(markup.find("#v(6pt, weak: false)\n#block(width: 100%, above: 0pt, inset: (left: 1pt, right: 0pt))[\n"),
            std::string::npos)
      << markup;
  // An offset larger than the space carries nothing.
  std::get<model::Paragraph>(std::get<model::page::FlowContinuous>(document.pages[1].kind).section.blocks[0].kind)
      .style.extra_spacing_a = 12;
  // Here the sum is 10 - 12 = -2, and a negative space must not be written.
  EXPECT_EQ(generate(document).markup.find("#v(6pt, weak: false)"), std::string::npos);
}

TEST(Sections, DocumentsFirstSpaceBeforeIsWrittenAsItsOwnSpace) {
  model::Block first = paragraph_block("x");
  std::get<model::Paragraph>(first.kind).style.space_before = 12;
  const std::string markup = generate(flow_document({a4_section({first})})).markup;
  // Stands directly after the page rule. It has to be weak: false, since Typst drops weak spacing
  // at the top of a page.
  EXPECT_NE(markup.find("left: 72pt, right: 72pt))\n\n#v(12pt, weak: false)\nx"), std::string::npos) << markup;
}

TEST(Columns, UnequalColumnsAreAGrid) {
  model::FlowPage section = a4_section(
      {paragraph_block("left"), model::Block{model::block::ColumnBreak{}}, paragraph_block("right")});
  section.columns = model::column_layout::Widths{{200, 100}};
  section.column_count = 2;
  section.column_gap = 18;
  const std::string markup = generate(flow_document({section})).markup;
  // The column break turns into the boundary between two grid cells and leaves no #colbreak
  // behind; the gap of 18 becomes the gutter.
  EXPECT_NE(markup.find("#grid(columns: (200pt, 100pt), gutter: 18pt)[left\n][right\n]\n"), std::string::npos) << markup;
}

TEST(Columns, BorderGroupsRunOnAcrossUnequalColumns) {
  model::LineStyle line;
  line.width = 1;
  // Has only top and bottom lines, so the sides that face each other across the column break are
  // the ones under test.
  const auto bordered = [&](std::string_view text) {
    model::Block block = paragraph_block(text);
    std::get<model::Paragraph>(block.kind).style.borders = model::ParagraphBorders{line, line, std::nullopt, std::nullopt};
    return block;
  };
  model::FlowPage section =
      a4_section({bordered("left"), model::Block{model::block::ColumnBreak{}}, bordered("right")});
  section.columns = model::column_layout::Widths{{200, 200}};
  const std::string markup = generate(flow_document({section})).markup;
  // With equal borders the two paragraphs form one group: "left" keeps just its top line and
  // "right" just its bottom line.
  EXPECT_NE(markup.find("stroke: (top: 1pt + rgb(0, 0, 0)), inset: (top: 1pt)"), std::string::npos) << markup;
  EXPECT_NE(markup.find("stroke: (bottom: 1pt + rgb(0, 0, 0)), inset: (bottom: 1pt)"), std::string::npos);
  // Different borders close at the column boundary.
  std::get<model::Paragraph>(section.blocks[2].kind).style.borders->top->width = 2;
  // Block 1 is the column break, so block 2 is "right". Now that its top is 2 wide the borders
  // differ, and no paragraph is left with a top line alone.
  EXPECT_EQ(generate(flow_document({section})).markup.find("stroke: (top: 1pt + rgb(0, 0, 0)), inset"),
            std::string::npos);
}

TEST(Columns, BalancedBeforeAContinuingSection) {
  model::FlowPage section = a4_section({paragraph_block("a"), paragraph_block("b")});
  section.columns = model::column_layout::Equal{};
  section.column_count = 2;
  section.column_gap = 20;
  section.column_separator = 1;
  model::Document document = flow_document({section});
  document.pages.push_back(continuous(a4_section({paragraph_block("after")})));
  const std::string markup = generate(document).markup;
  // The content is bound to a name because the balanced form uses it more than once, to find the
  // column height and then to print it.
  EXPECT_NE(markup.find("#context {\n  let zvk_section_content = [\n"), std::string::npos);
  // The text is 595.28 - 2 * 72 = 451.28 wide; less the gap of 20 and halved, that gives 215.64.
  // The separator sits in the middle of the gap, at 215.64 + 10 = 225.64.
  EXPECT_NE(markup.find("  let zvk_column_width = 215.64pt\n"), std::string::npos);
  EXPECT_NE(markup.find("    #place(top + left, dx: 225.64pt, dy: 0pt, line(length: zvk_column_height, angle: 90deg, "
                        "stroke: 1pt))\n    #columns(2, gutter: 20pt)[#zvk_section_content]\n  ]\n  }\n}\n"),
            std::string::npos)
      << markup;
  if (render::testing::tool_available("pdftotext")) {
    // Tried with one block as well, where there is nothing to put in the second column.
    for (const std::size_t blocks : {1u, 2u}) {
      model::Document shorter = document;
      std::get<model::page::Flow>(shorter.pages[0].kind).section.blocks.resize(blocks);
      const auto compiled = testing::compile_words(generate(shorter));
      ASSERT_TRUE(compiled.ok()) << compiled.error();
      // One word for each block and one for "after", so no text is lost or printed twice by the
      // measuring.
      EXPECT_EQ(compiled->words.size(), blocks + 1);
    }
  }
  // With a column break the plain form is used.
  std::get<model::page::Flow>(document.pages[0].kind).section.blocks.insert(
      std::get<model::page::Flow>(document.pages[0].kind).section.blocks.begin() + 1,
      model::Block{model::block::ColumnBreak{}});
  // The break goes in between "a" and "b". A column that ends by hand cannot be balanced, so the
  // content is written straight into #columns.
  EXPECT_NE(generate(document).markup.find("#columns(2, gutter: 20pt)[\n"), std::string::npos);
}

TEST(Columns, AColumnCountFromTheFileIsBounded) {
  model::FlowPage equal = a4_section({paragraph_block("many")});
  equal.columns = model::column_layout::Equal{};
  equal.column_count = 4'000'000'000u;
  equal.column_gap = 0;
  model::FlowPage widths = a4_section({paragraph_block("wide")});
  widths.columns = model::column_layout::Widths{std::vector<double>(100'000, 1.0)};
  const markup::GeneratedTypst generated = generate(flow_document({equal, widths}));
  EXPECT_NE(generated.markup.find("#columns(45, gutter: 0pt)[\n"), std::string::npos);
  // 45 widths of 1pt have 44 separators between them, and the last is followed by a bracket, so
  // the list of 100,000 widths is cut to the same 45.
  EXPECT_EQ(count_of(generated.markup, "1pt, "), 44u);
  if (!render::testing::tool_available("pdftotext")) return;
  const auto compiled = testing::compile_words(generated);
  ASSERT_TRUE(compiled.ok()) << compiled.error();
}

TEST(Columns, UnequalColumnsAreFilledAtLayoutUpToABoundOfBlocks) {
  // Filling at layout measures a column again for each block: a section of very many
  // blocks flows in equal columns, in bounded time.
  for (const std::size_t count : {std::size_t{40}, std::size_t{3001}}) {
    // The counts lie on either side of a bound of 3000 blocks, the only thing that differs between
    // the two rounds.
    model::FlowPage section = a4_section(std::vector<model::Block>(count, paragraph_block("word")));
    section.columns = model::column_layout::Widths{{100.0, 200.0, 100.0}, {24.0, 24.0}};
    section.column_gap = 24;
    const markup::GeneratedTypst generated = generate(flow_document({section}));
    // The second list holds the gaps between the columns, one fewer than the widths. Its trailing
    // comma is what keeps a single gap an array in Typst.
    const bool filled = generated.markup.find("#zvk-unequal-columns((100pt, 200pt, 100pt), (24pt,24pt,), ") !=
                        std::string::npos;
    EXPECT_EQ(filled, count < 3000) << count;
    // The fallback keeps the number of columns and the gap, but gives up their different widths.
    EXPECT_EQ(generated.markup.find("#columns(3, gutter: 24pt)[") != std::string::npos, count > 3000) << count;
  }
}

TEST(SectionServices, SegmentsAndMarginShift) {
  const std::vector<model::Block> blocks = {model::Block{model::block::PageBreak{}}, paragraph_block("a"),
                                            model::Block{model::block::PageBreak{}},
                                            model::Block{model::block::PageBreak{}}};
  const std::vector<Segment> segments = split_blocks_at_page_breaks(blocks);
  // Three breaks make four segments, including the empty ones at the start, in the middle and at
  // the end. Skipping empty ones is left to the caller.
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0].blocks.size(), 0u);
  // start is an index into the original blocks: the break is at 0, so "a" is at 1.
  EXPECT_EQ(segments[1].start, 1u);
  EXPECT_EQ(segments[1].blocks.size(), 1u);
  EXPECT_TRUE(segments[2].blocks.empty());
  EXPECT_TRUE(segments[3].blocks.empty());

  TypstGenContext context;
  model::FlowPage section = a4_section({});
  std::string out;
  // No page rule is in force in a fresh context, so there are no margins to shift against.
  EXPECT_FALSE(open_section_margin_shift(out, section, context));
  context.page_size_in_force = Size2{595.28, 841.89};
  context.page_margins_in_force = Margins4{72, 72, 72.00005, 72};
  // A difference of 0.00005 counts as equal, which keeps rounding noise from opening a shift.
  EXPECT_FALSE(open_section_margin_shift(out, section, context));
  section.margin_right = 80;
  // True tells the caller that brackets were opened in out and have to be closed after the
  // section.
  EXPECT_TRUE(open_section_margin_shift(out, section, context));
  EXPECT_EQ(out.rfind("#pad(left: -", 0), 0u);
  section.margin_left = 300;
  section.margin_right = 300;
  // The earlier call wrote its opening here, and the check below needs an empty string to start
  // from.
  out.clear();
  // Margins of 300 + 300 = 600 exceed the page width of 595.28. No room is left for text, so
  // nothing is opened and nothing may be written.
  EXPECT_FALSE(open_section_margin_shift(out, section, context));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace pages_test
}  // namespace kestrevane::typst_gen

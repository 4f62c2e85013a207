// Every block form, in one document with slides and a sheet, compiles and keeps its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kestrevane/pictures/png_fallback.h"
#include "tests/kestrevane/render/test_support.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::a4_section;
using testing::generate;
using testing::paragraph;
using testing::paragraph_block;

// One row with two columns of 100 pt, each cell holding one paragraph.
model::Table two_cells(std::string_view a, std::string_view b) {
  model::Table table;
  table.column_widths = {100, 100};
  model::TableRow row;
  model::TableCell first;
  first.blocks.push_back(paragraph_block(a));
  model::TableCell second;
  second.blocks.push_back(paragraph_block(b));
  row.cells = {first, second};
  table.rows.push_back(row);
  return table;
}

// Builds four pages in a fixed order: a flow section with the block forms, a continuous two-column
// section, a slide and a sheet. NonFiniteLengthsNeverReachTheMarkup takes page 0 as the flow
// section, so that one must stay first. A new block with text of its own also needs its word in
// the list of EveryBlockFormCompilesAndKeepsItsText, or its loss goes unnoticed there.
model::Document every_block() {
  std::vector<model::Block> blocks;
  blocks.push_back(model::Block{model::block::TableOfContents{model::toc_source::Headings{2}}});
  model::Paragraph heading = paragraph("Heading");
  heading.style.outline_level = 1;
  blocks.push_back(model::Block{heading});
  model::FloatingTable floating;
  floating.table = two_cells("FloatA", "FloatB");
  floating.distance_left = floating.distance_right = floating.distance_top = floating.distance_bottom = 6;
  floating.from_paragraph = 1;
  blocks.push_back(model::Block{model::Box(floating)});
  model::Paragraph beside = paragraph("Beside");
  beside.style.indent_left = 4;
  beside.style.space_before = 2;
  model::LineStyle line;
  line.width = 0.5;
  line.dash = model::DashStyle::Double;
  // Two borders are set and two absent, so both states of the optional fields are written in one
  // paragraph.
  beside.style.borders = model::ParagraphBorders{line, line, std::nullopt, std::nullopt};
  beside.style.shading = model::Rgb{240, 240, 240};
  blocks.push_back(model::Block{beside});
  // A paragraph without runs that still has a border to draw.
  model::Paragraph empty;
  empty.style.borders = model::ParagraphBorders{std::nullopt, line, std::nullopt, std::nullopt};
  blocks.push_back(model::Block{empty});
  model::Paragraph gap = paragraph("Gap");
  gap.style.space_before = 10;
  gap.style.keep_flag = 1;
  // The negative first-line indent is smaller than the left indent below, so their sum stays
  // positive: 20 - 10 = 10.
  gap.style.first_line_indent = -10;
  gap.style.indent_left = 20;
  gap.style.alignment = 2;
  blocks.push_back(model::Block{gap});
  blocks.push_back(model::Block{two_cells("CellA", "CellB")});
  model::FrameBox generic;
  generic.blocks.push_back(paragraph_block("Generic"));
  generic.width = 120;
  generic.x = 300;
  blocks.push_back(model::Block{model::Box(generic)});
  model::FrameBox anchored = generic;
  // The copy keeps the width and x of the generic frame. Its blocks are assigned, not appended, or
  // "Generic" would be written a second time.
  anchored.blocks = {paragraph_block("Anchored")};
  anchored.anchor = 1;
  anchored.y = 400;
  anchored.space_after = 3;
  blocks.push_back(model::Block{model::Box(anchored)});
  // Copied from the generic frame, not the anchored one, so the anchor, y and space_after set
  // above do not carry over.
  model::FrameBox beside_frame = generic;
  beside_frame.blocks = {paragraph_block("Framed")};
  beside_frame.wrap = 2;
  beside_frame.height = 40;
  blocks.push_back(model::Block{model::Box(beside_frame)});
  // This one picture, with its outline and spacing, is copied into a plain block, a group of two
  // and two floating images that differ only in their wrap kind.
  model::Image picture;
  picture.data = pictures::black_placeholder_png();
  picture.width = 20;
  picture.height = 10;
  picture.alignment = 1;
  picture.outline = line;
  picture.spacing = model::ImageSpacing{4.0, 4.0};
  blocks.push_back(model::Block{picture});
  blocks.push_back(model::Block{model::block::ImageGroup{{picture, picture}}});
  blocks.push_back(model::Block{model::FloatingImage{picture, 10, 10, model::WrapKind::TopAndBottom, 0}});
  blocks.push_back(model::Block{model::FloatingImage{picture, 10, 10, model::WrapKind::Square, 0}});
  model::FloatingTextBox text_box;
  text_box.blocks.push_back(paragraph_block("Boxed"));
  text_box.width = 80;
  text_box.height = 30;
  text_box.wrap = 2;
  blocks.push_back(model::Block{text_box});
  // The block pushed above holds its own copy, so changing the wrap and text here leaves "Boxed"
  // as it was. The size of 80 by 30 is kept.
  text_box.wrap = 3;
  text_box.blocks = {paragraph_block("Behind")};
  blocks.push_back(model::Block{text_box});
  blocks.push_back(model::Block{model::PlacedShape{}});
  model::DrawingGroup group;
  group.width = 100;
  group.height = 50;
  // Used twice: as an element of the drawing group here and again as an element of the slide, so
  // "Grouped" is written in both places.
  model::TextBoxShape shape_text;
  shape_text.blocks.push_back(paragraph_block("Grouped"));
  group.elements.push_back(model::FixedElement{shape_text, 0, 0, 100, 50});
  group.position = model::GroupPosition{5, 5, model::WrapKind::Square, 1, 1};
  blocks.push_back(model::Block{model::Box(group)});
  model::List list;
  model::ListLevel level;
  level.numbering = model::NumberingFormat{{{"", '1'}, {".", 'a'}}, ")"};
  // The optional style has to be given a value first, since the next line writes through it.
  level.marker_style = model::TextStyle{};
  level.marker_style->bold = model::TriState::On;
  list.levels[0] = level;
  // The tab must separate its two words in the output: the test looks for "One" and "Tabbed" as
  // words of their own. The indents give a hanging first line, 36 - 18 = 18.
  for (const char* text : {"One\tTabbed", "Two"}) {
    model::ListItem item;
    item.paragraphs.push_back(paragraph(text));
    item.paragraphs.back().style.indent_left = 36;
    item.paragraphs.back().style.first_line_indent = -18;
    item.paragraphs.back().style.marker_suffix = 0;
    list.items.push_back(item);
  }
  // Only the last item gets the other suffix value, so one list covers both.
  list.items.back().paragraphs.back().style.marker_suffix = 1;
  blocks.push_back(model::Block{list});
  model::Paragraph equation = paragraph("Equation");
  model::Run math;
  math.math = model::RunMath{"x^2", true};
  // The math run follows a text run, so the equation shares its paragraph with ordinary words.
  equation.runs.push_back(math);
  blocks.push_back(model::Block{equation});
  model::CaptionParagraph caption;
  caption.sequence_id = "Figure";
  // Square brackets delimit content in Typst markup, so this text compiles as meant only if they
  // are escaped. It also differs from the caption's own paragraph.
  caption.entry_text = "Entry [1]";
  caption.paragraph = paragraph("Caption");
  blocks.push_back(model::Block{caption});
  // The name must equal the caption's sequence_id above for the list to pick that caption up.
  blocks.push_back(model::Block{model::block::TableOfContents{model::toc_source::Captions{"Figure"}}});
  blocks.push_back(model::Block{model::block::ColumnBreak{}});
  blocks.push_back(model::Block{model::block::PageBreak{}});
  blocks.push_back(paragraph_block("End"));
  // The block vector is moved from here, so any further block for this section has to be pushed
  // before this line.
  model::FlowPage section = a4_section(std::move(blocks));
  section.vertical_alignment = 1;
  section.line_numbering = model::LineNumbering{12.0, 1, 1, 0};
  section.page_numbering = model::PageNumbering{1, 4, model::PageNumberFormat::LowerRoman};
  section.first_header = model::HeaderFooter{};

  model::Document document;
  document.pages.push_back(model::Page{model::page::Flow{section}});
  // The column break stands between the two words. The columns and their gap take 200 + 20 + 200 =
  // 420 pt, which fits the 595.28 - 80 - 72 = 443.28 pt between the margins.
  model::FlowPage columns = a4_section({paragraph_block("ColLeft"), model::Block{model::block::ColumnBreak{}},
                                        paragraph_block("ColRight")});
  columns.columns = model::column_layout::Widths{{200, 200}};
  columns.column_gap = 20;
  columns.margin_left = 80;
  document.pages.push_back(model::Page{model::page::FlowContinuous{columns}});
  model::FixedPage slide;
  slide.width = 720;
  slide.height = 540;
  slide.background_gradient = std::vector<model::GradientStop>{{0, {255, 0, 0}}, {1, {0, 0, 255}}};
  slide.elements.push_back(model::FixedElement{shape_text, 50, 50, 200, 100});
  slide.links.push_back(model::LinkArea{0, 0, 10, 10, model::link_target::Internal{0}});
  document.pages.push_back(model::Page{slide});
  model::SheetPage sheet;
  sheet.width = 612;
  sheet.height = 792;
  sheet.margins = {36, 36, 36, 36};
  sheet.table = two_cells("SheetA", "SheetB");
  model::SheetTextBox note;
  note.paragraphs.push_back(paragraph("Note"));
  note.width = 60;
  sheet.text_boxes.push_back(note);
  document.pages.push_back(model::Page{sheet});
  return document;
}

TEST(Compile, EveryBlockFormCompilesAndKeepsItsText) {
  // The words are read back from the PDF with pdftotext, so without that tool there is nothing to
  // compare.
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const markup::GeneratedTypst generated = generate(every_block());
  const auto compiled = testing::compile_words(generated);
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  // Each word is looked up on its own, so neither order nor repetition matters here, and a failure
  // names the word that was lost.
  for (const char* word : {"Heading", "FloatA", "FloatB", "Beside", "Gap", "CellA", "Generic", "Anchored", "Framed",
                           "Boxed", "Behind", "Grouped", "One", "Tabbed", "Two", "Caption", "End", "ColLeft",
                           "ColRight", "SheetA", "SheetB", "Note"}) {
    EXPECT_NE(std::find(compiled->words.begin(), compiled->words.end(), word), compiled->words.end()) << word;
  }
}

TEST(Compile, FullWidthTableBeforeAFrameIsMarkedAndCarried) {
  model::FrameBox frame;
  frame.blocks.push_back(paragraph_block("Carried"));
  frame.width = 100;
  frame.x = 20;
  model::Document document = testing::flow_document(
      {a4_section({paragraph_block("Before"), model::Block{two_cells("WideA", "WideB")}, model::Block{model::Box(frame)}})});
  // std::get throws if the page or block is of another kind, so index 1 must remain the table. The
  // reference stays valid for the second change of widths below, since generate takes the document
  // as const.
  auto& table = std::get<model::Table>(std::get<model::page::Flow>(document.pages[0].kind).section.blocks[1].kind);
  // The text width is 595.28 - 2 * 72 = 451.28 pt and these columns add up to 451.24.
  table.column_widths = {225.64, 225.6};  // 0.04 pt short of the text width still counts as full
  const std::string markup = generate(document).markup;
  EXPECT_NE(markup.find("#zvk-frame-box-clearance()\n#block(width: 100%, above: 0pt, below: 0pt)[\n#metadata(none) "
                        "<zvk-frame-box-table-start>\n"),
            std::string::npos)
      << markup;
  EXPECT_NE(markup.find("#metadata(none) <zvk-frame-box-table-end>\n]\n"), std::string::npos);
  // 769.89 is the page height less one margin, 841.89 - 72, and 20 is the frame's x.
  EXPECT_NE(markup.find("#zvk-frame-box-carry(769.89pt, 20pt, 0pt)[\n#metadata(none) <zvk-frame-box-top>\n"),
            std::string::npos);
  // The checks on the markup above need no outside tool, so only this part is left out when
  // pdftotext is missing, rather than skipping the whole test.
  if (render::testing::tool_available("pdftotext")) {
    const auto compiled = testing::compile_words(generate(document));
    ASSERT_TRUE(compiled.ok()) << compiled.error();
    EXPECT_NE(std::find(compiled->words.begin(), compiled->words.end(), "Carried"), compiled->words.end());
  }
  // The sum is now 451.22 pt. Together the two cases hold the tolerance between 0.04 and 0.06 pt.
  table.column_widths = {225.64, 225.58};  // 0.06 pt short: not full width
  EXPECT_EQ(generate(document).markup.find("#zvk-frame-box-clearance()"), std::string::npos);
}

TEST(Compile, EmptyBlocksCompile) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  // A list with one item that has no paragraphs, as distinct from the list without items that also
  // goes into the blocks below.
  model::List empty_items;
  empty_items.items.push_back(model::ListItem{});
  const std::vector<model::Block> blocks = {
      model::Block{model::List{}},          model::Block{empty_items},
      model::Block{model::Table{}},         model::Block{model::Box(model::FrameBox{})},
      model::Block{model::Box(model::DrawingGroup{})}, model::Block{model::block::ImageGroup{}},
      model::Block{model::Paragraph{}},     model::Block{model::CaptionParagraph{}},
      model::Block{model::FloatingTextBox{}}, model::Block{model::Box(model::FloatingTable{})},
      paragraph_block("Last")};
  model::Document document = testing::flow_document({a4_section(blocks)});
  // A slide and a sheet with nothing set follow, so default pages have to compile too.
  document.pages.push_back(model::Page{model::FixedPage{}});
  document.pages.push_back(model::Page{model::SheetPage{}});
  const auto compiled = testing::compile_words(generate(document));
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  // The whole word list is compared, so an empty block that printed any stray word would fail
  // here. "Last" shows that the text after the empty blocks survives.
  EXPECT_EQ(compiled->words, (std::vector<std::string>{"1.", "Last"}));  // the empty item keeps its number
}

// Only the markup is searched and nothing is compiled, so this runs without pdftotext. The
// searches cover the document's text as well: a word such as "info" or "Finance" added to
// every_block would match "inf" or "nan".
TEST(Compile, NonFiniteLengthsNeverReachTheMarkup) {
  model::Document document = every_block();
  auto& section = std::get<model::page::Flow>(document.pages[0].kind).section;
  section.margin_left = std::nan("");
  section.width = INFINITY;
  // Only paragraphs standing directly in the section are changed. Those inside tables, lists,
  // frames and captions are other block kinds, which get_if passes over.
  for (model::Block& block : section.blocks) {
    if (auto* p = std::get_if<model::Paragraph>(&block.kind)) {
      p->style.space_before = -INFINITY;
      p->style.indent_left = std::nan("");
    }
  }
  const std::string markup = generate(document).markup;
  EXPECT_EQ(markup.find("inf"), std::string::npos);
  EXPECT_EQ(markup.find("nan"), std::string::npos);
  EXPECT_EQ(markup.find("NaN"), std::string::npos);
}

}  // namespace
}  // namespace kestrevane::typst_gen

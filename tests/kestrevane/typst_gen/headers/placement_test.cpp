// Footer forms, page-layer objects, header paragraphs and the header estimate.
#include <gtest/gtest.h>

#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/pictures/png_fallback.h"
#include "kestrevane/typst_gen/pages/header_footer.h"
#include "tests/kestrevane/typst_gen/fixtures.h"
#include "tests/kestrevane/typst_gen/headers/header_fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::a4_section;
using testing::count_of;
using testing::header_of;
using testing::text_fragment;

// The space after matters to the tests in two ways: it takes room from a footer block and adds
// height to a header estimate.
model::ParagraphFragment spaced(std::string_view text, double after) {
  model::ParagraphFragment paragraph = text_fragment(text);
  paragraph.style.space_after = after;
  return paragraph;
}

// With x at 0 and a width of 595.28 the picture spans the whole A4 page, so it crosses the text
// whatever the side margins are. The vertical anchor keeps its default, which the band tests treat
// as the page; they change one property at a time from here.
model::AnchoredObject page_picture(double y, double height, std::uint8_t wrap) {
  model::AnchoredObject object;
  object.placement.x = 0;
  object.placement.y = y;
  object.width = 595.28;
  object.height = height;
  object.object = model::inline_object::Image{.image = {}, .distances = {}, .wrap = wrap};
  return object;
}

// Each case lists fragments of the expected footer value in order. Matching fragments instead of
// the full text leaves the font-dependent parts between them free, while the order still proves
// how the wrappers nest.
TEST(Footer, RoomDecidesTheForm) {
  struct Case {
    const char* name;
    model::HeaderFooter footer;
    bool zero_descent;
    std::vector<std::string> pieces;
  };
  // With a distance of 36 the block comes out 30pt high, which is 36 less the paragraph's 6 points
  // of space after.
  model::HeaderFooter spaced_footer = header_of({spaced("Foot", 6)});
  spaced_footer.distance = 36;
  model::HeaderFooter no_room = header_of({text_fragment("Foot")});
  no_room.distance = 72;
  model::HeaderFooter two = header_of({text_fragment("One"), text_fragment("Two")});
  model::HeaderFooter field = header_of({text_fragment("Page ")});
  // A page number has to be evaluated on the page it appears on, so this footer's value must open
  // with a context.
  field.paragraphs[0].items.emplace_back(model::inline_item::PageNumber{});
  model::HeaderFooter banded = header_of({text_fragment("Foot")});
  banded.distance = 36;
  // The picture starts at 780 and is 20 high, so the writer has to list the band as the pair 780pt
  // and 800pt for the story to avoid.
  banded.anchored.push_back(page_picture(780, 20, 2));
  // A footer without paragraphs but with a distance still gets its block, at the full 36pt since
  // no space after is taken off.
  model::HeaderFooter empty;
  empty.distance = 36;
  const Case cases[] = {
      {"room", spaced_footer, true, {"block(width: 100%, height: 30pt)[#set text(bottom-edge: ", "#place(bottom, block(width: 100%)[", "])]"}},
      {"no room", no_room, false, {"["}},
      {"two visible", two, false,
       {"context { let footer_content = block(width: 100%)[", "]; move(dy: -measure(footer_content).height / 2)[#footer_content] }"}},
      {"page field", field, false, {"context [", "counter(page)", "]"}},
      {"one band", banded, true, {"#context { let story = block(width: 100%)[", "for (above, below) in ((780pt, 800pt), ) {"}},
      {"no paragraphs", empty, true, {"block(width: 100%, height: 36pt)[#set text(bottom-edge: \"descender\"); #place(bottom, block(width: 100%)[])]"}},
  };
  const model::FlowPage section = a4_section({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypstGenContext context;
    const FooterValue value = write_footer_content(c.footer, section, context);
    EXPECT_EQ(value.needs_zero_descent, c.zero_descent);
    std::size_t at = 0;
    for (const std::string& piece : c.pieces) {
      const std::size_t found = value.text.find(piece, at);
      ASSERT_NE(found, std::string::npos) << piece << "\n" << value.text;
      // Moving past the piece just found makes the next search start behind it, so a piece that
      // occurs earlier in the text cannot satisfy a later expectation.
      at = found + piece.size();
    }
  }
}

// Starting from one picture that does form a band, each negative case breaks a single condition:
// the vertical anchor, the width or the wrap mode.
TEST(Footer, BandsNeedAPageAnchoredPictureAcrossTheText) {
  struct Case {
    const char* name;
    model::AnchoredObject object;
    bool band;
  };
  model::AnchoredObject margin = page_picture(780, 20, 2);
  margin.placement.v_anchor = 1;
  model::AnchoredObject narrow = page_picture(780, 20, 0);
  // From x 0 to 100 the picture covers just the first 28 points of the text, which runs from 72 to
  // 523.28, so text can still stand beside it.
  narrow.width = 100;
  model::AnchoredObject behind = page_picture(780, 20, 3);
  const Case cases[] = {
      {"top and bottom", page_picture(780, 20, 2), true},
      {"square across the text", page_picture(780, 20, 0), true},
      {"margin relative", margin, false},
      {"narrow square", narrow, false},
      {"behind the text", behind, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(anchored_picture_band(72, 523.28, c.object).has_value(), c.band) << c.name;
  }
}

// A whole-number page height keeps the expected offsets exact, so they can be compared as text
// such as 776pt.
model::FlowPage page_842() {
  model::FlowPage section = a4_section({});
  section.height = 842;
  return section;
}

// The picture gives no vertical offset, so it is placed from the footer's distance: 842 less 36
// less its own height of 30 puts its top at 776.
TEST(Layers, ObjectsArePlacedAtPageCoordinates) {
  model::HeaderFooter footer;
  footer.distance = 36;
  model::AnchoredObject picture;
  picture.placement.v_anchor = 1;
  picture.height = 30;
  picture.behind_text = true;
  picture.object = model::inline_object::Image{};
  footer.anchored.push_back(picture);
  TypstGenContext context;
  const model::FlowPage section = page_842();
  auto background = write_header_footer_layer(0, nullptr, &footer, section, {595.28, 842}, true, context);
  ASSERT_TRUE(background);
  EXPECT_NE(background.value().find("#place(top + left, dx: 0pt, dy: 776pt)["), std::string::npos)
      << background.value();
  // The same footer is written once per layer, and the flag picks which objects are taken. A
  // behind-text picture must not show up in the foreground as well, or it would be drawn twice; a
  // layer with nothing in it is an empty string, not an error.
  auto foreground = write_header_footer_layer(0, nullptr, &footer, section, {595.28, 842}, false, context);
  ASSERT_TRUE(foreground);
  EXPECT_EQ(foreground.value(), "");
}

// An exact line height gives the paragraph a known height without measuring any font, so offsets
// below it can be predicted on every machine.
model::ParagraphFragment exact_line(double height) {
  model::ParagraphFragment paragraph;
  paragraph.style.line_spacing = model::LineSpacing{1, height};
  return paragraph;
}

// The link is an index into the header's three paragraphs, and the shape starts where that
// paragraph starts. For index 2 that is the distance 36 plus the heights 14 and 20 above it,
// giving 70; an offset of 5 is added on top, giving 75. Index 0 has nothing above it and stays at
// 36.
TEST(Layers, ParagraphAnchoredShapesFollowTheParagraphsAbove) {
  struct Case {
    std::uint64_t anchor;
    std::optional<double> offset;
    const char* expected;  // none: not written
  };
  const Case cases[] = {
      {2, std::nullopt, "dy: 70pt"},
      {2, 5.0, "dy: 75pt"},
      {0, std::nullopt, "dy: 36pt"},
      {3, std::nullopt, nullptr},
      {99, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    model::HeaderFooter header = header_of({exact_line(14), exact_line(20), exact_line(12)});
    header.distance = 36;
    model::AnchoredObject shape;
    shape.paragraph_link = c.anchor;
    shape.placement.y = c.offset;
    shape.width = shape.height = 10;
    shape.object = model::Shape{};
    header.anchored.push_back(shape);
    TypstGenContext context;
    auto layer = write_header_footer_layer(0, &header, nullptr, page_842(), {595.28, 842}, false, context);
    ASSERT_TRUE(layer);
    if (c.expected) {
      EXPECT_NE(layer.value().find(c.expected), std::string::npos) << layer.value();
    } else {
      // Index 3 is one past the last paragraph and 99 is far beyond it. In both cases the shape is
      // dropped and the layer still succeeds, with no fallback position.
      EXPECT_EQ(layer.value(), "");
    }
  }
}

// Neighbouring paragraphs with the same placement belong to one frame, so they must share a single
// placed stack. Two separate places would land on top of each other at the same coordinates.
TEST(Layers, FramedParagraphGroupsGoToTheBackground) {
  model::ParagraphFragment framed = text_fragment("Framed");
  framed.placement = model::AnchorPlacement{};
  framed.placement->h_align = 0;
  framed.placement->shift = {5, 0};
  model::ParagraphFragment empty;
  // Copying the placement after it is filled in is what makes the two paragraphs equal and
  // therefore one group.
  empty.placement = framed.placement;
  const model::HeaderFooter header = header_of({framed, empty});
  TypstGenContext context;
  auto background = write_header_footer_layer(0, &header, nullptr, page_842(), {595.28, 842}, true, context);
  ASSERT_TRUE(background);
  const std::string& text = background.value();
  EXPECT_EQ(count_of(text, "#place("), 1u) << text;  // one group of two
  EXPECT_NE(text.find("#place(top + left, dx: 5.15pt, dy: 0pt)[#box()[#stack(dir: ttb, spacing: 4pt, ["), std::string::npos)
      << text;
  // The paragraph without text still takes a 12pt box as the second stack entry, so blank lines
  // inside a frame keep their height.
  EXPECT_NE(text.find(", [#box(height: 12pt)])]]"), std::string::npos) << text;
  auto foreground = write_header_footer_layer(0, &header, nullptr, page_842(), {595.28, 842}, false, context);
  ASSERT_TRUE(foreground);
  EXPECT_EQ(foreground.value(), "");
}

// Covers the special parts a header paragraph can hold. The pieces are searched in order, as for
// the footers, so the left text must come before the right text and the first rule of a double
// border before the second.
TEST(HeaderParagraphs, PiecesOfTheParagraph) {
  struct Case {
    const char* name;
    model::ParagraphFragment paragraph;
    std::uint8_t number_format;
    std::vector<std::string> pieces;
  };
  model::ParagraphFragment bordered = text_fragment("Ruled");
  model::LineStyle twin;
  twin.width = 1;
  twin.dash = model::DashStyle::Double;
  bordered.borders = model::ParagraphBorders{.top = std::nullopt, .bottom = twin, .left = std::nullopt, .right = std::nullopt};
  model::ParagraphFragment numbered = text_fragment("Page ");
  numbered.items.emplace_back(model::inline_item::PageNumber{});
  numbered.items.emplace_back(model::inline_item::PageCount{});
  model::ParagraphFragment tabbed = text_fragment("Left");
  // This tab and the one in the next paragraph differ in relative_to alone. With 1 the paragraph
  // is split into a two-column grid that pushes the rest to the right edge; with 0 the tab shrinks
  // to a fixed 1em gap.
  tabbed.items.emplace_back(model::inline_item::PositionalTab{.relative_to = 1, .alignment = 2, .leader = 0});
  tabbed.items.emplace_back(model::Run{.text = "Right"});
  model::ParagraphFragment other_tab = text_fragment("Left");
  other_tab.items.emplace_back(model::inline_item::PositionalTab{.relative_to = 0, .alignment = 2, .leader = 0});
  model::ParagraphFragment keep_empty;
  keep_empty.style.aux_text = "";
  keep_empty.style.mark_style = model::TextStyle{};
  // The paragraph has no run to take a size from, so the 8 points of its mark style must reach the
  // word joiner that stands in for the line.
  keep_empty.style.mark_style->size = 8;
  const Case cases[] = {
      // Two lines of the border's width, as far apart as they are wide.
      {"double bottom border", bordered, 0, {"#stack(dir: ttb, spacing: 0pt, [#set text(bottom-edge: ", "], block(height: 0pt)[], block(height: 1pt)",
        "thickness: 1pt", ", block(height: 1pt)[], block(height: 1pt)", "thickness: 1pt"}},
      {"page fields", numbered, 1, {"#context counter(page).display(\"i\")", "str(ends.last().location().page())"}},
      {"right margin tab", tabbed, 0, {"#grid(columns: (1fr, auto), [", "Left", "], [", "Right", "])"}},
      {"other positional tab", other_tab, 0, {"Left", "#h(1em)"}},
      {"empty kept line", keep_empty, 0, {"#text(size: 8pt)[\u2060]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypstGenContext context;
    // The number format is read from the context, not from the paragraph, so it has to be set
    // before the call. Format 1 yields lower-case roman page numbers.
    context.number_format = c.number_format;
    std::string out;
    write_header_footer_paragraph(out, c.paragraph, context);
    std::size_t at = 0;
    for (const std::string& piece : c.pieces) {
      const std::size_t found = out.find(piece, at);
      ASSERT_NE(found, std::string::npos) << piece << "\n" << out;
      at = found + piece.size();
    }
  }
}

// Real page numbers are unknown while the header is being measured, so each field counts as the
// one digit "1". The text and the two fields give three runs.
TEST(HeaderParagraphs, MeasuresSeeOneDigitPerFieldAndSplitExactLines) {
  model::ParagraphFragment numbered = text_fragment("Page ");
  numbered.items.emplace_back(model::inline_item::PageNumber{});
  numbered.items.emplace_back(model::inline_item::PageCount{});
  const auto runs = header_paragraph_runs(numbered);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].text, "1");
  EXPECT_EQ(runs[2].text, "1");

  model::ParagraphFragment exact = text_fragment("Exact");
  exact.style.line_spacing = model::LineSpacing{1, 20};
  const auto split = header_paragraph_line_split(exact);
  ASSERT_TRUE(split);
  // An exact line of 20 is divided four to one around the baseline, 16 above and 4 below, without
  // asking the font.
  EXPECT_DOUBLE_EQ(split->above, 16);
  EXPECT_DOUBLE_EQ(split->below, 4);
}

// The picture ends at 20 + 100 = 120, below the margin of 72, so the header's line has to start
// under it. The top margin must then be at least 120 plus the height of that line.
TEST(HeaderEstimate, APageAnchoredPictureAcrossTheMarginRaisesIt) {
  model::HeaderFooter header = header_of({text_fragment("Head")});
  // The context here has no default text style, so the run has to name its own family for the line
  // to be measured.
  std::get<model::Run>(header.paragraphs[0].items[0]).style.font_family = "DejaVu Sans";
  model::AnchoredObject picture;
  picture.placement.y = 20;
  picture.height = 100;
  picture.object = model::inline_object::Image{};
  header.anchored.push_back(picture);
  TypstGenContext context;
  const HeaderRoom later{.later_page = true, .measure_tables = true, .own_top = 72, .page_height = 842, .text_width = 451};
  const auto first_line = header_paragraph_box_height(header.paragraphs[0], std::nullopt, true);
  if (!first_line) GTEST_SKIP() << "DejaVu Sans is not installed";
  EXPECT_GE(header_top_requirement(header, later, 72, context), 120 + *first_line);

  // On the section's first page the picture is left to the first-page rule.
  HeaderRoom first = later;
  first.later_page = false;
  EXPECT_EQ(header_top_requirement(header, first, 72, context), 72);
}

// Builds a two-column table that belongs to the flow of the header, not to a place on the page.
// The behind-text flag is set on purpose: a table without a position must stay out of the
// background layer even so.
model::AnchoredObject in_flow_table(std::vector<model::TableRow> rows) {
  model::Table table;
  table.column_widths = {200, 200};
  table.default_cell_margins = model::Insets{0, 5.4, 0, 5.4};
  table.rows = std::move(rows);
  model::AnchoredObject object;
  object.table_without_position = true;
  object.behind_text = true;
  object.placement.h_anchor = 2;
  object.placement.v_anchor = 2;
  object.object = std::move(table);
  return object;
}

// Each run names its family and size, so row heights can be estimated from the cells alone.
model::TableRow text_row(std::string_view a, std::string_view b) {
  model::TableRow row;
  for (std::string_view text : {a, b}) {
    model::Paragraph paragraph;
    model::Run run;
    run.text = std::string(text);
    run.style.font_family = "DejaVu Sans";
    run.style.size = 11;
    paragraph.runs.push_back(run);
    model::TableCell& cell = row.cells.emplace_back();
    cell.blocks.push_back(model::Block{std::move(paragraph)});
  }
  return row;
}

// The same five lines are added twice, and just the horizontal anchor differs: 1 is the margin and
// 0 the page. The first must raise the estimate and the second must leave it exactly as it was.
TEST(HeaderEstimate, PagePlacedParagraphsDoNotRaiseTheTopMargin) {
  TypstGenContext context;
  context.default_text_style = model::TextStyle{};
  context.default_text_style->font_family = "DejaVu Sans";
  context.default_text_style->size = 11;
  const HeaderRoom room{.later_page = false, .measure_tables = true, .own_top = 72, .page_height = 842, .text_width = 451};
  const auto line = [](std::string_view text, std::optional<model::AnchorPlacement> placement) {
    model::ParagraphFragment paragraph = spaced(text, 8);
    std::get<model::Run>(paragraph.items[0]).style.font_family = "DejaVu Sans";
    paragraph.placement = placement;
    return paragraph;
  };
  model::HeaderFooter header = header_of({line("Head", std::nullopt)});
  header.distance = 36;
  // Taken before any framed line is added, this is the baseline for both comparisons below. The
  // framed variant is a copy, so the header itself stays at one line until the page-placed lines
  // are appended.
  const double alone = header_top_requirement(header, room, 72, context);
  // Five lines of a frame placed against the margin stand in the header's flow...
  model::HeaderFooter framed = header;
  const model::AnchorPlacement margin{.x = 400, .y = 20, .width = 150, .block = true, .h_anchor = 1};
  for (int i = 0; i < 5; ++i) framed.paragraphs.push_back(line("Framed line", margin));
  // Five more lines that change nothing mean the font could not be measured. The second check
  // would then pass without proving anything, so the test is skipped.
  if (header_top_requirement(framed, room, 72, context) == alone) GTEST_SKIP() << "DejaVu Sans is not installed";
  // ...those of a text box placed on the page do not.
  model::AnchorPlacement page = margin;
  page.h_anchor = 0;
  for (int i = 0; i < 5; ++i) header.paragraphs.push_back(line("Boxed line", page));
  EXPECT_EQ(header_top_requirement(header, room, 72, context), alone);
}

// The paragraph is invisible, so any rise over the plain estimate comes from the table.
TEST(HeaderEstimate, InFlowTablesRaiseTheTopMargin) {
  TypstGenContext context;
  context.default_text_style = model::TextStyle{};
  context.default_text_style->font_family = "DejaVu Sans";
  context.default_text_style->size = 11;
  const HeaderRoom room{.later_page = false, .measure_tables = true, .own_top = 72, .page_height = 842, .text_width = 451};
  model::HeaderFooter plain = header_of({testing::invisible_fragment()});
  plain.distance = 36;
  const double without = header_top_requirement(plain, room, 72, context);

  model::TableRow fixed = text_row("a", "b");
  fixed.exact_height = 30;
  model::HeaderFooter header = plain;
  header.anchored.push_back(in_flow_table({fixed, fixed, fixed}));
  // Three rows of exactly 30 give 90, and the header starts at 36, so at least 126 is needed.
  // Exact heights need no font, which is why this check comes before the possible skip.
  EXPECT_GE(header_top_requirement(header, room, 72, context), 36 + 90);
  HeaderRoom first_page_rule = room;
  first_page_rule.measure_tables = false;
  // With table measuring switched off the estimate has to equal the one without a table, not
  // merely be smaller.
  EXPECT_EQ(header_top_requirement(header, first_page_rule, 72, context), without);

  // Rows sized by their text: a cell whose words wrap makes its row taller.
  model::HeaderFooter measured = plain;
  measured.anchored.push_back(in_flow_table({text_row("short", "x"), text_row("short", "x")}));
  const double two_rows = header_top_requirement(measured, room, 72, context);
  if (two_rows == without) GTEST_SKIP() << "DejaVu Sans is not installed";
  model::HeaderFooter wrapped = plain;
  std::string long_text;
  // Forty words cannot fit on one line of a 200-point column at size 11, so the second row must
  // grow by more than one font size over the two-row table.
  for (int i = 0; i < 40; ++i) long_text += "word ";
  wrapped.anchored.push_back(in_flow_table({text_row("short", "x"), text_row(long_text, "x")}));
  EXPECT_GT(header_top_requirement(wrapped, room, 72, context), two_rows + 11);

  // A merged cell leaves the table unmeasured.
  model::TableRow merged = text_row("a", "b");
  merged.cells[0].rowspan = 2;
  model::HeaderFooter unmeasured = plain;
  unmeasured.anchored.push_back(in_flow_table({merged, fixed}));
  // One spanning cell is enough to leave out the whole table: even the row with its exact height
  // of 30 adds nothing.
  EXPECT_EQ(header_top_requirement(unmeasured, room, 72, context), without);
}

// Follows one table through every place it could be written: it must appear in the flow between
// its neighbours and in neither page layer, or it would be printed twice.
TEST(Layers, FlowTablesStandBetweenTheirParagraphs) {
  model::AnchoredObject table = in_flow_table({text_row("Cell", "Two")});
  // The link names the paragraph the table stands in front of: index 1 puts it after "Above" and
  // before "Below".
  table.paragraph_link = 1;
  model::HeaderFooter header = header_of({text_fragment("Above"), text_fragment("Below")});
  header.distance = 36;
  header.anchored.push_back(table);
  TypstGenContext context;
  EXPECT_TRUE(header_footer_is_visible(header_of({testing::invisible_fragment()})) == false);
  model::HeaderFooter only_table = header_of({testing::invisible_fragment()});
  only_table.anchored.push_back(table);
  // The paragraph alone is invisible, so the table by itself must be enough to keep the header
  // from being dropped.
  EXPECT_TRUE(header_footer_is_visible(only_table));

  const std::string text = write_header_content(header, 72, 72, 595.28, 120, context).text;
  const std::size_t above = text.find("Above");
  const std::size_t cell = text.find("Cell");
  const std::size_t below = text.find("Below");
  ASSERT_NE(cell, std::string::npos) << text;
  EXPECT_LT(above, cell);
  EXPECT_LT(cell, below);
  const model::FlowPage section = page_842();
  for (const bool background : {true, false}) {
    auto layer = write_header_footer_layer(0, &header, nullptr, section, {595.28, 842}, background, context);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer.value().find("Cell"), std::string::npos) << layer.value();
  }
  // A positioned header table above the page edge is brought down to it.
  model::AnchoredObject positioned = in_flow_table({text_row("High", "Up")});
  positioned.table_without_position = false;
  // The flag above turns this into a placed table, and being behind the text it lands in the
  // background layer. Its offset of -36 from the page must be clamped to 0.
  positioned.placement.y = -36;
  positioned.placement.v_anchor = 0;
  model::HeaderFooter raised = header_of({text_fragment("Head")});
  raised.anchored.push_back(positioned);
  auto placed = write_header_footer_layer(0, &raised, nullptr, section, {595.28, 842}, true, context);
  ASSERT_TRUE(placed);
  EXPECT_NE(placed.value().find("dy: 0pt)["), std::string::npos) << placed.value();

  // A footer table goes into the footer's own flow too.
  model::HeaderFooter footer = header;
  const FooterValue value = write_footer_content(footer, section, context);
  EXPECT_NE(value.text.find("Cell"), std::string::npos) << value.text;
}

// The picture is 60 high and the header starts at 36, so the estimate must reach 96. Adding 8
// points after the paragraph lifts the bound to 104.
TEST(HeaderEstimate, AnInlinePictureMakesItsLineAsTallAsItself) {
  TypstGenContext context;
  context.default_text_style = model::TextStyle{};
  context.default_text_style->font_family = "DejaVu Sans";
  context.default_text_style->size = 11;
  model::ParagraphFragment logo = text_fragment(" www.example.com");
  std::get<model::Run>(logo.items[0]).style.font_family = "DejaVu Sans";
  model::Image image;
  image.width = 72;
  image.height = 60;
  image.format = model::ImageFormat::Png;
  image.data = pictures::black_placeholder_png();
  // Inserted at the front after the run was styled, because the styling line above expects the run
  // at index 0. Both share one line, whose height the taller picture decides.
  logo.items.insert(logo.items.begin(), image);
  model::HeaderFooter header = header_of({logo});
  header.distance = 36;
  const HeaderRoom room{.later_page = false, .measure_tables = true, .own_top = 72, .page_height = 842, .text_width = 451};
  EXPECT_GE(header_top_requirement(header, room, 72, context), 96);
  // A proportional line spacing must not make the estimate forget the picture's height.
  header.paragraphs[0].style.line_spacing = model::LineSpacing{0, 1.08};
  header.paragraphs[0].style.space_after = 8;
  EXPECT_GE(header_top_requirement(header, room, 72, context), 104);
  const std::string text = write_header_content(header, 72, 72, 595.28, 120, context).text;
  EXPECT_NE(text.find("#box[#image("), std::string::npos) << text;
}

// At width 40 and size 10 one four-letter word fits but two do not, so the four words need more
// than two lines. At 1000 they share one.
TEST(HeaderEstimate, WrappedLinesCountGreedily) {
  model::Run run;
  run.style.font_family = "DejaVu Sans";
  run.style.size = 10;
  run.text = "aaaa bbbb cccc dddd";
  const auto lines = [&](double width) { return count_wrapped_lines(std::span(&run, 1), width); };
  EXPECT_EQ(lines(1000), 1u);
  EXPECT_GT(lines(40), 2u);
  // A width of zero, a tab in the text or a run without a family cannot be wrapped by measuring,
  // and each then counts as one line. The last two use a width of 1, where real wrapping would
  // give more.
  EXPECT_EQ(lines(0), 1u);
  model::Run tab = run;
  tab.text = "a\tb";
  EXPECT_EQ(count_wrapped_lines(std::span(&tab, 1), 1), 1u);
  model::Run no_family = run;
  no_family.style.font_family.reset();
  EXPECT_EQ(count_wrapped_lines(std::span(&no_family, 1), 1), 1u);
}

}  // namespace
}  // namespace kestrevane::typst_gen

namespace kestrevane::typst_gen {
namespace {

// The value is a share of the font size, hence the range from 0.5 to 1. Both spellings must give
// the same answer, since the lookup ignores case.
TEST(CapHeight, OneEntryPerFamilyWhateverTheCase) {
  const auto outside = cached_font_cap_height("DejaVu Sans");
  if (!outside) GTEST_SKIP() << "DejaVu Sans is not installed";
  EXPECT_GT(*outside, 0.5);
  EXPECT_LE(*outside, 1.0);
  EXPECT_EQ(cached_font_cap_height("DEJAVU SANS"), outside);
  {
    // Inside a conversion the answer comes from its own fonts; the cache stays as it was.
    const fonts::FontSubstContext empty;
    // Declared after the context it points to, so it is destroyed first. The inner braces end the
    // scope before the final check, which has to see the cached value again.
    const fonts::FontSubstScope scope(&empty);
    (void)cached_font_cap_height("DejaVu Sans");
  }
  EXPECT_EQ(cached_font_cap_height("DejaVu Sans"), outside);
}

// Reads the top margin back from the written page rule, so the limit is tested where it takes
// effect and not in the estimate alone.
TEST(HeaderEstimate, AHeaderTallerThanThePageLeavesTheBodyAnInch) {
  TypstGenContext context;
  model::TableRow fixed = text_row("a", "b");
  fixed.exact_height = 30;
  model::FlowPage section = a4_section({});
  section.header = header_of({testing::invisible_fragment()});
  section.header->distance = 36;
  const auto top_margin = [&](std::size_t rows) {
    // Assigning a new list replaces the table of the previous call, so each call measures exactly
    // the rows it asks for.
    section.header->anchored = {in_flow_table(std::vector<model::TableRow>(rows, fixed))};
    std::string out;
    EXPECT_TRUE(write_flow_section_rule(out, section, Size2{section.width, section.height}, true, context));
    const std::size_t at = out.find("margin: (top: ");
    EXPECT_NE(at, std::string::npos) << out;
    // The searched text is 14 characters long, so the number starts right behind it, and stod
    // stops by itself at the unit.
    return std::stod(out.substr(at + 14));
  };
  EXPECT_GE(top_margin(5), 36 + 150);  // an ordinary tall header still pushes the body down
  // Two hundred rows of 30 make 6000 points, far more than the page. The margin is capped at
  // 697.89, the page height less 72 twice, one of them being the inch kept for the body.
  EXPECT_NEAR(top_margin(200), 841.89 - 72 - 72, 0.01);
}

}  // namespace
}  // namespace kestrevane::typst_gen

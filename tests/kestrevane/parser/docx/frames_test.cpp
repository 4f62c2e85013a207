/*
 * Exercises paragraph frames from the style chain through to their place on the page. XML strings
 * are read into styles and body elements, build_style_frames resolves what a style inherits, and
 * build_element_frames gives an optional frame per body child. Properties built by hand then show
 * which of them become a box, and whole documents parsed from memory show neighbours with equal
 * frames joining. The last test skips the XML and hands items straight to place_section_frames.
 * Properties are in twentieths of a point and boxes in points, so 2880 in the one is 144 in the
 * other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/docx/objects/docx_reader.h"
#include "kestrevane/parser/docx/walk/frames.h"

namespace kestrevane::parser::docx {
namespace {

// Boxed alone states a frame. Child gets an entry in the map purely by inheritance, while Normal,
// which neither states nor inherits one, has no entry at all, not an empty one.
TEST(Frames, OwnFramePropertiesOverTheStyleChain) {
  const DocxStyles styles = read_docx_styles(
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:style w:type=\"paragraph\" w:styleId=\"Boxed\"><w:pPr><w:framePr w:w=\"2000\" w:h=\"400\" "
      "w:vAnchor=\"text\" w:y=\"10\" w:wrap=\"around\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Child\"><w:basedOn w:val=\"Boxed\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"/></w:styles>");
  const StyleFrameMap style_frames = build_style_frames(styles);
  EXPECT_EQ(style_frames.count("Child"), 1u);
  EXPECT_EQ(style_frames.count("Normal"), 0u);

  // Four body children, so four slots in the result: a styled paragraph, a plain one, a table and
  // a bookmark. The table takes its frame from the paragraph in its cell, and the bookmark holds
  // an empty slot so that indices still match the children.
  auto body = read_docx_body(testing::document_xml(
      testing::para("own x", "<w:pStyle w:val=\"Child\"/><w:framePr w:x=\"720\"/>") + testing::para("plain") +
      "<w:tbl><w:tr><w:tc>" + testing::para("cell", "<w:framePr w:wrap=\"none\"/>") + "</w:tc></w:tr></w:tbl>" +
      "<w:bookmarkStart w:id=\"0\"/>"));
  ASSERT_TRUE(body);
  const auto frames = build_element_frames(body->children, style_frames, std::nullopt);
  ASSERT_EQ(frames.size(), 4u);
  ASSERT_TRUE(frames[0]);
  // Properties merge one by one: x comes from the paragraph itself, width and anchor from Boxed by
  // way of Child. A paragraph's own framePr does not discard what the style says.
  EXPECT_EQ(frames[0]->x, 720.0);
  EXPECT_EQ(frames[0]->width, 2000.0);
  EXPECT_EQ(frames[0]->v_anchor, "text");
  EXPECT_EQ(frames[1], std::nullopt);
  ASSERT_TRUE(frames[2]);
  EXPECT_EQ(frames[2]->wrap, "none");
  EXPECT_EQ(frames[3], std::nullopt);

  // A paragraph without a style takes the default paragraph style's frame.
  const auto defaulted = build_element_frames(body->children, style_frames, std::string("Boxed"));
  // The plain paragraph had no frame above because no default style was passed; naming Boxed as
  // the default now gives it that style's height.
  ASSERT_TRUE(defaulted[1]);
  EXPECT_EQ(defaulted[1]->height, 400.0);
}

// A chain of `depth` paragraph styles, S0 based on nothing and each S<i> on S<i-1>; S0
// alone states a frame, and `loop_back` makes S0 based on the last style.
DocxStyles frame_chain(std::size_t depth, bool loop_back) {
  std::string xml = "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  for (std::size_t i = 0; i < depth; ++i) {
    xml += "<w:style w:type=\"paragraph\" w:styleId=\"S" + std::to_string(i) + "\">";
    if (i > 0) xml += "<w:basedOn w:val=\"S" + std::to_string(i - 1) + "\"/>";
    // Closes the loop through the root: with depth 3 the links run S0 to S2 to S1 and back to S0.
    // At i == 0 the branch above writes no basedOn, so S0 still has a single parent.
    if (i == 0 && loop_back) xml += "<w:basedOn w:val=\"S" + std::to_string(depth - 1) + "\"/>";
    if (i == 0) xml += "<w:pPr><w:framePr w:w=\"2000\"/></w:pPr>";
    xml += "</w:style>";
  }
  return read_docx_styles(xml + "</w:styles>");
}

// The limit counts the style itself: S255 reaches S0 through 256 styles, S256 would need 257. In a
// loop the outcome depends on where the walk starts, so S0 keeps the frame it states while S2,
// which could only inherit it, gets none.
TEST(Frames, AChainGivesItsFrameAsFarAsTheChainLimitAndALoopGivesNone) {
  struct Case {
    std::size_t depth;
    bool loop_back;
    std::string style;
    bool framed;
  };
  const std::vector<Case> cases{
      {3, false, "S2", true},
      {300, false, "S255", true},   // the 256th link of its chain
      {300, false, "S256", false},  // one link past the limit
      {300, false, "S299", false},
      {3, true, "S0", true},  // its own frame stands
      {3, true, "S2", false},
  };
  for (const Case& c : cases) {
    const StyleFrameMap frames = build_style_frames(frame_chain(c.depth, c.loop_back));
    EXPECT_EQ(frames.count(c.style), c.framed ? 1u : 0u) << c.depth << (c.loop_back ? " looped " : " ") << c.style;
  }
}

// Smallest frame the tests below vary: a wrap and a width, 2880 being 144 pt. An empty optional
// leaves that property unstated, which is a different case from any value.
DocxFrameProperties frame_pr(std::optional<std::string> wrap, std::optional<double> w = 2880.0) {
  DocxFrameProperties frame;
  frame.wrap = std::move(wrap);
  frame.width = w;
  return frame;
}

// Covers both the conversion of one fully stated frame and the choice of which frames stand apart
// from the flow. Twentieths are divided by 20: x 1440 gives 72 pt and y -720 gives -36 pt, so a
// negative position survives.
TEST(Frames, WhichFramePropertiesMakeANonWrappingFrame) {
  DocxFrameProperties exact = frame_pr("notBeside");
  exact.x = 1440;
  exact.y = -720;
  exact.h_rule = "exact";
  exact.height = 720;
  exact.h_space = -100;
  const auto placed = frame_box_from_frame_pr(exact);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->box.width, 144.0);
  EXPECT_EQ(placed->box.x, 72.0);
  EXPECT_EQ(placed->box.y, -36.0);
  EXPECT_EQ(placed->box.height, 36.0);
  EXPECT_EQ(placed->placement.vertical_anchor, 1);
  // Unlike the position, a negative distance is not kept: -100 comes out as 0, not -5.
  EXPECT_EQ(placed->placement.h_space, 0.0);
  EXPECT_TRUE(placed->placement.wrap_not_beside);

  // Each row changes little from a frame that is otherwise accepted or refused, so a failing row
  // points at one rule. With wrap "none" a frame is placed unless it is anchored to the text,
  // aligned "inline", or centred with no width to centre by. With "around" it needs a page or
  // margin anchor and a width as well.
  struct Case {
    const char* name;
    DocxFrameProperties frame;
    bool placed;
  };
  DocxFrameProperties page = frame_pr("none");
  page.v_anchor = "page";
  DocxFrameProperties text = frame_pr("none");
  text.v_anchor = "text";
  DocxFrameProperties y_align = frame_pr("none");
  y_align.y_align = "center";
  DocxFrameProperties inline_align = frame_pr("none");
  inline_align.y_align = "inline";
  DocxFrameProperties centred_without_width = frame_pr("none", std::nullopt);
  centred_without_width.x_align = "center";
  // Placed on the page or its margins, a frame the text wraps around stands there.
  DocxFrameProperties around_page = frame_pr("around");
  around_page.v_anchor = "page";
  DocxFrameProperties around_margin = frame_pr("around");
  around_margin.v_anchor = "margin";
  DocxFrameProperties around_without_width = frame_pr("around", std::nullopt);
  around_without_width.v_anchor = "page";
  const Case cases[] = {
      {"wrap around", frame_pr("around"), false},
      {"wrap around on the page", around_page, true},
      {"wrap around on the margins", around_margin, true},
      {"wrap around without a width", around_without_width, false},
      {"no wrap", frame_pr(std::nullopt), false},
      {"page anchor", page, true},
      {"text anchor", text, false},
      // Aligned down the margins, it stands at their middle as Word prints it.
      {"vertical alignment", y_align, true},
      {"inline alignment", inline_align, false},
      {"centred without width", centred_without_width, false},
      {"no width, no alignment", frame_pr("none", std::nullopt), true},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_box_from_frame_pr(c.frame).has_value(), c.placed) << c.name;
  // Anchor codes: 0 for the page here, against 1 for the frame above that states no vertical
  // anchor.
  EXPECT_EQ(frame_box_from_frame_pr(page)->placement.vertical_anchor, 0);
  EXPECT_EQ(frame_box_from_frame_pr(y_align)->box.vertical_alignment, 1);
  EXPECT_EQ(frame_box_from_frame_pr(y_align)->box.vertical_area, 1);
  const auto wrapped = frame_box_from_frame_pr(around_page);
  ASSERT_TRUE(wrapped);
  EXPECT_TRUE(wrapped->placement.wrap_around);
  EXPECT_FALSE(wrapped->placement.wrap_not_beside);

  // The inside keyword shares the code of left and outside that of right, with no regard to odd or
  // even pages. An unknown keyword yields 255 and does not pass for left, which is 0.
  const std::pair<const char*, std::uint8_t> alignments[] = {
      {"inside", 0}, {"outside", 2}, {"right", 2}, {"left", 0}, {"bogus", 255}};
  for (const auto& [keyword, code] : alignments) {
    DocxFrameProperties aligned = frame_pr("none");
    aligned.x_align = keyword;
    EXPECT_EQ(frame_box_base(aligned, 2880).placement.x_alignment, code) << keyword;
  }
}

// Runs the full parser on a package zipped in memory and returns the blocks of the first page's
// section. A failed parse is recorded with ADD_FAILURE because the ASSERT macros need a function
// returning void; the empty result then stops the caller at its size check.
std::vector<model::Block> body_blocks(const std::string& body) {
  auto parsed = parse_docx(testing::zip_parts(testing::word_package(body)));
  if (!parsed) {
    ADD_FAILURE() << parsed.error().display();
    return {};
  }
  return std::get<model::page::Flow>(parsed->document.pages.at(0).kind).section.blocks;
}

// Here `frame` is the raw attribute list of w:framePr, and `extra` is further paragraph properties
// written ahead of it.
std::string framed(const std::string& text, const std::string& frame, const std::string& extra = "") {
  return testing::para(text, extra + "<w:framePr " + frame + "/>");
}

TEST(Frames, EqualFramesShareOneFrameUntilSomethingUnframeableComes) {
  const std::string letterhead = R"(w:w="2880" w:wrap="notBeside" w:vAnchor="page" w:hAnchor="page" w:x="1440" w:y="720")";
  const std::string other = R"(w:w="1440" w:wrap="none" w:xAlign="center")";
  const std::string section =
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
      "w:left=\"1440\"/></w:sectPr>";
  const auto blocks = body_blocks(framed("One", letterhead) + framed("Two", letterhead) + framed("Three", letterhead) +
                                  framed("Centred", other) + testing::para("Flow") + section);
  // Five paragraphs become three blocks: the letterhead run in one frame, the centred paragraph in
  // its own because its properties differ, and the unframed text.
  ASSERT_EQ(blocks.size(), 3u);
  const auto& first = *std::get<model::Box<model::FrameBox>>(blocks[0].kind);
  EXPECT_EQ(first.blocks.size(), 3u);
  // From the page corner to the text area's: the margins come off.
  EXPECT_EQ(first.x, 0.0);
  EXPECT_EQ(first.y, -36.0);
  EXPECT_EQ(first.width, 144.0);
  const auto& centred = *std::get<model::Box<model::FrameBox>>(blocks[1].kind);
  EXPECT_EQ(centred.blocks.size(), 1u);
  // The text area is 612 - 72 - 72 = 468 pt and the frame 1440 / 20 = 72 pt wide, which puts it at
  // 198.
  EXPECT_EQ(centred.x, (468.0 - 72.0) / 2.0);
  EXPECT_TRUE(std::holds_alternative<model::Paragraph>(blocks[2].kind));

  // A list paragraph in the run undoes its frame; a run of blank framed paragraphs is
  // not framed; a blank one that no frame places but has a width keeps a frame of it.
  const auto undone = body_blocks(framed("Lead", other) +
                                  framed("Listed", other, "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +
                                  framed("", other) + framed(" ", other) + testing::para("Between") +
                                  framed(" ", R"(w:w="2000" w:wrap="around")") + framed(" ", R"(w:wrap="around")") +
                                  section);
  // Any frame left must be the blank one of width 2000, which is 100 pt; a frame kept from the
  // undone run would be 72 pt wide and fail here.
  for (const model::Block& block : undone) {
    if (const auto* frame = std::get_if<model::Box<model::FrameBox>>(&block.kind)) {
      EXPECT_EQ((*frame)->width, 100.0);
      EXPECT_EQ((*frame)->blocks.size(), 1u);
    }
  }
  ASSERT_GE(undone.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<model::Paragraph>(undone[0].kind));
  EXPECT_TRUE(std::holds_alternative<model::List>(undone[1].kind));
  std::size_t frames = 0;
  // Adds one for each block that is a frame, so the loop above cannot pass merely by finding none.
  for (const model::Block& block : undone) frames += std::holds_alternative<model::Box<model::FrameBox>>(block.kind);
  EXPECT_EQ(frames, 1u);
}

TEST(Frames, RunStartWalksBackOverEqualFrames) {
  const ElementFrames frames = {
      std::nullopt, frame_pr("none"), frame_pr("none"), frame_pr("none"), frame_pr("around"), std::nullopt};
  // Kept across the calls, which ask for rising indices, and compared with the uncached overload
  // at every step. Index 4 starts a run of its own because its wrap differs, and an element
  // without a frame is its own start.
  FrameGroupState cache;
  const std::size_t expected[] = {0, 1, 1, 1, 4, 5};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frame_run_start(frames, i), expected[i]) << i;
    EXPECT_EQ(frame_run_start(frames, i, cache), expected[i]) << i;
  }
  // Out of order, the cache is not trusted.
  EXPECT_EQ(frame_run_start(frames, 3, cache), 1u);
}

}  // namespace
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace {

// Frames beside the text that lie wholly outside the column: a blank one goes, one that
// shows something stays in the margin.
TEST(Frames, BlankFramesWhollyOutsideTheColumnGo) {
  model::FlowPage page;
  page.width = 612;
  page.margin_left = 72;
  page.margin_right = 72;  // a 468 pt column
  page.margin_top = 72;
  // A frame is wholly outside when its span, widened by h_space on both sides, does not enter 0 to
  // 468. At -100 with width 50 it ends at -50 and goes, but a distance of 60 brings it to 10 and
  // it stays. At 480 a distance of 20 reaches back to 460, inside the edge. Merely touching 468
  // counts as outside.
  struct Case {
    const char* name;
    double x;
    double width;
    double h_space;
    std::uint8_t vertical_anchor;
    bool not_beside;
    const char* text;
    bool kept;
  };
  const Case cases[] = {
      {"past the right edge", 470, 50, 0, 1, false, " ", false},
      {"at the right edge", 468, 50, 0, 1, false, "", false},
      {"left of the column", -100, 50, 0, 1, false, "", false},
      {"its distance reaches into the column", -100, 50, 60, 1, false, "", true},
      {"its distance keeps it short of the right edge", 480, 50, 20, 1, false, "", true},
      {"anchored to the page", 470, 50, 0, 0, false, "", false},
      {"text not beside it", 470, 50, 0, 1, true, "", true},
      {"something to show", 470, 50, 0, 1, false, "Note", true},
      {"in the column", 100, 50, 0, 1, false, "", true},
  };
  for (const Case& c : cases) {
    model::FrameBox frame;
    frame.x = c.x;
    frame.y = 100;
    frame.width = c.width;
    model::Paragraph paragraph;
    paragraph.runs.push_back(model::Run{.text = c.text});
    frame.blocks.push_back(model::Block{std::move(paragraph)});
    BodyItem item;
    item.frame = FramePlacement{.horizontal_anchor = 2, .vertical_anchor = c.vertical_anchor, .h_space = c.h_space,
                                .wrap_not_beside = c.not_beside};
    item.blocks.push_back(model::Block{model::Box<model::FrameBox>(std::move(frame))});
    // An ordinary paragraph comes first, so a kept frame is item 1 and a dropped one leaves a
    // single item behind.
    std::vector<BodyItem> items(1);
    items[0].blocks.push_back(model::Block{model::Paragraph{}});
    items.push_back(std::move(item));
    place_section_frames(items, page);
    ASSERT_EQ(items.size(), c.kept ? 2u : 1u) << c.name;
    if (!c.kept) continue;
    const auto& placed = *std::get<model::Box<model::FrameBox>>(items[1].blocks[0].kind);
    EXPECT_EQ(placed.y, c.vertical_anchor == 0 ? 28.0 : 100.0) << c.name;
    // Placing uses up the placement: a kept item has none afterwards, its box already holding the
    // final position.
    EXPECT_FALSE(items[1].frame) << c.name;
  }
}

}  // namespace
}  // namespace kestrevane::parser::docx

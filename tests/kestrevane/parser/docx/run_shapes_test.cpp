// Shapes, groups, text boxes, VML shapes and footnote references of body runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../render/test_support.h"
#include "drawings_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"

namespace kestrevane::parser::docx {
namespace run_shapes_test {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;
using testing::text_run;

// Takes run markup rather than plain text and adds no paragraph properties, so a test that needs a
// style, shading or a deleted mark writes its w:p by hand.
std::string paragraph(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }

// Goes last in a body, where the properties of a document's final section belong. The measures are
// twentieths of a point: 12240 by 15840 is 612 by 792 points, and a margin of 1440 is 72 points.
const char* kSection =
    "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
    "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";

// Five paragraphs here become seven blocks, because the text box and the rectangle each come out
// as a block of their own ahead of the paragraph that holds them. The first test reads those
// blocks by index, so a paragraph added or moved here shifts its indexes, and the PDF test
// searches for the same wording.
std::string report_body() {
  // Word puts the anchor's run at the start of the paragraph it is anchored to.
  return paragraph(testing::anchored_text_box(paragraph(text_run("Box first line")) +
                                              paragraph(text_run("Box second line"))) +
                   text_run("The text box on the right holds two paragraphs.")) +
         paragraph(testing::anchored_rectangle() + text_run("A red rectangle stands beside this paragraph.")) +
         paragraph(testing::arrow_group("Group beta")) +
         paragraph(text_run("Body text with a note.") + testing::footnote_reference(1)) +
         paragraph(text_run("Closing paragraph after the drawings.")) + kSection;
}

// Id 1 is the note that report_body refers to; AMissingNoteGivesNoRun asks for id 9 against this
// same part. The note's own mark and the space before the text are expected to be gone from the
// model, which should hold exactly "Footnote alpha" in a single run.
const char* kFootnote =
    "<w:footnote w:id=\"1\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr><w:r><w:rPr><w:rStyle "
    "w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> Footnote alpha</w:t>"
    "</w:r></w:p></w:footnote>";

// Zips the parts, parses them and copies out the blocks of the first page, which has to be a Flow
// page: std::get throws for another kind, as at(0) does for a document without pages. The result
// is a copy, so callers keep it in a local before taking references into it.
std::vector<model::Block> section_blocks(const testing::Parts& parts) {
  auto parsed = parse_docx(testing::zip_parts(parts));
  if (!parsed) {
    // ADD_FAILURE marks the test as failed without leaving it, which a function with a return
    // value needs, since the ASSERT macros return void. The empty vector then stops the caller at
    // its own check of the block count.
    ADD_FAILURE() << parsed.error().display();
    return {};
  }
  return std::get<model::page::Flow>(parsed->document.pages.at(0).kind).section.blocks;
}

// Joins the runs of a paragraph directly and puts a bar between paragraphs; other kinds of block
// are passed over and their text is not entered. An empty paragraph after some text still adds its
// bar, so "a", "" and "b" give "a||b", while empty paragraphs at the start leave no trace.
std::string paragraph_text(const std::vector<model::Block>& blocks) {
  std::string text;
  for (const model::Block& block : blocks) {
    const auto* p = std::get_if<model::Paragraph>(&block.kind);
    if (!p) continue;
    if (!text.empty()) text += "|";
    for (const model::Run& run : p->runs) text += run.text;
  }
  return text;
}

// Follows one document through parsing and checks the resulting blocks by index: 0 and 1 are the
// box and its paragraph, 2 and 3 the rectangle and its paragraph, 4 the group, 5 the noted
// paragraph and 6 the closing one.
TEST(DocxRunShapes, TextBoxRectangleGroupAndFootnoteBecomeTheirBlocks) {
  const std::vector<model::Block> blocks = section_blocks(testing::drawing_package(report_body(), kFootnote));
  // An ASSERT, because the indexes used below would run past the end of a shorter vector.
  ASSERT_EQ(blocks.size(), 7u);

  // The box comes before its paragraph's text, with its own two paragraphs.
  EXPECT_EQ(paragraph_text({blocks[1]}), "The text box on the right holds two paragraphs.");
  const auto& box = std::get<model::FloatingTextBox>(blocks[0].kind);
  EXPECT_EQ(paragraph_text(box.blocks), "Box first line|Box second line");
  // Lengths in the file are EMU, 12700 to the point. Widths and offsets that don't divide evenly
  // are compared with a small tolerance, while whole values such as the rectangle's 72 by 36 are
  // compared exactly.
  EXPECT_NEAR(box.width, 185.9, 1e-9);
  EXPECT_NEAR(box.height, 110.6, 1e-9);
  EXPECT_NEAR(box.offset_x, 252.0, 1e-9);
  // The box stores its wrap as a plain number, so the enumerator is cast before the comparison.
  // FloatingImage, used further down, compares with the enumerator directly.
  EXPECT_EQ(box.wrap, static_cast<std::uint8_t>(model::WrapKind::Square));
  EXPECT_EQ(box.fill, (model::Rgb{0xFF, 0xF2, 0xCC}));
  ASSERT_TRUE(box.border);
  EXPECT_EQ(box.border->color, (model::Rgb{0, 0, 0}));
  EXPECT_EQ(box.insets, (model::Insets{3.6, 7.2, 3.6, 7.2}));
  EXPECT_EQ(box.vertical_anchor, 2);  // from the paragraph

  EXPECT_EQ(paragraph_text({blocks[3]}), "A red rectangle stands beside this paragraph.");
  // std::get throws when the block holds another kind, so a shape that was lost or turned into a
  // paragraph fails the test here instead of giving odd numbers below.
  const auto& rectangle = std::get<model::PlacedShape>(blocks[2].kind);
  EXPECT_EQ(rectangle.width, 72.0);
  EXPECT_EQ(rectangle.height, 36.0);
  EXPECT_EQ(rectangle.x, 360.0);
  EXPECT_EQ(rectangle.shape.fill, (model::Rgb{255, 0, 0}));

  // The group, wrapped top and bottom, takes a line of its own: its rectangle, the
  // rectangle's text and the arrow, in document order.
  const auto& group_line = std::get<model::Paragraph>(blocks[4].kind);
  ASSERT_EQ(group_line.runs.size(), 1u);
  // The group is carried by a run as an inline text box, not by a floating block, which is why
  // block 4 is a paragraph. MembersOfAWrappedGroupKeepTheGroupsWrap covers the wraps that split a
  // group into separate blocks.
  ASSERT_TRUE(group_line.runs[0].text_box);
  const model::InlineTextBox& group = *group_line.runs[0].text_box;
  EXPECT_EQ(group.width, 252.0);
  EXPECT_EQ(group.height, 72.0);
  ASSERT_EQ(group.blocks.size(), 3u);
  EXPECT_EQ(std::get<model::PlacedShape>(group.blocks[0].kind).shape.fill, (model::Rgb{0xDD, 0xEB, 0xF7}));
  // The rectangle's text is a block separate from the rectangle, placed after it so that it is
  // drawn over the fill.
  const auto& label = std::get<model::FloatingTextBox>(group.blocks[1].kind);
  EXPECT_EQ(paragraph_text(label.blocks), "Group beta");
  const auto& arrow = std::get<model::PlacedShape>(group.blocks[2].kind);
  EXPECT_TRUE(std::holds_alternative<model::shape_geometry::Line>(arrow.shape.geometry));
  EXPECT_EQ(arrow.x, 108.0);

  const auto& noted = std::get<model::Paragraph>(blocks[5].kind);
  // The reference becomes a run of its own behind the text, and the content of the note travels
  // inside that run rather than in a list kept elsewhere.
  ASSERT_EQ(noted.runs.size(), 2u);
  EXPECT_EQ(noted.runs[0].text, "Body text with a note.");
  ASSERT_TRUE(noted.runs[1].footnote);
  // One run only: the mark inside the note and the space that follows it must not add runs or
  // characters.
  ASSERT_EQ(noted.runs[1].footnote->size(), 1u);
  EXPECT_EQ(noted.runs[1].footnote->at(0).text, "Footnote alpha");
  EXPECT_EQ(noted.runs[1].footnote->at(0).style.size, 10.0);  // the note paragraph's style

  EXPECT_EQ(paragraph_text({blocks[6]}), "Closing paragraph after the drawings.");
}

// Rewrites the position elements of the fixture's text box for each row and checks which codes and
// offsets the parser derives from relativeFrom together with either an offset or an alignment.
TEST(DocxRunShapes, ATextBoxIsPlacedFromWhatItsAnchorNames) {
  // Both strings must match the fixture's markup character for character, because they are
  // searched for and replaced below. 3200400 EMU is 252 points, the offset expected in the first
  // row.
  const std::string column = R"(<wp:positionH relativeFrom="column"><wp:posOffset>3200400</wp:posOffset></wp:positionH>)";
  const std::string paragraph_v = R"(<wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>)";
  struct Case {
    const char* name;
    std::string horizontal;
    std::string vertical;
    // In these rows vertical_anchor is 0 for the page, 1 for the margin and 2 for the paragraph,
    // and an alignment of 255 stands where an offset was given. A horizontal offset from the page
    // gives alignment 0 and one from the column gives 255, which tells the two apart, as
    // relative_to_margins is 0 in both.
    std::uint8_t relative_to_margins, horizontal_alignment, vertical_anchor, vertical_alignment;
    double offset_x, offset_y;
  };
  const Case cases[] = {
      {"column and paragraph", column, paragraph_v, 0, 255, 2, 255, 252.0, 0.0},
      {"page offsets", R"(<wp:positionH relativeFrom="page"><wp:posOffset>914400</wp:posOffset></wp:positionH>)",
       R"(<wp:positionV relativeFrom="page"><wp:posOffset>1270000</wp:posOffset></wp:positionV>)", 0, 0, 0, 255, 72.0,
       100.0},
      {"centred in the margins", R"(<wp:positionH relativeFrom="margin"><wp:align>center</wp:align></wp:positionH>)",
       R"(<wp:positionV relativeFrom="margin"><wp:align>bottom</wp:align></wp:positionV>)", 1, 1, 1, 2, 0.0, 0.0},
      {"right of the column", R"(<wp:positionH relativeFrom="column"><wp:align>right</wp:align></wp:positionH>)",
       paragraph_v, 1, 2, 2, 255, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    std::string box = testing::anchored_text_box(paragraph(text_run("Placed")));
    // If the fixture no longer holds this text, find returns npos and replace throws
    // std::out_of_range, so the rows can't quietly test the unchanged box. The first row puts the
    // same text back.
    box.replace(box.find(column), column.size(), c.horizontal);
    box.replace(box.find(paragraph_v), paragraph_v.size(), c.vertical);
    const std::vector<model::Block> blocks = section_blocks(testing::drawing_package(paragraph(box) + kSection));
    // The row's name is printed with each check, since the line number alone would not tell which
    // row failed. A failed ASSERT ends the whole test, so later rows are then not tried.
    ASSERT_FALSE(blocks.empty()) << c.name;
    const auto* placed = std::get_if<model::FloatingTextBox>(&blocks[0].kind);
    ASSERT_TRUE(placed) << c.name;
    EXPECT_EQ(placed->relative_to_margins, c.relative_to_margins) << c.name;
    EXPECT_EQ(placed->horizontal_alignment, c.horizontal_alignment) << c.name;
    EXPECT_EQ(placed->vertical_anchor, c.vertical_anchor) << c.name;
    EXPECT_EQ(placed->vertical_alignment, c.vertical_alignment) << c.name;
    EXPECT_NEAR(placed->offset_x, c.offset_x, 1e-9) << c.name;
    EXPECT_NEAR(placed->offset_y, c.offset_y, 1e-9) << c.name;
  }
}

// With top and bottom wrapping a group stays together in one line, as the report test shows. With
// the wraps below its members become blocks of the body, and each has to carry the wrap that the
// file states just once, on the group's anchor.
TEST(DocxRunShapes, MembersOfAWrappedGroupKeepTheGroupsWrap) {
  struct Case {
    const char* wrap_element;
    model::WrapKind wrap;
  };
  const Case cases[] = {
      {"<wp:wrapSquare wrapText=\"bothSides\"/>", model::WrapKind::Square},
      {"<wp:wrapTight wrapText=\"bothSides\"><wp:wrapPolygon edited=\"0\"/></wp:wrapTight>", model::WrapKind::Tight},
      // Drawn over the text: nothing for the text to keep clear of.
      {"<wp:wrapNone/>", model::WrapKind::None},
  };
  for (const Case& c : cases) {
    std::string group = testing::arrow_group("Grouped");
    const std::string top_bottom = "<wp:wrapTopAndBottom/>";
    // The fixture's group is wrapped top and bottom; swapping that one element leaves the members
    // and their sizes as they were.
    group.replace(group.find(top_bottom), top_bottom.size(), c.wrap_element);
    const std::vector<model::Block> blocks =
        section_blocks(testing::drawing_package(paragraph(group + text_run("Beside the group.")) + kSection));
    // Rectangle, label and arrow, then the paragraph that the group is anchored in. The members
    // keep their document order, so the checks below can name a kind for each index.
    ASSERT_EQ(blocks.size(), 4u) << c.wrap_element;
    const auto wrap = static_cast<std::uint8_t>(c.wrap);
    EXPECT_EQ(std::get<model::PlacedShape>(blocks[0].kind).wrap, wrap) << c.wrap_element;
    EXPECT_EQ(std::get<model::FloatingTextBox>(blocks[1].kind).wrap, wrap) << c.wrap_element;
    EXPECT_EQ(std::get<model::PlacedShape>(blocks[2].kind).wrap, wrap) << c.wrap_element;
  }
}

TEST(DocxRunShapes, ListParagraphsInATextBoxFormItsList) {
  // The two items share numId 1 and level 0, which is what makes them one list; nothing else in
  // the markup links them.
  const auto item = [](const char* text) {
    return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>" + text_run(text) +
           "</w:p>";
  };
  const std::string body =
      paragraph(testing::anchored_text_box(item("First point") + item("Second point") + paragraph(text_run("After")))) +
      kSection;
  const std::vector<model::Block> blocks = section_blocks(testing::drawing_package(body));
  ASSERT_FALSE(blocks.empty());
  const auto& box = std::get<model::FloatingTextBox>(blocks[0].kind);
  // The list counts as one block and the plain paragraph ends it. Two items left as separate
  // paragraphs would make three blocks here.
  ASSERT_EQ(box.blocks.size(), 2u);
  const auto& list = std::get<model::List>(box.blocks[0].kind);
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[1].paragraphs.at(0).runs.at(0).text, "Second point");
  EXPECT_EQ(paragraph_text({box.blocks[1]}), "After");
}

// The scan reads five paragraphs in document order: outer red, inner green, inner plain, right to
// left, blue. The blocks come out in another order, with the box ahead of its outer paragraph, so
// records handed out by block order would give the green paragraph the red shading.
TEST(DocxRunShapes, ParagraphsInTextBoxesTakeTheirOwnScanRecords) {
  const auto shaded = [](const char* fill, const char* text) {
    return std::string("<w:p><w:pPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"") + fill + "\"/></w:pPr>" +
           text_run(text) + "</w:p>";
  };
  // The outer paragraph's record comes before those of its text box's paragraphs.
  const std::string body =
      "<w:p><w:pPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FF0000\"/></w:pPr>" +
      testing::anchored_text_box(shaded("00FF00", "Inner green") + paragraph(text_run("Inner plain"))) +
      text_run("Outer red") + "</w:p>" + "<w:p><w:pPr><w:bidi/></w:pPr>" + text_run("Right to left") + "</w:p>" +
      shaded("0000FF", "Blue") + kSection;
  const std::vector<model::Block> blocks = section_blocks(testing::drawing_package(body));
  // The box, its outer paragraph and the two that follow. The last two show that the records are
  // still in step after the box: had its two records been left unused, the right-to-left paragraph
  // would meet the green one.
  ASSERT_EQ(blocks.size(), 4u);
  const auto& box = std::get<model::FloatingTextBox>(blocks[0].kind);
  ASSERT_EQ(box.blocks.size(), 2u);
  EXPECT_EQ(std::get<model::Paragraph>(box.blocks[0].kind).style.shading, (model::Rgb{0, 255, 0}));
  // No shading at all, so neither the outer paragraph's red nor the green of the paragraph before
  // it may carry over.
  EXPECT_EQ(std::get<model::Paragraph>(box.blocks[1].kind).style.shading, std::nullopt);
  EXPECT_EQ(std::get<model::Paragraph>(blocks[1].kind).style.shading, (model::Rgb{255, 0, 0}));
  EXPECT_EQ(std::get<model::Paragraph>(blocks[2].kind).style.right_to_left, model::TriState::On);
  EXPECT_EQ(std::get<model::Paragraph>(blocks[3].kind).style.shading, (model::Rgb{0, 0, 255}));
}

TEST(DocxRunShapes, AParagraphWhoseMarkIsDeletedJoinsTheNextOne) {
  // A w:del inside the run properties of the paragraph mark deletes the mark, not the text.
  // Without its mark a paragraph no longer ends, so its content runs on into the next one.
  const std::string deleted_mark =
      "<w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"/></w:rPr></w:pPr>";
  const std::string body = "<w:p>" + deleted_mark + text_run("First half, ") + "</w:p>" + paragraph(text_run("second half.")) +
                           "<w:p>" + deleted_mark + "</w:p>" + paragraph(text_run("Alone.")) + kSection;
  const std::vector<model::Block> blocks = section_blocks(testing::drawing_package(body));
  // One bar means two paragraphs. The second deleted mark belongs to a paragraph without text,
  // which has to vanish: left as an empty block it would show up as "second half.||Alone.".
  EXPECT_EQ(paragraph_text(blocks), "First half, second half.|Alone.");
}

TEST(DocxRunShapes, AMissingNoteGivesNoRun) {
  // The package holds note 1 only, so the reference to 9 finds nothing.
  const std::string body = paragraph(text_run("Text") + testing::footnote_reference(9)) + kSection;
  const std::vector<model::Block> blocks = section_blocks(testing::drawing_package(body, kFootnote));
  ASSERT_EQ(blocks.size(), 1u);
  const auto& p = std::get<model::Paragraph>(blocks[0].kind);
  // The reference is dropped altogether instead of leaving an empty run behind the text.
  ASSERT_EQ(p.runs.size(), 1u);
  EXPECT_FALSE(p.runs[0].footnote);
}

// Builds a whole run with a 50 by 50 point picture, 72 points from the column (914400 EMU). The
// wrap element is set between the extent and docPr, where the schema expects it. docpr_extra lands
// directly behind a closing quote, so it must begin with a space. The picture's rId30 exists only
// in packages made by with_picture.
std::string anchored_picture(const std::string& wrap, const std::string& docpr_extra = "") {
  return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
         "relativeHeight=\"1\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" "
         "y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>914400</wp:posOffset></wp:positionH>"
         "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent "
         "cx=\"635000\" cy=\"635000\"/>" + wrap + "<wp:docPr id=\"9\" name=\"Picture 9\"" + docpr_extra +
         "/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
         "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" "
         "name=\"p.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rId30\"/><a:stretch>"
         "<a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic>"
         "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
}

// A 1 x 1 grey PNG.
const char kPng[] =
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x00\0\0\0\x3a\x7e\x9b\x55\0\0\0\nIDATx\x9c\x63\x68\0\0\0\x82"
    "\0\x81\x4c\x17\xd7\xdf\0\0\0\0IEND\xae\x42\x60\x82";

// Adds what anchored_picture refers to: the rId30 relationship, placed before the closing tag of
// the existing list, and the image part that its target names.
testing::Parts with_picture(const std::string& body) {
  testing::Parts parts = testing::drawing_package(body);
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rId30\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "image\" Target=\"media/image1.png\"/>");
  // The length is passed because the PNG contains zero bytes, at the first of which a string built
  // from the bare pointer would end. The literal's own closing zero is left off.
  parts["word/media/image1.png"] = std::string(kPng, sizeof(kPng) - 1);
  return parts;
}

// The w:drawing of a one-drawing run.
std::string drawing_of(const std::string& run) { return run.substr(5, run.size() - 5 - 6); }

// Adds the hidden attribute to the docPr of the fixture's box, next to its name. It depends on the
// fixture calling that box "Text Box 2".
std::string hidden_text_box(const std::string& paragraphs) {
  std::string box = testing::anchored_text_box(paragraphs);
  const std::string name = "name=\"Text Box 2\"";
  box.insert(box.find(name) + name.size(), " hidden=\"1\"");
  return box;
}

// Looks at the top level only, so a picture inside a text box is found by passing that box's
// blocks. The pointer leads into the vector given, which must outlive it, and is null when there
// is no picture.
const model::FloatingImage* last_floating_image(const std::vector<model::Block>& blocks) {
  const model::FloatingImage* found = nullptr;
  for (const model::Block& block : blocks) {
    if (const auto* image = std::get_if<model::FloatingImage>(&block.kind)) found = image;
  }
  return found;
}

// Wraps are scanned into a list with an entry per anchor and matched to drawings by position, so a
// drawing that is skipped or nested must not throw the count off. Drawings before the last picture
// are wrapped top and bottom and the last one is square: a list out of step shows as TopAndBottom
// on the last picture.
TEST(DocxRunShapes, DrawingsTheObjectModelSkipsOrNestsLeaveLaterWrapsInStep) {
  const std::string top_bottom = "<wp:wrapTopAndBottom/>";
  struct Case {
    const char* name;
    std::string before;
  };
  const Case cases[] = {
      {"text box holding a picture",
       paragraph(testing::anchored_text_box(paragraph(anchored_picture(top_bottom))))},
      {"hidden text box holding a picture", paragraph(hidden_text_box(paragraph(anchored_picture(top_bottom))))},
      {"deleted picture", paragraph("<w:del w:id=\"1\" w:author=\"A\">" + anchored_picture(top_bottom) + "</w:del>")},
      {"moved-away picture", paragraph("<w:moveFrom w:id=\"2\" w:author=\"A\">" + anchored_picture(top_bottom) +
                                       "</w:moveFrom>")},
      {"hidden picture", paragraph(anchored_picture(top_bottom, " hidden=\"1\""))},
      {"group", paragraph(testing::arrow_group("In group"))},
      {"second choice of alternate content",
       paragraph("<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">" + drawing_of(anchored_picture(top_bottom)) +
                 "</mc:Choice><mc:Choice Requires=\"wpg\">" + drawing_of(anchored_picture(top_bottom)) +
                 "</mc:Choice></mc:AlternateContent></w:r>")},
  };
  for (const Case& c : cases) {
    // The square picture follows each case in a paragraph of its own, so whatever the case leaves
    // behind in the list would be read by it.
    const std::string body = c.before + paragraph(anchored_picture("<wp:wrapSquare wrapText=\"bothSides\"/>")) + kSection;
    const std::vector<model::Block> blocks = section_blocks(with_picture(body));
    const model::FloatingImage* last = last_floating_image(blocks);
    ASSERT_TRUE(last) << c.name;
    EXPECT_EQ(last->wrap, model::WrapKind::Square) << c.name;
    // The offset is checked beside the wrap to show that the position is right as well: 914400 EMU
    // is 72 points.
    EXPECT_EQ(last->offset_x, 72.0) << c.name;
  }

  // The picture inside the text box reads its own wrap.
  const std::string nested = paragraph(testing::anchored_text_box(paragraph(anchored_picture(top_bottom)))) + kSection;
  const std::vector<model::Block> blocks = section_blocks(with_picture(nested));
  ASSERT_EQ(blocks.size(), 2u);
  const auto& box = std::get<model::FloatingTextBox>(blocks[0].kind);
  const model::FloatingImage* inner = last_floating_image(box.blocks);
  ASSERT_TRUE(inner);
  // Being in step inside the box matters too. Here the picture must get the second entry, its own,
  // and not the one of the box around it.
  EXPECT_EQ(inner->wrap, model::WrapKind::TopAndBottom);
}

// Three shapes in turn: a current text box with a VML fallback, an absolutely placed VML shape,
// and a VML shape that flows with the text. Were the fallback's text counted, the VML shape would
// be paired with "Modern" instead of its own words.
TEST(DocxRunShapes, VmlShapesReadTheirOwnTextNotAFallbacksText) {
  const std::string vml =
      "<w:r><w:pict><v:shape id=\"Legacy\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:36pt;"
      "margin-top:12pt;width:144pt;height:48pt\"><v:textbox><w:txbxContent><w:p><w:r><w:t>Legacy box</w:t></w:r></w:p>"
      "</w:txbxContent></v:textbox><w10:wrap type=\"topAndBottom\"/></v:shape></w:pict></w:r>";
  const std::string not_absolute =
      "<w:r><w:pict><v:shape id=\"Flow\" style=\"width:144pt\"><v:textbox><w:txbxContent><w:p><w:r><w:t>Flowing "
      "text</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
  // The Word 2010 text box comes first: its VML fallback must not be counted.
  const std::string body = paragraph(testing::anchored_text_box(paragraph(text_run("Modern")))) + paragraph(vml) +
                           paragraph(not_absolute) + kSection;
  const std::vector<model::Block> blocks = section_blocks(testing::drawing_package(body));
  // Collects pointers into blocks, which stays unchanged for the rest of the test.
  std::vector<const model::FloatingTextBox*> boxes;
  for (const model::Block& block : blocks) {
    if (const auto* box = std::get_if<model::FloatingTextBox>(&block.kind)) boxes.push_back(box);
  }
  // Two, not three: the fallback adds no second copy of the first box, and the flowing shape makes
  // no box.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(paragraph_text(boxes[0]->blocks), "Modern");
  EXPECT_EQ(paragraph_text(boxes[1]->blocks), "Legacy box");
  // The style gives these lengths in points already, so 36pt arrives as 36 without the EMU
  // conversion that DrawingML positions need.
  EXPECT_EQ(boxes[1]->offset_x, 36.0);
  EXPECT_EQ(boxes[1]->offset_y, 12.0);
  EXPECT_EQ(boxes[1]->width, 144.0);
  EXPECT_EQ(boxes[1]->height, 48.0);
  EXPECT_EQ(boxes[1]->wrap, 2);
  // Without a height the shape is no box: its text is a plain paragraph.
  EXPECT_NE(paragraph_text(blocks).find("Flowing text"), std::string::npos);
}

// The search goes on one character after each hit, so overlapping matches count separately: "aa"
// occurs twice in "aaa".
int count_of(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

// Runs the built converter on the report and reads the PDF back as text, to catch drawings that
// are lost or drawn twice after parsing. Without pdftotext the test is skipped, not failed.
TEST(DocxRunShapes, DrawingsAndTheFootnoteReachThePdfOnce) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(testing::drawing_package(report_body(), kFootnote)));
  // Error output is merged into the captured text, so a failing conversion explains itself in the
  // message below. The PDF is expected beside the input under the same base name.
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  // The lone dash makes pdftotext write to standard output instead of a file.
  const auto text = rt::run_command("pdftotext '" + (dir.path() / "x.pdf").string() + "' - 2>&1").out;
  for (const char* expected : {"Box first line", "Box second line", "Group beta", "Footnote alpha",
                               "Closing paragraph after the drawings."}) {
    // Exactly one: zero means the drawing or note got lost, two that it was drawn from more than
    // one source, such as a shape and its fallback.
    EXPECT_EQ(count_of(text, expected), 1) << expected << "\n" << text;
  }
}

}  // namespace
}  // namespace run_shapes_test
}  // namespace kestrevane::parser::docx

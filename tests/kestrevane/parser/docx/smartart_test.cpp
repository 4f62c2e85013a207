// SmartArt drawings of a Word body: the slots the pre-scan fills from the drawing parts,
// and the groups the body walk puts in their paragraphs' places.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/encode.h"
#include "../../render/test_support.h"
#include "converted_docx.h"
#include "drawings_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/docx/prescan/smartart.h"
#include "smartart_fixture.h"
#include "zip/archive.h"

namespace kestrevane::parser::docx {
namespace smartart_test {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

// Compared as whole strings with what display() returns, so the prefix and the wording must match
// exactly.
constexpr const char* kCacheWarning = "[DOCX] skipped: SmartArt drawing cache could not be loaded";
constexpr const char* kHyperlinkWarning = "[DOCX] skipped: SmartArt inside a hyperlink is not yet rendered";

// A page of 612 x 792 pt with 72 pt margins all round, which leaves 468 x 648 pt for text. The
// positions expected in the printing tests are worked out from these numbers.
const char* kSection =
    "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
    "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";

std::string paragraph(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }

// The w:drawing of a drawing run, without the run around it.
std::string bare_drawing(const std::string& run) {
  // Takes the first opening tag and the last closing tag, so the result is one drawing only if the
  // run holds one. A run without a drawing makes substr throw. The result suits places that are
  // already inside a run, such as an alternate-content branch.
  const std::size_t begin = run.find("<w:drawing>");
  const std::size_t end = run.rfind("</w:drawing>") + std::string("</w:drawing>").size();
  return run.substr(begin, end - begin);
}

// An inline 72 x 72 pt picture of relationship "rId30".
std::string picture_run() {
  return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"914400\" "
         "cy=\"914400\"/><wp:docPr id=\"2\" name=\"Picture 2\"/><a:graphic "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
         "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" "
         "name=\"p.jpeg\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rId30\"/><a:stretch>"
         "<a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" "
         "cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
         "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// A package with diagram 1 ("rId20", 432 x 252 pt) and the picture "rId30".
testing::Parts diagram_package(const std::string& body) {
  testing::Parts parts = testing::drawing_package(body);
  // The picture's relationship is added as well, so that bodies can mix pictures and diagrams; the
  // image part itself follows below.
  testing::add_smartart_parts(parts, "rId20", "rId29", 1, testing::smartart_drawing_part());
  testing::add_relationship(parts, "rId30", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
                            "media/image1.jpeg");
  // Two by two RGB pixels need 2 * 2 * 3 = 12 bytes, here all of the value 40, which gives a
  // uniform dark grey.
  const auto jpeg = qv::image::encode_jpeg(
      qv::image::Picture{2, 2, qv::image::Layout::Rgb, std::vector<std::uint8_t>(12, 40)}, 90).value();
  parts["word/media/image1.jpeg"] = std::string(jpeg.begin(), jpeg.end());
  return parts;
}

// Runs the pre-scan alone, without the body walk. A package that does not open is recorded as a
// failure and gives no slots, because ASSERT macros cannot be used in a function that returns a
// value.
SmartArtDrawings collect(const testing::Parts& parts) {
  const std::vector<std::uint8_t> bytes = testing::zip_parts(parts);
  auto package = OpenedPackage::open(bytes);
  if (!package) {
    ADD_FAILURE() << package.error();
    return {};
  }
  // The document's XML is passed from `parts` next to the package zipped from the same map, so
  // both show the same body.
  return collect_smartart_drawings(*package, &parts.at("word/document.xml"));
}

// The words `qv convert … pdf` prints of a document whose body is `body`.
std::vector<rt::Word> printed_words(const std::string& body) {
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "s.docx", testing::zip_parts(diagram_package(body)));
  // Runs the command-line converter, which leaves s.pdf beside the input. The redirection puts its
  // error output into result.out, so a failing exit code is reported along with the message.
  const auto result = rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "s.docx").string() +
                                      "' pdf 2>&1");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  std::optional<std::vector<rt::Word>> words = rt::pdf_words(rt::read_bytes(dir.path() / "s.pdf"));
  EXPECT_TRUE(words);
  // An unreadable PDF yields an empty list; the callers' word lookups then fail one by one without
  // touching a missing value.
  return words ? std::move(*words) : std::vector<rt::Word>{};
}

// Returns the first word that matches exactly. The pointer leads into `words`, so that vector has
// to stay alive and unchanged. A missing word is reported here and gives nullptr, which callers
// must rule out before they dereference.
const rt::Word* find_word(const std::vector<rt::Word>& words, const std::string& text) {
  for (const rt::Word& word : words)
    if (word.text == text) return &word;
  ADD_FAILURE() << text << " not in the PDF";
  return nullptr;
}

std::vector<std::string> displays(const std::vector<ConversionWarning>& warnings) {
  std::vector<std::string> out;
  for (const ConversionWarning& warning : warnings) out.push_back(warning.display());
  return out;
}

// Gives one string for each non-empty paragraph in the text boxes, in element order, with its runs
// joined. Outlines and empty paragraphs contribute nothing, so a diagram of three labelled boxes
// and two arrows gives three strings.
std::vector<std::string> texts_of(const std::vector<model::FixedElement>& elements) {
  std::vector<std::string> texts;
  for (const model::FixedElement& element : elements) {
    const auto* shape = std::get_if<model::TextBoxShape>(&element.kind);
    if (!shape) continue;
    for (const model::Block& block : shape->blocks) {
      const auto* p = std::get_if<model::Paragraph>(&block.kind);
      if (!p) continue;
      std::string text;
      for (const model::Run& run : p->runs) text += run.text;
      if (!text.empty()) texts.push_back(text);
    }
  }
  return texts;
}

// Each case changes the package, the body or both, then compares which slots exist, which of them
// are filled, and the warnings. A slot without a drawing is different from no slot: the slots are
// matched to drawings by order, so one too many or too few would shift the later ones.
TEST(DocxSmartArt, OneSlotPerDrawingTheObjectModelCouldPlace) {
  using Edit = std::function<void(testing::Parts&)>;
  const Edit none = [](testing::Parts&) {};
  struct Case {
    const char* name;
    std::string body;
    Edit edit;
    // One entry for each slot in document order, true where it holds a drawing.
    std::vector<bool> filled;
    std::vector<std::string> warnings;
  };
  const std::string diagram = testing::smartart_drawing("rId20");
  const std::string rel_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramData";
  // A picture takes an empty slot and raises no warning, whereas a diagram that cannot be loaded
  // takes an empty slot with one. A diagram in a hyperlink takes no slot but is reported, and
  // deleted, moved-away or fallback content takes no slot and is passed over silently.
  const std::vector<Case> cases = {
      {"inline diagram", paragraph(diagram), none, {true}, {}},
      {"picture then diagram", paragraph(picture_run()) + paragraph(diagram), none, {false, true}, {}},
      {"drawing cache missing", paragraph(diagram),
       [](testing::Parts& parts) { parts.erase("word/diagrams/drawing1.xml"); }, {false}, {kCacheWarning}},
      {"data model id unknown", paragraph(testing::smartart_drawing("rId77")), none, {false}, {kCacheWarning}},
      {"data model without its drawing", paragraph(diagram),
       [](testing::Parts& parts) {
         std::string& data = parts["word/diagrams/data1.xml"];
         // Removes the whole extension list, where the drawing's id stands. The 13 is the length
         // of the closing tag, needed because erase takes a count and find gives the tag's start.
         data.erase(data.find("<dgm:extLst>"), data.find("</dgm:extLst>") + 13 - data.find("<dgm:extLst>"));
       },
       {false}, {kCacheWarning}},
      {"no extent", paragraph(testing::smartart_drawing("rId20", 0, 3200400)), none, {false}, {kCacheWarning}},
      {"inside a hyperlink", "<w:p><w:hyperlink r:id=\"rId9\">" + diagram + "</w:hyperlink></w:p>", none, {},
       {kHyperlinkWarning}},
      {"deleted", "<w:p><w:del w:id=\"1\" w:author=\"Ada\" w:date=\"2024-01-01T00:00:00Z\">" + diagram +
                      "</w:del></w:p>", none, {}, {}},
      {"moved away", "<w:p><w:moveFrom w:id=\"1\" w:author=\"Ada\">" + diagram + "</w:moveFrom></w:p>", none, {}, {}},
      {"alternate-content fallback",
       "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:t>choice</w:t></mc:Choice><mc:Fallback>" +
           bare_drawing(diagram) + "</mc:Fallback></mc:AlternateContent></w:r></w:p>",
       none, {}, {}},
      {"data model outside the package, relative", paragraph(testing::smartart_drawing("rId40")),
       [&](testing::Parts& parts) { testing::add_relationship(parts, "rId40", rel_type, "../../../etc/passwd"); },
       {false}, {kCacheWarning}},
      {"data model outside the package, absolute", paragraph(testing::smartart_drawing("rId40")),
       [&](testing::Parts& parts) { testing::add_relationship(parts, "rId40", rel_type, "/etc/passwd"); },
       {false}, {kCacheWarning}},
      // Climbing past the root ends at the package's own entry of that name.
      {"data model at a climbing path inside the package", paragraph(testing::smartart_drawing("rId40")),
       [&](testing::Parts& parts) {
         testing::add_relationship(parts, "rId40", rel_type, "../../../etc/passwd");
         // The entry is a copy of the data model, which still names rId29, so the drawing is found
         // through the document's relationships as usual and the slot is filled.
         parts["etc/passwd"] = parts["word/diagrams/data1.xml"];
       },
       {true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The edit works on the finished map of parts before it is zipped, so it can erase or replace
    // anything the package builder put there.
    testing::Parts parts = diagram_package(c.body + kSection);
    c.edit(parts);
    const SmartArtDrawings found = collect(parts);
    std::vector<bool> filled;
    for (const SmartArtSlot& slot : found.slots) filled.push_back(slot.drawing.has_value());
    EXPECT_EQ(filled, c.filled);
    EXPECT_EQ(displays(found.warnings), c.warnings);
  }
}

TEST(DocxSmartArt, SlotKeepsExtentPlacementAndTheCachedShapes) {
  struct Case {
    const char* name;
    std::string anchor;  // empty: inline
    bool anchored;
    std::uint8_t horizontal, vertical;
    double x, y;
    std::uint8_t x_align = 255, y_align = 255;
  };
  // For the references 0 is the page, 1 the margin and 2 the column or paragraph, which is also
  // what an inline drawing and a position without relativeFrom get. For the alignments 0 is top, 1
  // the centre, 2 bottom and 255 none. Offsets are EMU divided by 12700: 914400 gives 72 pt,
  // 254000 gives 20 and -127000 gives -10. An aligned position has an offset of 0.
  const std::vector<Case> cases = {
      {"inline", "", false, 2, 2, 0, 0},
      {"page and paragraph",
       "<wp:positionH relativeFrom=\"page\"><wp:posOffset>914400</wp:posOffset></wp:positionH>"
       "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>",
       true, 0, 2, 72, 0},
      {"margin and page, negative offset",
       "<wp:positionH relativeFrom=\"margin\"><wp:posOffset>254000</wp:posOffset></wp:positionH>"
       "<wp:positionV relativeFrom=\"page\"><wp:posOffset>-127000</wp:posOffset></wp:positionV>",
       true, 1, 0, 20, -10},
      {"aligned, no offsets",
       "<wp:positionH relativeFrom=\"column\"><wp:align>center</wp:align></wp:positionH>"
       "<wp:positionV><wp:align>top</wp:align></wp:positionV>",
       true, 2, 2, 0, 0, 1, 0},
      {"centred on the margins",
       "<wp:positionH relativeFrom=\"margin\"><wp:align>center</wp:align></wp:positionH>"
       "<wp:positionV relativeFrom=\"margin\"><wp:align>bottom</wp:align></wp:positionV>",
       true, 1, 1, 0, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SmartArtDrawings found =
        collect(diagram_package(paragraph(testing::smartart_drawing("rId20", 5486400, 3200400, c.anchor)) + kSection));
    // Both assertions must hold before the slot is indexed and its optional is dereferenced.
    ASSERT_EQ(found.slots.size(), 1u);
    ASSERT_TRUE(found.slots[0].drawing);
    const SmartArtDrawing& drawing = *found.slots[0].drawing;
    // 5486400 / 12700 = 432 and 3200400 / 12700 = 252.
    EXPECT_DOUBLE_EQ(drawing.width_pt, 432);
    EXPECT_DOUBLE_EQ(drawing.height_pt, 252);
    EXPECT_EQ(drawing.anchored, c.anchored);
    EXPECT_EQ(drawing.horizontal_reference, c.horizontal);
    EXPECT_EQ(drawing.vertical_reference, c.vertical);
    EXPECT_DOUBLE_EQ(drawing.x_pt, c.x);
    EXPECT_DOUBLE_EQ(drawing.y_pt, c.y);
    EXPECT_EQ(drawing.x_align, c.x_align);
    EXPECT_EQ(drawing.y_align, c.y_align);
    EXPECT_EQ(texts_of(drawing.elements), (std::vector<std::string>{"Plan", "Build", "Ship"}));
    // A labelled box gives an outline and a text box as separate elements, so the outlines are
    // counted apart from the texts checked above.
    std::size_t outlines = 0;
    for (const model::FixedElement& element : drawing.elements)
      outlines += std::holds_alternative<model::Shape>(element.kind) ? 1 : 0;
    EXPECT_EQ(outlines, 5u);  // three boxes, two arrows
  }
}

struct FoundGroup {
  // Points into the blocks that were searched and owns nothing, so those blocks must outlive it.
  const model::DrawingGroup* group = nullptr;
  std::string line;  // the text of the paragraph whose line holds it; empty for a floating group
};

// Every drawing group of the blocks, in order: floating ones and those inside inline boxes.
void collect_groups(const std::vector<model::Block>& blocks, std::vector<FoundGroup>& out) {
  for (const model::Block& block : blocks) {
    // A floating group is a block of its own, and an inline one sits in the text box of a run. The
    // double dereference goes through the variant pointer and then the Box to reach the group
    // itself.
    if (const auto* group = std::get_if<model::Box<model::DrawingGroup>>(&block.kind)) out.push_back({&**group, ""});
    const auto* p = std::get_if<model::Paragraph>(&block.kind);
    if (!p) continue;
    // The text is gathered from all runs before any group is recorded, since the run with the
    // diagram may come before the text that identifies the paragraph.
    std::string line;
    for (const model::Run& run : p->runs) line += run.text;
    for (const model::Run& run : p->runs) {
      if (!run.text_box) continue;
      for (const model::Block& inner : run.text_box->blocks) {
        const auto* group = std::get_if<model::Box<model::DrawingGroup>>(&inner.kind);
        if (group) out.push_back({&**group, line});
      }
    }
  }
}

// Parses the whole package, so both the pre-scan and the body walk take part. The blocks are
// returned by value because the parsed document ends with this function; group pointers have to be
// taken from the caller's copy. A failed parse is recorded and gives no blocks.
std::vector<model::Block> section_blocks(const testing::Parts& parts, std::vector<std::string>* warnings = nullptr) {
  auto parsed = parse_docx(testing::zip_parts(parts));
  if (!parsed) {
    ADD_FAILURE() << parsed.error().display();
    return {};
  }
  if (warnings) *warnings = displays(parsed->warnings);
  return std::get<model::page::Flow>(parsed->document.pages.at(0).kind).section.blocks;
}

// Looks at the top-level blocks alone and does not go into the text boxes of runs.
template <class T>
std::size_t count_kind(const std::vector<model::Block>& blocks) {
  std::size_t n = 0;
  for (const model::Block& block : blocks) n += std::holds_alternative<T>(block.kind) ? 1 : 0;
  return n;
}

TEST(DocxSmartArt, DiagramsTakeTheirOwnDrawingsAmongPicturesShapesAndLinks) {
  // The body puts everything that could upset the pairing of slots and drawings between the
  // diagrams: a picture, an anchored rectangle, a linked diagram and a choice that goes unread.
  // The text in each paragraph lets the groups be told apart afterwards.
  const std::string body =
      paragraph(picture_run()) + paragraph(testing::smartart_drawing("rId20") + testing::text_run("first")) +
      paragraph(testing::anchored_rectangle() + testing::text_run("Shape")) +
      "<w:p><w:hyperlink r:id=\"rId9\">" + testing::smartart_drawing("rId20") + testing::text_run("linked") +
      "</w:hyperlink></w:p>" +
      paragraph(testing::smartart_drawing("rId21", 4572000, 2286000) + testing::text_run("last")) +
      // The object model reads the first choice only.
      "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">" + bare_drawing(picture_run()) +
      "</mc:Choice><mc:Choice Requires=\"wpg\">" + bare_drawing(testing::smartart_drawing("rId21", 4572000, 2286000)) +
      "</mc:Choice></mc:AlternateContent></w:r></w:p>" +
      paragraph(testing::smartart_drawing("rId20") + testing::text_run("after the choices")) + kSection;
  // The second diagram has its own ids and file number 2. Its shapes are the same as the first
  // one's, so the extent is what shows which drawing a group came from: 4572000 x 2286000 EMU are
  // 360 x 180 pt.
  testing::Parts parts = diagram_package(body);
  testing::add_smartart_parts(parts, "rId21", "rId28", 2, testing::smartart_drawing_part());
  std::vector<std::string> warnings;
  const std::vector<model::Block> blocks = section_blocks(parts, &warnings);

  std::vector<FoundGroup> groups;
  collect_groups(blocks, groups);
  ASSERT_EQ(groups.size(), 3u);
  // The linked diagram takes no slot, the next one its own 360 x 180 pt, and the one
  // after the unread choice its own 432 pt.
  EXPECT_EQ(groups[0].line, "first");
  // If the linked diagram had taken a slot, the paragraph "last" would receive a drawing 432 pt
  // wide instead of its own 360.
  EXPECT_DOUBLE_EQ(groups[0].group->width, 432);
  EXPECT_DOUBLE_EQ(groups[0].group->height, 252);
  EXPECT_EQ(groups[1].line, "last");
  EXPECT_DOUBLE_EQ(groups[1].group->width, 360);
  EXPECT_DOUBLE_EQ(groups[1].group->height, 180);
  EXPECT_EQ(groups[2].line, "after the choices");
  EXPECT_DOUBLE_EQ(groups[2].group->width, 432);
  for (const FoundGroup& found : groups) {
    // An inline diagram has no position of its own; its paragraph's line places it.
    EXPECT_FALSE(found.group->position);
    EXPECT_EQ(texts_of(found.group->elements), (std::vector<std::string>{"Plan", "Build", "Ship"}));
  }
  // The pictures and the rectangle keep their own records.
  EXPECT_EQ(count_kind<model::Image>(blocks), 2u);
  ASSERT_EQ(count_kind<model::PlacedShape>(blocks), 1u);
  for (const model::Block& block : blocks) {
    if (const auto* shape = std::get_if<model::PlacedShape>(&block.kind)) {
      EXPECT_DOUBLE_EQ(shape->width, 72);
    }
  }
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), kHyperlinkWarning), warnings.end());
}

TEST(DocxSmartArt, AnchoredDiagramFloatsAtItsReferencesUnlessTextClearsIt) {
  // The offsets are 72 pt from the page's left edge and 10 pt from the paragraph's top, which
  // square and no wrapping must hand on unchanged.
  const std::string anchor =
      "<wp:positionH relativeFrom=\"page\"><wp:posOffset>914400</wp:posOffset></wp:positionH>"
      "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>127000</wp:posOffset></wp:positionV>";
  struct Case {
    const char* wrap;
    std::optional<model::GroupPosition> position;
    const char* line;
  };
  // The last two numbers of the position are the horizontal and vertical references, with the same
  // codes as in the slots: 0 for the page and 2 for the paragraph. A floating group stands outside
  // any paragraph, so its line is empty.
  const std::vector<Case> cases = {
      {"<wp:wrapSquare wrapText=\"bothSides\"/>", model::GroupPosition{72, 10, model::WrapKind::Square, 0, 2}, ""},
      {"<wp:wrapNone/>", model::GroupPosition{72, 10, model::WrapKind::None, 0, 2}, ""},
      // Text above and below only: the diagram takes its own line, as a shape group does,
      // and the paragraph's text goes on below it.
      {"<wp:wrapTopAndBottom/>", std::nullopt, "\nText"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrap);
    const std::vector<model::Block> blocks = section_blocks(diagram_package(
        paragraph(testing::smartart_drawing("rId20", 5486400, 3200400, anchor, c.wrap) + testing::text_run("Text")) +
        kSection));
    std::vector<FoundGroup> groups;
    collect_groups(blocks, groups);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].group->position, c.position);
    EXPECT_EQ(groups[0].line, c.line);
    EXPECT_DOUBLE_EQ(groups[0].group->width, 432);
  }
}

TEST(DocxSmartArt, ThousandsOfDrawingsOfOneDiagramStayBounded) {
  // Large enough for the copies together to pass the element bound, which is checked below.
  constexpr int kDrawings = 10'000;
  std::string body;
  for (int i = 0; i < kDrawings; ++i) body += paragraph(testing::smartart_drawing("rId20"));
  testing::Parts parts = testing::drawing_package(body + kSection);
  // Each copy of the diagram counts against the element bound, which ends the copies
  // long before the last drawing.
  testing::add_smartart_parts(parts, "rId20", "rId29", 1, testing::smartart_drawing_part(6));
  const SmartArtDrawings found = collect(parts);
  // Drawings past the bound still get a slot, though an empty one, so the order of slots and
  // drawings stays in step to the end.
  ASSERT_EQ(found.slots.size(), static_cast<std::size_t>(kDrawings));
  ASSERT_TRUE(found.slots.front().drawing);
  // Measured from the first copy instead of being written as a number, so the expectations follow
  // if the fixture's shapes or the bound change.
  const std::size_t per_copy = found.slots.front().drawing->elements.size();
  // Makes sure the test reaches the bound at all; with fewer or smaller copies every slot could be
  // filled and the checks below would say nothing about it.
  ASSERT_GT(per_copy * kDrawings, kMaxSmartArtElements);
  std::size_t filled = 0, elements = 0;
  for (const SmartArtSlot& slot : found.slots) {
    if (!slot.drawing) continue;
    ++filled;
    elements += slot.drawing->elements.size();
  }
  // The division rounds down, as a copy that does not fit completely is left out rather than cut
  // short.
  EXPECT_EQ(filled, kMaxSmartArtElements / per_copy);
  EXPECT_LE(elements, kMaxSmartArtElements);
  EXPECT_TRUE(found.slots.back().drawing == std::nullopt);
  EXPECT_NE(std::find(found.warnings.begin(), found.warnings.end(),
                      ConversionWarning::skipped("DOCX", "SmartArt drawing cache could not be loaded")),
            found.warnings.end());
}

TEST(DocxSmartArt, DiagramPrintsInTheTextFlowAtItsExtent) {
  // The words and their positions are read with pdftotext, so without it the test is skipped and
  // not failed.
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::string body = testing::para("Before the diagram.") + paragraph(testing::smartart_drawing("rId20")) +
                           testing::para("After the diagram.") + kSection;
  const std::vector<rt::Word> words = printed_words(body);
  const auto find = [&](const std::string& text) { return find_word(words, text); };
  const rt::Word* before = find("Before");
  const rt::Word* plan = find("Plan");
  const rt::Word* build = find("Build");
  const rt::Word* ship = find("Ship");
  const rt::Word* after = find("After");
  // A lookup that failed gives nullptr, and everything below dereferences these pointers.
  ASSERT_TRUE(before && plan && build && ship && after);
  // The boxes are 120 pt wide at 0, 156 and 312 pt from the diagram's left edge, which
  // sits at the 72 pt margin; the diagram takes its 252 pt between the two paragraphs.
  const auto centre_x = [](const rt::Word* w) { return (w->x_min + w->x_max) / 2; };
  // Half of a box's 120 pt is added to its left edge: 0 + 60, 156 + 60 = 216 and 312 + 60 = 372,
  // each moved by the 72 pt margin. The tolerance of 12 pt is well below the 156 pt from one box
  // to the next, so swapped labels would fail.
  EXPECT_NEAR(centre_x(plan), 72 + 60, 12);
  EXPECT_NEAR(centre_x(build), 72 + 216, 12);
  EXPECT_NEAR(centre_x(ship), 72 + 372, 12);
  EXPECT_GT(plan->y_min, before->y_max);
  EXPECT_GT(after->y_min, plan->y_max);
  // The gap must hold the full 252 pt height, and less than 30 pt on top of it for spacing, so
  // neither an overlap nor a second empty block of that height passes.
  EXPECT_GE(after->y_min - before->y_max, 252);
  EXPECT_LT(after->y_min - before->y_max, 252 + 30);
  // The diagram's line starts a text line and its 8 pt of spacing below the first line;
  // the boxes' texts are centred 126 pt into it.
  EXPECT_NEAR((plan->y_min + plan->y_max) / 2 - before->y_min, 126 + 20, 6);
}

// Kept clear of text above and below, an anchored diagram stands its offset down from its
// paragraph's top, and the paragraph's own text starts below it.
TEST(DocxSmartArt, DiagramClearOfTextStandsAtItsOffsetAboveItsParagraphsLine) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::string anchor =
      "<wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset></wp:positionH>"
      "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>254000</wp:posOffset></wp:positionV>";
  // The caption is in the same paragraph as the anchor and comes after it, so its place shows
  // whether the paragraph's text was moved below the diagram.
  const std::string body =
      testing::para("Before the diagram.") +
      paragraph(testing::smartart_drawing("rId20", 5486400, 3200400, anchor, "<wp:wrapTopAndBottom/>") +
                testing::text_run("Caption")) +
      kSection;
  const std::vector<rt::Word> words = printed_words(body);
  const auto find = [&](const std::string& text) { return find_word(words, text); };
  const rt::Word* before = find("Before");
  const rt::Word* plan = find("Plan");
  const rt::Word* caption = find("Caption");
  ASSERT_TRUE(before && plan && caption);
  // As inline, the boxes' texts are centred 126 pt into the diagram, which now starts
  // 20 pt lower; the caption's line follows the diagram's 252 pt.
  EXPECT_NEAR((plan->y_min + plan->y_max) / 2 - before->y_min, 126 + 20 + 20, 6);
  // Counted from the first line's top: about 20 pt for that line and its spacing, 20 pt of offset
  // (254000 EMU) and 252 pt of diagram make 292. The accepted range is 290 to 308 pt.
  EXPECT_GT(caption->y_min, before->y_min + 20 + 20 + 252 - 2);
  EXPECT_LT(caption->y_min, before->y_min + 20 + 20 + 252 + 16);
  // The caption begins at the left margin, so it is below the diagram and not beside it.
  EXPECT_NEAR(caption->x_min, 72, 1);
}

// A diagram's connector is a path that states no size of its own: its points count in
// the shape's extent, in EMU, as Word writes the drawing.
TEST(DocxSmartArt, ElbowConnectorWithoutAPathSizeSpansItsShape) {
  if (!rt::tool_available("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  // From (60, 72) to (216, 170) pt of the diagram: down, across at 121 pt, down.
  const std::string connector =
      "<dsp:sp modelId=\"{E0000000-0000-0000-0000-000000000001}\"><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/>"
      "<dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr><a:xfrm><a:off x=\"762000\" y=\"914400\"/><a:ext cx=\"1981200\" "
      "cy=\"1244600\"/></a:xfrm><a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"0\" t=\"0\" "
      "r=\"0\" b=\"0\"/><a:pathLst><a:path><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"0\" "
      "y=\"622300\"/></a:lnTo><a:lnTo><a:pt x=\"1981200\" y=\"622300\"/></a:lnTo><a:lnTo><a:pt x=\"1981200\" "
      "y=\"1244600\"/></a:lnTo></a:path></a:pathLst></a:custGeom><a:noFill/><a:ln w=\"25400\"><a:solidFill>"
      "<a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln></dsp:spPr></dsp:sp>";
  std::string part = testing::smartart_drawing_part();
  // Added as the last shape inside the tree, so the connector is drawn together with the usual
  // boxes and arrows. Its offset of 762000 x 914400 EMU is 60 x 72 pt, its extent is 156 x 98 pt,
  // and the bend at 622300 EMU lies 49 pt down, at 72 + 49 = 121 pt.
  part.insert(part.rfind("</dsp:spTree>"), connector);
  testing::Parts parts = testing::drawing_package(paragraph(testing::smartart_drawing("rId20")) + kSection);
  testing::add_smartart_parts(parts, "rId20", "rId29", 1, part);
  const testing::Converted converted(parts);
  // Looks for red in a column of five pixels around y, which allows for small shifts of the 2 pt
  // line. The coordinates are those of page 1 with one pixel to the point. A pixel that cannot be
  // read counts as not red.
  const auto red = [&](int x, int y) {
    for (int dy = -2; dy <= 2; ++dy) {
      const auto colour = converted.pixel(1, x, y + dy);
      if (colour && (*colour)[0] > 200 && (*colour)[1] < 80 && (*colour)[2] < 80) return true;
    }
    return false;
  };
  // The diagram's top-left corner stands at the 72 pt margins.
  EXPECT_TRUE(red(72 + 138, 72 + 121));
  EXPECT_TRUE(red(72 + 60, 72 + 90));
  EXPECT_TRUE(red(72 + 216, 72 + 150));
  // Both points are straight below the first leg, where red would appear if the path ran on past
  // its shape's extent.
  EXPECT_FALSE(red(72 + 60, 72 + 300));
  EXPECT_FALSE(red(72 + 60, 72 + 600));
}

TEST(DocxSmartArt, DiagramAlignedOnTheMarginsPrintsThere) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::string anchor =
      "<wp:positionH relativeFrom=\"margin\"><wp:align>center</wp:align></wp:positionH>"
      "<wp:positionV relativeFrom=\"margin\"><wp:align>center</wp:align></wp:positionV>";
  const std::string body = testing::para("Before the diagram.") +
                           paragraph(testing::smartart_drawing("rId20", 5486400, 3200400, anchor)) + kSection;
  const std::vector<rt::Word> words = printed_words(body);
  const rt::Word* build = find_word(words, "Build");
  ASSERT_TRUE(build);
  // 432 x 252 pt in the middle of the 648 x 648 pt between the margins: its middle box's
  // text at the page's centre across and 126 pt down from the diagram's top at 270 pt.
  EXPECT_NEAR((build->x_min + build->x_max) / 2, 306, 12);
  // The area between the margins runs from 72 to 720 pt, with its middle at 396; half of 252 above
  // that gives the top at 270 pt.
  EXPECT_NEAR((build->y_min + build->y_max) / 2, 270 + 126, 8);
}

}  // namespace
}  // namespace smartart_test
}  // namespace kestrevane::parser::docx

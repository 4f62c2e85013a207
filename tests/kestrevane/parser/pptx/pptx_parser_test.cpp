// The deck reader: slide list, size, hidden slides, ranges, shapes, pictures and groups.
#include <gtest/gtest.h>

#include <string>

#include "image/encode.h"
#include "image/picture.h"
#include "kestrevane/parser/pptx/pptx_parser.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace pptx_parser_test {
namespace {

using testing::deck;
using testing::slide_xml;
using testing::text_shape;

// Zips the parts in memory and hands the bytes straight to the parser, so a test can edit or erase
// single parts of a deck before it is read. Failures come back in the outcome; callers check ok()
// before they take value().
ConvertOutcome<pipeline::ParsedDocument> parse_parts(const testing::Parts& parts, const ConvertOptions& options = {}) {
  const auto bytes = testing::zip_parts(parts);
  return PptxParser().parse(bytes, options);
}

// The reference points into `parsed`, so the outcome must outlive it: keep it in a named variable,
// or finish with the page inside the same expression. A bad index throws from at(), and a page of
// another kind throws from std::get.
const model::FixedPage& page_at(const pipeline::ParsedDocument& parsed, std::size_t index) {
  return std::get<model::FixedPage>(parsed.document.pages.at(index).kind);
}

// The text of every run of a text box, one string per page.
std::string page_text(const model::FixedPage& page) {
  // The bar after each run makes run boundaries visible as well: "A|B|" is two runs and "AB|" is
  // one. Only the page's own element list is walked, so text from a group shows up here because
  // the reader puts grouped shapes straight into that list.
  std::string out;
  for (const auto& element : page.elements)
    if (const auto* box = std::get_if<model::TextBoxShape>(&element.kind))
      for (const auto& block : box->blocks)
        if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind))
          for (const auto& run : paragraph->runs) out += run.text + "|";
  return out;
}

// Outside PowerPoint's 1 to 56 inches a side a slide size is none: 2^31 - 1 by 1 EMU
// printed a blank page a mile wide.
TEST(PptxParser, SlideSizeFallsBackOutsidePowerPointsRange) {
  // Sizes go in as EMU and come out as points, 12,700 EMU to the point: 12192000 / 12700 = 960.
  // The 914400 by 51206400 case sits exactly on both limits (72 and 4032 pt) and is kept, while
  // one EMU beyond each gives the 720 by 540 default. A missing cy alone takes the default height
  // and leaves the given width.
  struct Case {
    std::string size;
    double width, height;
  } cases[] = {
      {"<p:sldSz cx=\"12192000\" cy=\"6858000\"/>", 960, 540},
      {"<p:sldSz cx=\"12192000\"/>", 960, 540},
      {"<p:sldSz cx=\"0\" cy=\"-5\"/>", 720, 540},
      {"<p:sldSz cx=\"2147483647\" cy=\"1\"/>", 720, 540},
      {"<p:sldSz cx=\"914400\" cy=\"51206400\"/>", 72, 4032},
      {"<p:sldSz cx=\"914399\" cy=\"51206401\"/>", 720, 540},
      {"", 720, 540},
  };
  for (const auto& c : cases) {
    // The size string replaces the fixture's whole sldSz element, so the empty case leaves the
    // deck with no size element rather than one without attributes.
    const auto parsed = parse_parts(deck({slide_xml(text_shape("x"))}, "", c.size));
    ASSERT_TRUE(parsed.ok()) << c.size;
    EXPECT_DOUBLE_EQ(page_at(parsed.value(), 0).width, c.width) << c.size;
    EXPECT_DOUBLE_EQ(page_at(parsed.value(), 0).height, c.height) << c.size;
  }
}

TEST(PptxParser, SlideRangeAndHiddenSlides) {
  std::vector<std::string> slides;
  // Each slide carries its own number as text, S1 to S5, so the page texts below tell which slides
  // were picked and not just how many.
  for (int i = 1; i <= 5; ++i) slides.push_back(slide_xml(text_shape("S" + std::to_string(i))));
  // Ranges count from 1 and include both ends. 4 to 9 runs past the fifth slide and is cut to S4
  // and S5; the reversed range 3 to 2 is no error but a document without pages.
  struct Case {
    std::uint32_t first, last;
    std::vector<std::string> texts;
  } cases[] = {{2, 3, {"S2|", "S3|"}}, {4, 9, {"S4|", "S5|"}}, {3, 2, {}}};
  for (const auto& c : cases) {
    ConvertOptions options;
    options.slide_range = std::make_pair(c.first, c.last);
    const auto parsed = parse_parts(deck(slides), options);
    ASSERT_TRUE(parsed.ok());
    // The count must be asserted before the loop: page_at would throw on a page that is not there,
    // instead of reporting which range went wrong.
    ASSERT_EQ(parsed.value().document.pages.size(), c.texts.size()) << c.first << "-" << c.last;
    for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(page_text(page_at(parsed.value(), i)), c.texts[i]);
  }

  // Both spellings of a false show attribute hide the slide, which drops it from the pages unless
  // include_hidden_slides asks for it.
  for (const char* show : {"0", "false"}) {
    const auto parts = deck({slide_xml(text_shape("A")), slide_xml(text_shape("B"), std::string(" show=\"") + show + "\"")});
    EXPECT_EQ(parse_parts(parts).value().document.pages.size(), 1u) << show;
    ConvertOptions with_hidden;
    with_hidden.include_hidden_slides = true;
    EXPECT_EQ(parse_parts(parts, with_hidden).value().document.pages.size(), 2u) << show;
  }
  // The match is case-sensitive: "False" is not taken as a false value, so the slide counts as
  // shown and its page stays.
  const auto kept = parse_parts(deck({slide_xml(text_shape("A"), " show=\"False\"")}));
  EXPECT_EQ(kept.value().document.pages.size(), 1u);
}

// Damage is graded here: a package without a readable presentation part, or without a slide that
// its list names, fails as a whole, while a slide whose own XML is malformed costs only a warning.
TEST(PptxParser, PackageErrorsAndMissingSlide) {
  auto parts = deck({slide_xml(text_shape("A"))});
  auto no_presentation = parts;
  no_presentation.erase("ppt/presentation.xml");
  const auto missing = parse_parts(no_presentation);
  ASSERT_FALSE(missing.ok());
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // message is left open and shown if the test fails.
  EXPECT_EQ(missing.error().display().rfind("parse error: Missing ppt/presentation.xml in PPTX: ", 0), 0u)
      << missing.error().display();

  auto malformed = parts;
  // sldIdLst is opened but not closed, so the end tag of p:presentation does not match and the XML
  // is not well formed.
  malformed["ppt/presentation.xml"] = "<p:presentation><p:sldIdLst></p:presentation>";
  const auto bad = parse_parts(malformed);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().display().rfind("parse error: XML error in presentation.xml: ", 0), 0u) << bad.error().display();

  // A deck printed a page short without a word is worse than no deck: the slide is named.
  auto two = deck({slide_xml(text_shape("A")), slide_xml(text_shape("B"))});
  // Only the slide's part goes; the presentation's slide list still names it, which is how the
  // reader can tell that slide 2 is missing.
  two.erase("ppt/slides/slide2.xml");
  const auto parsed = parse_parts(two);
  ASSERT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error().display().find("slide 2 is missing from the file"), std::string::npos)
      << parsed.error().display();

  // The second slide's part exists but its tags do not nest. Unlike the erased part above, this
  // leaves the parse successful, with exactly one warning.
  auto broken = deck({slide_xml(text_shape("A")), "<p:sld><p:cSld><p:spTree></p:sld>"});
  const auto walked = parse_parts(broken);
  ASSERT_TRUE(walked.ok());
  ASSERT_EQ(walked.value().warnings.size(), 1u);
  EXPECT_NE(walked.value().warnings[0].display().find("XML error in slide: "), std::string::npos);
}

TEST(PptxParser, TextShapesCarryFillLineAndRunStyle) {
  // The last argument lands inside the attributes of the run's a:rPr tag. To get child elements
  // in, it closes that start tag, adds the fill, ends the element and then opens a second a:rPr
  // for the fixture's own tail to finish. Dropping the trailing "<a:rPr" would leave the slide
  // malformed.
  const std::string shape = text_shape(
      "Hello", 10, 20, 300, 50,
      "<a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill><a:ln w=\"25400\"><a:solidFill>"
      "<a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln>",
      "sz=\"3200\" b=\"1\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:rPr><a:rPr");
  const auto parsed = parse_parts(deck({slide_xml(shape)}));
  ASSERT_TRUE(parsed.ok());
  const auto& page = page_at(parsed.value(), 0);
  // The master's title placeholder stays out; its background comes from bgRef over bg1.
  ASSERT_EQ(page.elements.size(), 1u);
  EXPECT_EQ(page.background_color, (model::Rgb{255, 255, 255}));
  const auto& element = page.elements[0];
  EXPECT_DOUBLE_EQ(element.x, 10);
  EXPECT_DOUBLE_EQ(element.y, 20);
  EXPECT_DOUBLE_EQ(element.width, 300);
  const auto& box = std::get<model::TextBoxShape>(element.kind);
  // accent1 is no colour by itself; it has to be looked up in the deck's theme, which gives
  // 4472C4.
  EXPECT_EQ(box.fill, (model::Rgb{0x44, 0x72, 0xC4}));
  ASSERT_TRUE(box.outline);
  // Line widths are in EMU, 25400 / 12700 = 2 pt, while run sizes are in hundredths of a point, so
  // sz="3200" reads as 32.
  EXPECT_DOUBLE_EQ(box.outline->width, 2.0);
  EXPECT_EQ(box.outline->color, (model::Rgb{255, 0, 0}));
  const auto& run = std::get<model::Paragraph>(box.blocks.at(0).kind).runs.at(0);
  EXPECT_EQ(run.text, "Hello");
  EXPECT_EQ(run.style.size, 32.0);
  EXPECT_EQ(run.style.bold, model::TriState::On);
  EXPECT_EQ(run.style.color, (model::Rgb{0, 0, 0}));
}

TEST(PptxParser, ColourModifiersApplyToFillLineRunAndBackground) {
  const std::string shape = text_shape(
      "Hello", 10, 20, 300, 50,
      "<a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr></a:solidFill>"
      "<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"><a:shade val=\"50000\"/></a:srgbClr>"
      "</a:solidFill></a:ln>",
      "sz=\"3200\"><a:solidFill><a:schemeClr val=\"tx1\"><a:lumMod val=\"65000\"/><a:lumOff val=\"35000\"/>"
      "</a:schemeClr></a:solidFill></a:rPr><a:rPr");
  const std::string bg =
      "<p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"bg1\"><a:lumMod val=\"85000\"/></a:schemeClr>"
      "</a:solidFill></p:bgPr></p:bg>";
  const auto parsed = parse_parts(deck({slide_xml(shape, "", bg)}));
  ASSERT_TRUE(parsed.ok());
  const auto& page = page_at(parsed.value(), 0);
  // lumMod scales the lightness: white at 85% is 255 * 0.85 = 216.75, rounded to 217, or 0xD9.
  EXPECT_EQ(page.background_color, (model::Rgb{0xD9, 0xD9, 0xD9}));
  ASSERT_EQ(page.elements.size(), 1u);
  const auto& box = std::get<model::TextBoxShape>(page.elements[0].kind);
  // accent1 4472C4 keeps its hue and saturation while its lightness falls to 75%, from about 0.518
  // to 0.388. Scaling the three channels directly would give a different blue.
  EXPECT_EQ(box.fill, (model::Rgb{0x2F, 0x55, 0x97}));
  ASSERT_TRUE(box.outline);
  // shade works in linear light, not on the stored value: half of full red in linear terms encodes
  // back to about 0.735, and 0.735 * 255 rounds to 188. Halving the byte would give 128.
  EXPECT_EQ(box.outline->color, (model::Rgb{188, 0, 0}));
  // The modifiers are consumed with their colour; the run after them still reads.
  const auto& run = std::get<model::Paragraph>(box.blocks.at(0).kind).runs.at(0);
  EXPECT_EQ(run.text, "Hello");
  // lumMod and lumOff work together, and black shows why both are needed: 0 * 0.65 + 0.35 = 0.35,
  // and 0.35 * 255 is about 89, or 0x59.
  EXPECT_EQ(run.style.color, (model::Rgb{0x59, 0x59, 0x59}));
}

TEST(PptxParser, RunsLinkToWebTargets) {
  auto parts = deck({slide_xml(text_shape("Web", 0, 0, 9, 9, "", "><a:hlinkClick r:id=\"rIdH\"/></a:rPr><a:rPr") +
                               text_shape("Jump", 0, 0, 9, 9, "", "><a:hlinkClick r:id=\"rIdS\"/></a:rPr><a:rPr"))});
  // The assignment sets the whole relationships part, so the slide's link to its layout has to be
  // listed again beside the two link targets.
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdL\" Type=\"x\" Target=\"../slideLayouts/slideLayout1.xml\"/>"
      "<Relationship Id=\"rIdH\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
      "Target=\"https://example.com/a?b=1\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rIdS\" Type=\"x\" Target=\"slide1.xml\"/></Relationships>";
  const auto parsed = parse_parts(parts);
  ASSERT_TRUE(parsed.ok());
  const auto& elements = page_at(parsed.value(), 0).elements;
  // Returns a copy of the first run of shape i. It throws if that shape is not a text box or its
  // first block is not a paragraph.
  auto first_run = [&](std::size_t i) {
    return std::get<model::Paragraph>(std::get<model::TextBoxShape>(elements.at(i).kind).blocks.at(0).kind).runs.at(0);
  };
  EXPECT_EQ(first_run(0).link, (model::LinkTarget{model::link_target::Url{"https://example.com/a?b=1"}}));
  // rIdS does resolve, but to another part of the package and not to an external web address, so
  // the run keeps its text and gets no link.
  EXPECT_FALSE(first_run(1).link);
}

TEST(PptxParser, MasterShapesAreDrawnBelowTheSlide) {
  const auto parsed = parse_parts(deck({slide_xml(text_shape("Slide words"))}, text_shape("MASTERMARK")));
  ASSERT_TRUE(parsed.ok());
  // Elements are listed in drawing order, so the master's text coming first is what puts it
  // underneath the slide's own.
  EXPECT_EQ(page_text(page_at(parsed.value(), 0)), "MASTERMARK|Slide words|");
}

TEST(PptxParser, EverySlideOverOneMasterShowsItsLayersForItself) {
  const std::string box = R"(<a:xfrm><a:off x="127000" y="127000"/><a:ext cx="2540000" cy="1270000"/></a:xfrm>)";
  // The slidenum field holds no cached text, so the digit must come from the reader. It joins the
  // run before it, which is why "No. 1|" below has a single bar. A master layer built for slide
  // one and reused unchanged would show "No. 1" on slide two.
  const std::string numbered =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"6\" name=\"N\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + box +
      R"(</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>No. </a:t></a:r><a:fld id="{3}" type="slidenum"/></a:p></p:txBody></p:sp>)";
  struct Case {
    std::string master;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {text_shape("MASTERMARK"), {"MASTERMARK|one|", "MASTERMARK|two|", "MASTERMARK|three|"}},
      // The master's number box shows the number of each slide it is drawn under.
      {numbered, {"No. 1|one|", "No. 2|two|", "No. 3|three|"}},
      {text_shape("MASTERMARK") + numbered,
       {"MASTERMARK|No. 1|one|", "MASTERMARK|No. 2|two|", "MASTERMARK|No. 3|three|"}},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_parts(deck(
        {slide_xml(text_shape("one")), slide_xml(text_shape("two")), slide_xml(text_shape("three"))}, c.master));
    ASSERT_TRUE(parsed.ok());
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(page_text(page_at(parsed.value(), i)), c.texts[i]) << c.master;
    }
  }
}

// Builds a shape from its ph element, its shape properties and its text. An empty `sppr` leaves
// the shape without a box of its own, which is the case the placeholder tests need.
std::string placeholder(const std::string& ph, const std::string& sppr, const std::string& text) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"P\"/><p:cNvSpPr/><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:spPr>" +
         sppr + "</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

TEST(PptxParser, PlaceholdersWithoutABoxTakeTheLayerBox) {
  const std::string box = "<a:xfrm><a:off x=\"127000\" y=\"254000\"/><a:ext cx=\"381000\" cy=\"508000\"/></a:xfrm>";
  const std::string master = placeholder("<p:ph type=\"body\" idx=\"1\"/>", box, "Master body");
  // One master box is reached in two ways: by idx="1" without a type, and by type="body" without
  // an index. The dt placeholder with idx 7 matches neither.
  const std::string slide = placeholder("<p:ph idx=\"1\"/>", "", "By index") +
                            placeholder("<p:ph type=\"body\"/>", "", "By type") +
                            placeholder("<p:ph type=\"dt\" idx=\"7\"/>", "", "Nowhere");
  const auto parsed = parse_parts(deck({slide_xml(slide)}, master));
  ASSERT_TRUE(parsed.ok());
  const auto& page = page_at(parsed.value(), 0);
  // The master's placeholders themselves are not drawn.
  EXPECT_EQ(page_text(page), "By index|By type|Nowhere|");
  // The master's box in points, at 12,700 EMU each: 127000, 254000, 381000 and 508000 become 10,
  // 20, 30 and 40.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(page.elements.at(i).x, 10) << i;
    EXPECT_DOUBLE_EQ(page.elements.at(i).y, 20) << i;
    EXPECT_DOUBLE_EQ(page.elements.at(i).width, 30) << i;
    EXPECT_DOUBLE_EQ(page.elements.at(i).height, 40) << i;
  }
  // With no box to inherit, the shape stays on the page with zero width, so its text is not lost.
  EXPECT_DOUBLE_EQ(page.elements.at(2).width, 0);
}

TEST(PptxParser, RunSizesFollowTheMasterTextStyles) {
  // The third shape passes an empty `rpr` on purpose: the fixture's default sz="2400" would
  // override the master's style and hide what is tested.
  auto parts = deck({slide_xml(placeholder("<p:ph type=\"ctrTitle\"/>", "", "Title") +
                               placeholder("<p:ph idx=\"1\"/>", "", "Body") + text_shape("Other", 0, 0, 9, 9, "", ""))});
  std::string& master = parts["ppt/slideMasters/slideMaster1.xml"];
  // The styles must go inside the master's root element, hence before its end tag. If the fixture
  // lacked that tag, find would return npos and insert would throw.
  master.insert(master.find("</p:sldMaster>"),
                "<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4400\"/></a:lvl1pPr></p:titleStyle>"
                "<p:bodyStyle><a:lvl1pPr><a:defRPr sz=\"2800\"/></a:lvl1pPr><a:lvl2pPr><a:defRPr sz=\"2000\"/>"
                "</a:lvl2pPr></p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1000\"/></a:lvl1pPr>"
                "</p:otherStyle></p:txStyles>");
  const auto parsed = parse_parts(parts);
  ASSERT_TRUE(parsed.ok());
  std::vector<double> sizes;
  for (const auto& element : page_at(parsed.value(), 0).elements)
    sizes.push_back(*std::get<model::Paragraph>(std::get<model::TextBoxShape>(element.kind).blocks.at(0).kind)
                         .runs.at(0).style.size);
  // ctrTitle takes the title style, the placeholder with only an index takes the body style, and
  // the plain text box takes the other style. The body's 28 also shows level 1 being used, since
  // level 2 says 20.
  EXPECT_EQ(sizes, (std::vector<double>{44, 28, 10}));
}

// `attributes` goes right after the tag name, so it must begin with a space.
std::string cell(const std::string& text, const std::string& attributes = "") {
  return "<a:tc" + attributes + "><a:txBody><a:bodyPr/><a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
}

TEST(PptxParser, TablesKeepTheirGridAndSaneSpans) {
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"Tb\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"127000\" y=\"127000\"/><a:ext cx=\"5080000\" cy=\"741680\"/>"
      "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
      "<a:tblGrid><a:gridCol w=\"1270000\"/><a:gridCol w=\"1270000\"/></a:tblGrid>"
      "<a:tr h=\"370840\">" + cell("R1C1", " gridSpan=\"0\"") + cell("R1C2", " gridSpan=\"4294967295\"") + "</a:tr>"
      "<a:tr h=\"370840\">" + cell("R2C1", " gridSpan=\"2\" rowSpan=\"9\"") + cell("", " hMerge=\"0\"") +
      "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  const auto parsed = parse_parts(deck({slide_xml(frame)}));
  ASSERT_TRUE(parsed.ok());
  const auto& element = page_at(parsed.value(), 0).elements.at(0);
  EXPECT_DOUBLE_EQ(element.width, 400);
  const auto& table = std::get<model::Table>(element.kind);
  // Two columns of 100 pt scaled to the frame's 400 pt.
  EXPECT_EQ(table.column_widths, (std::vector<double>{200, 200}));
  ASSERT_EQ(table.rows.size(), 2u);
  // Two rows of 370840 EMU, 29.2 pt each, add up to the frame's 741680, so the heights stay
  // unscaled although the widths double.
  EXPECT_NEAR(*table.rows[0].min_height, 29.2, 1e-9);
  const auto& r1 = table.rows[0].cells;
  EXPECT_EQ(r1.at(0).colspan, 1u);
  EXPECT_EQ(r1.at(1).colspan, 1u);
  EXPECT_EQ(std::get<model::Paragraph>(r1.at(0).blocks.at(0).kind).runs.at(0).text, "R1C1");
  const auto& r2 = table.rows[1].cells;
  EXPECT_EQ(r2.at(0).colspan, 2u);
  EXPECT_EQ(r2.at(0).rowspan, 1u);
  // hMerge="0" still covers.
  EXPECT_EQ(r2.at(1).colspan, 0u);
}

// `type` is a whole attribute with its leading space, such as " type=\"doc\"", and `body` is the
// XML of the paragraph's runs rather than plain text.
std::string point(const std::string& id, const std::string& body, const std::string& type = "") {
  return "<dgm:pt modelId=\"" + id + "\"" + type + "><dgm:t><a:bodyPr/><a:p>" + body + "</a:p></dgm:t></dgm:pt>";
}

// The diagram's text is reached in two steps: r:dm in the frame names relationship rIdD, and that
// target, relative to ppt/slides, leads to ppt/diagrams/data1.xml. The id and the path must agree
// in all three places.
testing::Parts smartart_deck(const std::string& points, const std::string& connections) {
  testing::Parts parts;
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"D\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" cy=\"1270000\"/></p:xfrm>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\">"
      "<dgm:relIds xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" r:dm=\"rIdD\"/>"
      "</a:graphicData></a:graphic></p:graphicFrame>";
  parts = deck({slide_xml(frame)});
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdL\" Type=\"x\" Target=\"../slideLayouts/slideLayout1.xml\"/>"
      "<Relationship Id=\"rIdD\" Type=\"x\" Target=\"../diagrams/data1.xml\"/></Relationships>";
  parts["ppt/diagrams/data1.xml"] =
      "<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dgm:ptLst>" + points +
      "</dgm:ptLst><dgm:cxnLst>" + connections + "</dgm:cxnLst></dgm:dataModel>";
  return parts;
}

// A connection makes `to` a child of `from`; these links alone give the nodes their depth.
std::string cxn(const std::string& from, const std::string& to) {
  return "<dgm:cxn modelId=\"c" + from + to + "\" srcId=\"" + from + "\" destId=\"" + to + "\"/>";
}

// An empty list stands for a failed parse and for a page without elements alike, so callers have
// to compare with the nodes they expect.
std::vector<model::SmartArtNode> smartart_nodes(const std::string& points, const std::string& connections) {
  const auto parsed = parse_parts(smartart_deck(points, connections));
  if (!parsed.ok()) return {};
  const auto& elements = page_at(parsed.value(), 0).elements;
  if (elements.empty()) return {};
  return std::get<model::fixed_element_kind::SmartArt>(elements.at(0).kind).nodes;
}

TEST(PptxParser, SmartArtTextListKeepsDepthsAndSkipsFields) {
  const std::string run = "<a:r><a:t>";
  // The doc point is the root and not listed itself, so A starts at depth 0. C's field text "7" is
  // dropped and the runs around it join to "Q1 total".
  const auto nodes = smartart_nodes(
      point("0", "", " type=\"doc\"") + point("A", run + "A</a:t></a:r>") + point("B", run + "B</a:t></a:r>") +
          point("C", run + "Q1 </a:t></a:r><a:fld id=\"{1}\" type=\"slidenum\"><a:t>7</a:t></a:fld>" + run +
                         "total</a:t></a:r>"),
      cxn("0", "A") + cxn("A", "B") + cxn("B", "C"));
  EXPECT_EQ(nodes, (std::vector<model::SmartArtNode>{{"A", 0}, {"B", 1}, {"Q1 total", 2}}));

  // A cycle ends.
  const auto cycle = smartart_nodes(point("A", run + "A</a:t></a:r>") + point("B", run + "B</a:t></a:r>"),
                                    cxn("A", "B") + cxn("B", "A"));
  // There is no doc point here and each node is the other's child, yet both come out and the walk
  // stops. Only the count is checked, not order or depth.
  EXPECT_EQ(cycle.size(), 2u);
}

std::string group(const std::string& inner, const std::string& xfrm) {
  return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>" +
         xfrm + "</p:grpSpPr>" + inner + "</p:grpSp>";
}

TEST(PptxParser, GroupsMapChildrenAndStopAtTheDepthLimit) {
  // Children laid out in a 100 x 100 space drawn into 200 x 200 at (50, 50).
  const std::string xfrm =
      "<a:xfrm><a:off x=\"635000\" y=\"635000\"/><a:ext cx=\"2540000\" cy=\"2540000\"/>"
      "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"1270000\" cy=\"1270000\"/></a:xfrm>";
  const auto parsed = parse_parts(deck({slide_xml(group(text_shape("Grouped", 10, 10, 50, 20), xfrm))}));
  ASSERT_TRUE(parsed.ok());
  const auto& element = page_at(parsed.value(), 0).elements.at(0);
  // The child space doubles, 200 / 100 = 2, so x and y are 50 + 10 * 2 = 70 and the 50 by 20 box
  // becomes 100 by 40.
  EXPECT_DOUBLE_EQ(element.x, 70);
  EXPECT_DOUBLE_EQ(element.y, 70);
  EXPECT_DOUBLE_EQ(element.width, 100);
  EXPECT_DOUBLE_EQ(element.height, 40);

  // 10,000 nested groups: the reader keeps no per-level copies and warns once.
  const std::string open = group("", "");
  // Cuts an empty group before its end tag to get one level's opening part. The search cannot stop
  // at "</p:grpSpPr>", as the ">" must follow "grpSp" directly. Appending it is linear, where
  // wrapping with group() 10,000 times would copy the growing string each time.
  const std::string head = open.substr(0, open.find("</p:grpSp>"));
  std::string nested;
  for (int i = 0; i < 10000; ++i) nested += head;
  nested += text_shape("Deep");
  for (int i = 0; i < 10000; ++i) nested += "</p:grpSp>";
  const auto deep = parse_parts(deck({slide_xml(text_shape("Top") + nested + text_shape("After"))}));
  ASSERT_TRUE(deep.ok());
  // "After" shows that the reader finds the end of the skipped groups and goes on with the slide
  // behind them.
  EXPECT_EQ(page_text(page_at(deep.value(), 0)), "Top|After|");
  ASSERT_EQ(deep.value().warnings.size(), 1u);
  EXPECT_EQ(deep.value().warnings[0].first, "group shape");
  EXPECT_EQ(deep.value().warnings[0].second, "nested more than 32 levels deep; its shapes are omitted");

  // 32 levels still read.
  std::string allowed = text_shape("Kept");
  for (int i = 0; i < 32; ++i) allowed = group(allowed, "");
  EXPECT_EQ(page_text(page_at(parse_parts(deck({slide_xml(allowed)})).value(), 0)), "Kept|");
}

TEST(PptxParser, PicturesComeFromTheSlideRelationships) {
  const std::string pic =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rIdI\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm>"
      "<a:off x=\"127000\" y=\"254000\"/><a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm></p:spPr></p:pic>";
  auto parts = deck({slide_xml(pic)});
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdL\" Type=\"x\" Target=\"../slideLayouts/slideLayout1.xml\"/>"
      "<Relationship Id=\"rIdI\" Type=\"x\" Target=\"../media/image2.PNG\"/></Relationships>";
  // A ".PNG" name holding JPEG data is a JPEG.
  const auto jpeg = qv::image::encode_jpeg(
                        qv::image::blank_picture(4, 4, qv::image::Layout::Rgb), 90)
                        .value();
  // Building the string from iterators keeps zero bytes, which JPEG data may hold; a C string
  // would end at the first.
  parts["ppt/media/image2.PNG"] = std::string(jpeg.begin(), jpeg.end());
  const auto parsed = parse_parts(parts);
  ASSERT_TRUE(parsed.ok());
  const auto& element = page_at(parsed.value(), 0).elements.at(0);
  const auto& image = std::get<model::Image>(element.kind);
  EXPECT_EQ(image.format, model::ImageFormat::Jpeg);
  // The picture's bytes are passed through as stored, not decoded and encoded again.
  EXPECT_EQ(image.data, jpeg);
  EXPECT_DOUBLE_EQ(element.x, 10);
  EXPECT_DOUBLE_EQ(element.y, 20);
  EXPECT_DOUBLE_EQ(element.width, 100);
  EXPECT_DOUBLE_EQ(element.height, 50);

  // The relationship now points at a part that is gone. A lost picture drops its element and
  // leaves one warning, whereas a lost slide refuses the whole deck.
  parts.erase("ppt/media/image2.PNG");
  const auto missing = parse_parts(parts);
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(page_at(missing.value(), 0).elements.empty());
  EXPECT_EQ(missing.value().warnings.size(), 1u);
}

}  // namespace
}  // namespace pptx_parser_test
}  // namespace kestrevane::parser::pptx

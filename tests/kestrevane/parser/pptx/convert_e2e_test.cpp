// Whole conversions of decks through the built qv.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../../render/test_support.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace convert_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

// `bytes` as NAME.pptx in `dir`, converted there by qv.
rt::CommandOutput convert_deck(const rt::TempDir& dir, const std::string& name,
                               const std::vector<std::uint8_t>& bytes) {
  // The deck lies in the directory where the PDF is expected, since qv is given no --save-dir and
  // the tests look for NAME.pdf beside the source. 2>&1 folds error text into the output, so that
  // checks can search it or print it.
  const fs::path source = dir.path() / (name + ".pptx");
  rt::write_bytes(source, bytes);
  return rt::run_command(std::string(QV_BIN) + "/qv convert '" + source.string() + "' pdf 2>&1");
}

// Text of one page, counted from 1: -f and -l name the same page and "-" sends the text to
// standard output. Complaints of pdftotext itself land in the result too, where a failing check
// shows them.
std::string page_text(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  return rt::run_command("pdftotext -f " + p + " -l " + p + " '" + pdf.string() + "' - 2>&1").out;
}

TEST(PptxConvert, OnePagePerSlideWithItsOwnText) {
  // The finished PDF is read back with poppler's command-line tools; without them the test is
  // skipped, not failed.
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  const char* texts[] = {"Slide one", "Slide two", "Slide three"};
  std::vector<std::string> slides;
  for (const char* text : texts) slides.push_back(testing::slide_xml(testing::text_shape(text)));
  const rt::TempDir dir;
  const auto result = convert_deck(dir, "deck", testing::zip_parts(testing::deck(slides)));
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "deck.pdf";
  const auto info = rt::run_command("pdfinfo '" + pdf.string() + "' 2>&1").out;
  // The newline is part of the match so that 3 pages cannot be confused with 30.
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  // 10 by 7.5 inches at 72 points to the inch, the page of a deck built without a slide size of
  // its own.
  EXPECT_NE(info.find("720 x 540 pts"), std::string::npos) << info;
  for (int page = 1; page <= 3; ++page) {
    const std::string text = page_text(pdf, page);
    // All nine pairs are checked: a page must hold its own text and neither of the other two, so
    // swapped, merged or repeated slides fail.
    for (int other = 1; other <= 3; ++other)
      EXPECT_EQ(text.find(texts[other - 1]) != std::string::npos, other == page) << page << ": " << text;
  }
}

// A deck long enough to compile in pieces prints the same bytes whatever the cores: one
// core compiles it in one piece after another, two and all cores in several at once, and
// the pieces' plan follows the worker count.
TEST(PptxConvert, LongDeckPrintsTheSameOnOneTwoAndAllCores) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("taskset")) GTEST_SKIP() << "poppler-utils or taskset missing";
  std::vector<std::string> slides;
  for (int k = 1; k <= 20; ++k) slides.push_back(testing::slide_xml(testing::text_shape("Slide number " + std::to_string(k))));
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "deck.pptx", testing::zip_parts(testing::deck(slides)));
  // The first one and two of the cores this test may use, then all of them.
  std::vector<int> cores;
  cpu_set_t set;
  CPU_ZERO(&set);
  // The cores are read from the process's own mask because a container or an outer taskset may
  // leave out core 0, and pinning to a core outside the mask could fail. A successful call leaves
  // at least one core set, so cores[0] below exists.
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  for (int cpu = 0; cpu < CPU_SETSIZE && cores.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
  }
  std::vector<std::string> pins = {"taskset -c " + std::to_string(cores[0]) + " "};
  // On a machine with a single usable core this run is left out, and the comparison is between the
  // pinned and the unpinned run.
  if (cores.size() == 2) pins.push_back("taskset -c " + std::to_string(cores[0]) + "," + std::to_string(cores[1]) + " ");
  // An empty prefix starts qv with whatever cores the test itself has.
  pins.push_back("");
  std::vector<std::vector<std::uint8_t>> pdfs;
  for (const std::string& pin : pins) {
    // Each run prints to its own directory, out0, out1 and so on, because the file is called
    // deck.pdf every time and would otherwise replace the one before.
    const fs::path out = dir.path() / ("out" + std::to_string(pdfs.size()));
    fs::create_directories(out);
    const auto result = rt::run_command(pin + std::string(QV_BIN) + "/qv convert '" + (dir.path() / "deck.pptx").string() +
                                        "' pdf --save-dir '" + out.string() + "' 2>&1");
    ASSERT_EQ(result.exit_code, 0) << pin << result.out;
    pdfs.push_back(rt::read_bytes(out / "deck.pdf"));
  }
  // The files are compared byte for byte with the one-core run, so a creation time or a random
  // identifier that changed from run to run would fail here as much as a difference in layout.
  for (std::size_t k = 1; k < pdfs.size(); ++k) EXPECT_EQ(pdfs[0], pdfs[k]) << pins[k];
  const fs::path pdf = dir.path() / "out0" / "deck.pdf";
  for (int page : {1, 7, 13, 20}) {
    // The newline keeps "Slide number 1" from matching "Slide number 10" and its like.
    EXPECT_NE(page_text(pdf, page).find("Slide number " + std::to_string(page) + "\n"), std::string::npos)
        << page << ": " << page_text(pdf, page);
  }
}

// Slide text reaches the page as written, whatever Typst would make of it.
TEST(PptxConvert, SlideTextComesThroughUnchanged) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // This is the decoded form of the slide's text: &lt;a&gt; in the XML must print as <a>. In Typst
  // markup *y* would be bold, #set code, <a> a label and @b a reference.
  const std::string text = "Hello (world); [x] *y* #set <a> @b";
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "deck.pptx",
                  testing::zip_parts(testing::deck({testing::slide_xml(testing::text_shape(
                      "Hello (world); [x] *y* #set &lt;a&gt; @b"))})));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "deck.pptx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  EXPECT_NE(page_text(dir.path() / "deck.pdf", 1).find(text), std::string::npos)
      << page_text(dir.path() / "deck.pdf", 1);
}

// A package compares part names without letter case, so a slide stored as "Slide2.xml"
// is slide 2; a slide whose part is gone or holds no slide is named rather than dropped or
// printed blank.
TEST(PptxConvert, SlidePartsAreFoundWithoutLetterCaseAndMissingOnesNamed) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  // 40,000 letters of two bytes each put 80,000 bytes into a single text run. At sz="100", which
  // is 1 pt, they go into a box of 700 by 500 pt.
  std::string accented;
  for (int i = 0; i < 40'000; ++i) accented += "\xC3\xA9";
  // text_shape puts its text into the XML as given, so the CDATA section of the second slide is
  // live markup, and its bare "&" must come out as a plain character.
  testing::Parts parts = testing::deck({testing::slide_xml(testing::text_shape("First")),
                                        testing::slide_xml(testing::text_shape("<![CDATA[Second & last]]>")),
                                        testing::slide_xml(testing::text_shape(accented, 10, 10, 700, 500, "",
                                                                               "sz=\"100\""))});
  // Taking the node out of the map lets its key change while the part's content stays put, and the
  // parts that refer to the slide keep the old spelling. The ASSERT leaves just the lambda, not
  // the test, but it does keep key() from being called on an empty node.
  const auto rename = [](testing::Parts& p, const std::string& from, const std::string& to) {
    auto node = p.extract(from);
    ASSERT_FALSE(node.empty()) << from;
    node.key() = to;
    p.insert(std::move(node));
  };
  rename(parts, "ppt/slides/slide2.xml", "ppt/slides/Slide2.xml");
  const rt::TempDir dir;
  const auto result = convert_deck(dir, "deck", testing::zip_parts(parts));
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "deck.pdf";
  EXPECT_NE(rt::run_command("pdfinfo '" + pdf.string() + "' 2>&1").out.find("Pages:           3\n"),
            std::string::npos);
  EXPECT_NE(page_text(pdf, 2).find("Second & last"), std::string::npos) << page_text(pdf, 2);
  EXPECT_NE(page_text(pdf, 3).find("\xC3\xA9\xC3\xA9\xC3\xA9"), std::string::npos);

  // Now the package has the slide under neither spelling, while the rest of the deck still counts
  // three slides.
  parts.erase("ppt/slides/Slide2.xml");
  const auto refused = convert_deck(dir, "gone", testing::zip_parts(parts));
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_NE(refused.out.find("slide 2 is missing"), std::string::npos) << refused.out;
  // A refused deck must not leave a partial PDF behind.
  EXPECT_FALSE(fs::exists(dir.path() / "gone.pdf"));

  const char* kNotes = "<p:notes xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>";
  // Here the part exists but is empty, is not XML, or is well-formed with p:notes as its root
  // instead of a slide. The message has to differ from that of a part that is gone.
  for (const char* part : {"", "not XML", kNotes}) {
    parts["ppt/slides/Slide2.xml"] = part;
    const auto blank = convert_deck(dir, "empty", testing::zip_parts(parts));
    EXPECT_NE(blank.exit_code, 0) << part;
    EXPECT_NE(blank.out.find("slide 2 holds no slide"), std::string::npos) << blank.out;
  }
}

// The top-left pixel of a page rendered small, as (r, g, b).
std::array<int, 3> corner_pixel(const fs::path& pdf, int page, const fs::path& dir) {
  const std::string p = std::to_string(page);
  const fs::path prefix = dir / ("corner" + p);
  // At 10 dpi a page of 720 x 540 pt becomes 100 x 75 pixels, enough to read a background.
  // -singlefile keeps the page number out of the file name, so the image is exactly the prefix
  // plus ".ppm".
  rt::run_command("pdftoppm -f " + p + " -l " + p + " -r 10 -singlefile '" + pdf.string() + "' '" +
                  prefix.string() + "' 2>&1");
  const auto bytes = rt::read_bytes(prefix.string() + ".ppm");
  // P6 header: magic, width, height, maxval, each followed by white space.
  std::size_t pos = 0;
  // The loop counts white space and stops one byte past the fourth, on the first colour byte. For
  // "P6\n100 75\n255\n" the four fields end at bytes 3, 7, 10 and 14, so pos is 14. It relies on
  // single separators and a header without comments.
  for (int fields = 0; fields < 4 && pos < bytes.size(); ++pos)
    if (bytes[pos] == ' ' || bytes[pos] == '\n') ++fields;
  // With fewer than three bytes left there is no pixel to read; -1 is a value no channel can have,
  // so comparing with a real colour fails.
  if (pos + 3 > bytes.size()) return {-1, -1, -1};
  return {bytes[pos], bytes[pos + 1], bytes[pos + 2]};
}

// A table cell with one 18 pt run. The text is pasted into the XML unescaped, so it must already
// be valid there.
std::string cell(const std::string& text) {
  return "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"1800\"/><a:t>" + text +
         "</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
}

// A table of two by two cells whose sizes agree with its frame. At 12,700 EMU to the point it
// stands at (100, 200) pt and is 400 pt wide, two columns of 200; the rows of 370,840 EMU add up
// to the frame's height of 741,680.
std::string table_frame(const std::string& style_id) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"Tb\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm><a:off x=\"1270000\" y=\"2540000\"/><a:ext cx=\"5080000\" cy=\"741680\"/>"
         "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
         "<a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId>" + style_id + "</a:tableStyleId></a:tblPr>"
         "<a:tblGrid><a:gridCol w=\"2540000\"/><a:gridCol w=\"2540000\"/></a:tblGrid>"
         "<a:tr h=\"370840\">" + cell("R1C1") + cell("R1C2") + "</a:tr><a:tr h=\"370840\">" + cell("R2C1") +
         cell("R2C2") + "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// Wraps shapes in a group. The xfrm is the caller's: its chOff and chExt define the coordinates in
// which the children are placed, and off and ext say where that area lands on the slide.
std::string group(const std::string& xfrm, const std::string& children) {
  return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>" +
         xfrm + "</p:grpSpPr>" + children + "</p:grpSp>";
}

// The frame holds no text itself, just the relationship id rIdD, which the slide's .rels part must
// map to the data part. The p, a and r prefixes are not declared here, so the surrounding slide
// has to declare them. It is 300 x 200 pt at (500, 100) pt.
std::string diagram_frame() {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"D\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm><a:off x=\"6350000\" y=\"1270000\"/><a:ext cx=\"3810000\" cy=\"2540000\"/>"
         "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\">"
         "<dgm:relIds xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" r:dm=\"rIdD\"/>"
         "</a:graphicData></a:graphic></p:graphicFrame>";
}

// The smallest data model with a hierarchy: point 0 is the document node, and the connections 0 to
// 1 and 1 to 2 make NodeBeta a child of NodeAlpha.
std::string data_part() {
  auto point = [](const std::string& id, const std::string& text) {
    return "<dgm:pt modelId=\"" + id + "\"><dgm:t><a:bodyPr/><a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></dgm:t></dgm:pt>";
  };
  return "<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dgm:ptLst><dgm:pt modelId=\"0\" type=\"doc\"/>" +
         point("1", "NodeAlpha") + point("2", "NodeBeta") +
         "</dgm:ptLst><dgm:cxnLst><dgm:cxn modelId=\"a\" srcId=\"0\" destId=\"1\"/>"
         "<dgm:cxn modelId=\"b\" srcId=\"1\" destId=\"2\"/></dgm:cxnLst></dgm:dataModel>";
}

// The result replaces a slide's whole .rels part, so it names the layout again; without that entry
// the slide would lose its link to the layout, and through it to the master.
std::string slide_rels(const std::string& extra) {
  return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rIdL\" Type=\"x\" Target=\"../slideLayouts/slideLayout1.xml\"/>" + extra +
         "</Relationships>";
}

// Master decoration, a hidden slide, a table on a red slide, a scaled group and a diagram.
TEST(PptxConvert, DeckWithMasterTableGroupAndDiagram) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  const std::string red = "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>";
  // The child area of 200 x 50 pt is mapped onto 400 x 100 pt, a factor of 2 both ways: the text
  // box of 180 x 30 pt covers 360 x 60 pt on the slide, from (50, 200) pt.
  const std::string scaled = "<a:xfrm><a:off x=\"635000\" y=\"2540000\"/><a:ext cx=\"5080000\" cy=\"1270000\"/>"
                             "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"2540000\" cy=\"635000\"/></a:xfrm>";
  // The second slide carries show="0" and must not print. The shape after the slides goes on the
  // master, and the slide size of 12,192,000 x 6,858,000 EMU is 960 x 540 pt.
  auto parts = testing::deck(
      {testing::slide_xml(table_frame("{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}"), "", red),
       testing::slide_xml(testing::text_shape("Beta slide"), " show=\"0\""),
       testing::slide_xml(group(scaled, testing::text_shape("Grouped words", 0, 0, 180, 30, "", "sz=\"1200\"")) +
                          diagram_frame())},
      testing::text_shape("MASTERMARK", 20, 480, 300, 40), "<p:sldSz cx=\"12192000\" cy=\"6858000\"/>");
  // Part names count the hidden slide, so the diagram's relationships belong to slide3.xml
  // although that slide prints as page 2.
  parts["ppt/slides/_rels/slide3.xml.rels"] =
      slide_rels("<Relationship Id=\"rIdD\" Type=\"x\" Target=\"../diagrams/data1.xml\"/>");
  parts["ppt/diagrams/data1.xml"] = data_part();
  const rt::TempDir dir;
  const auto result = convert_deck(dir, "deck", testing::zip_parts(parts));
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "deck.pdf";
  const auto info = rt::run_command("pdfinfo '" + pdf.string() + "' 2>&1").out;
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
  EXPECT_NE(info.find("960 x 540 pts"), std::string::npos) << info;
  const std::string first = page_text(pdf, 1), second = page_text(pdf, 2);
  for (const char* text : {"MASTERMARK", "R1C1", "R1C2", "R2C1", "R2C2"})
    EXPECT_NE(first.find(text), std::string::npos) << text << ": " << first;
  for (const char* text : {"MASTERMARK", "Grouped words", "NodeAlpha", "NodeBeta"})
    EXPECT_NE(second.find(text), std::string::npos) << text << ": " << second;
  // Both pages are searched, as the hidden slide's text might otherwise have slipped onto a
  // neighbour.
  EXPECT_EQ((first + second).find("Beta slide"), std::string::npos);
  EXPECT_EQ(corner_pixel(pdf, 1, dir.path()), (std::array<int, 3>{255, 0, 0}));
  // The red background belongs to the first slide alone and must not carry over to the next page.
  EXPECT_EQ(corner_pixel(pdf, 2, dir.path()), (std::array<int, 3>{255, 255, 255}));
}

// A gradient background, a turned group and a chart, as PowerPoint writes them.
TEST(PptxConvert, GradientBackgroundTurnedGroupAndChart) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  // The angle 5400000 is 90 degrees in 60000ths, which runs the gradient from top to bottom, with
  // green at position 0.
  const std::string gradient =
      "<p:bg><p:bgPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"00FF00\"/></a:gs><a:gs pos=\"100000\">"
      "<a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst><a:lin ang=\"5400000\"/></a:gradFill><a:effectLst/></p:bgPr></p:bg>";
  // A turn of 1800000 is 30 degrees. Child and outer extents are equal, so this group rotates its
  // text without scaling it.
  const std::string turned = "<a:xfrm rot=\"1800000\"><a:off x=\"2540000\" y=\"1270000\"/><a:ext cx=\"2540000\" "
                             "cy=\"1270000\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"2540000\" cy=\"1270000\"/></a:xfrm>";
  const std::string chart =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"7\" name=\"C\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"635000\" y=\"3810000\"/><a:ext cx=\"5080000\" cy=\"2540000\"/></p:xfrm>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
      "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rIdC\"/>"
      "</a:graphicData></a:graphic></p:graphicFrame>";
  auto parts = testing::deck({testing::slide_xml(
      group(turned, testing::text_shape("Turned words", 0, 0, 180, 30, "", "sz=\"1400\"")) + chart, "", gradient)});
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      slide_rels("<Relationship Id=\"rIdC\" Type=\"x\" Target=\"../charts/chart1.xml\"/>");
  // The chart has no workbook behind it and no formula references: categories and values come from
  // the cached points alone, and the title from its rich text.
  parts["ppt/charts/chart1.xml"] =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:title><c:tx><c:rich><a:p><a:r>"
      "<a:t>Quarterly sales</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:barChart><c:barDir val=\"col\"/>"
      "<c:ser><c:idx val=\"0\"/><c:cat><c:strRef><c:strCache><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>Q1</c:v></c:pt>"
      "<c:pt idx=\"1\"><c:v>Q2</c:v></c:pt></c:strCache></c:strRef></c:cat><c:val><c:numRef><c:numCache>"
      "<c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>3</c:v></c:pt><c:pt idx=\"1\"><c:v>5</c:v></c:pt></c:numCache>"
      "</c:numRef></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
  const rt::TempDir dir;
  const auto result = convert_deck(dir, "deck", testing::zip_parts(parts));
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "deck.pdf";
  // Turned text comes out of pdftotext in pieces: compare without white space.
  std::string text = page_text(pdf, 1);
  // Spaces and line breaks are both removed, so the expected strings below are written without
  // them too.
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  for (const char* expected : {"Turnedwords", "Quarterlysales"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << ": " << text;
  // The top of a green-to-blue gradient running downwards is green.
  const auto corner = corner_pixel(pdf, 1, dir.path());
  // The limits leave room for blending, as one pixel at 10 dpi spans 7.2 pt of the gradient. A
  // pixel that could not be read, all -1, would pass the checks on red and blue but fails the one
  // on green.
  EXPECT_LT(corner[0], 40);
  EXPECT_GT(corner[1], 200);
  EXPECT_LT(corner[2], 60);
}

// The colour of one pixel of `page` rendered at 72 dpi, (x, y) in pt.
std::array<int, 3> pixel_at(const fs::path& pdf, int page, int x, int y, const fs::path& dir) {
  const std::string p = std::to_string(page);
  const fs::path prefix = dir / ("pixel" + p);
  // At 72 dpi one pixel is one point, so x and y serve as pixel offsets unchanged, and -W 1 -H 1
  // crops the image to that single pixel.
  rt::run_command("pdftoppm -f " + p + " -l " + p + " -r 72 -x " + std::to_string(x) + " -y " + std::to_string(y) +
                  " -W 1 -H 1 -singlefile '" + pdf.string() + "' '" + prefix.string() + "' 2>&1");
  const auto bytes = rt::read_bytes(prefix.string() + ".ppm");
  std::size_t pos = 0;
  for (int fields = 0; fields < 4 && pos < bytes.size(); ++pos)
    if (bytes[pos] == ' ' || bytes[pos] == '\n') ++fields;
  if (pos + 3 > bytes.size()) return {-1, -1, -1};
  return {bytes[pos], bytes[pos + 1], bytes[pos + 2]};
}

// A deck of one slide on red with a column chart of two categories, 400 × 200 pt at
// (50, 50) pt, its chart part without chart-space shape properties, as python-pptx writes
// it; `style` comes before c:chart.
testing::Parts chart_deck(const std::string& style) {
  const std::string red = "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>";
  // The frame covers x from 50 to 450 pt and y from 50 to 250 pt; the tests choose their sample
  // points from these edges.
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"7\" name=\"C\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"635000\" y=\"635000\"/><a:ext cx=\"5080000\" cy=\"2540000\"/></p:xfrm>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
      "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rIdC\"/>"
      "</a:graphicData></a:graphic></p:graphicFrame>";
  // The bar chart names its axes by the ids 1 and 2, which must match the category and the value
  // axis further on. Both axes have delete set to 0, so their labels are drawn.
  const std::string plot =
      "<c:chart><c:autoTitleDeleted val=\"0\"/><c:plotArea><c:barChart><c:barDir val=\"col\"/><c:grouping "
      "val=\"clustered\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:cat><c:strRef><c:f>Sheet1!$A$2:$A$3</c:f>"
      "<c:strCache><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>Q1</c:v></c:pt><c:pt idx=\"1\"><c:v>Q2</c:v></c:pt>"
      "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$B$2:$B$3</c:f><c:numCache><c:ptCount val=\"2\"/>"
      "<c:pt idx=\"0\"><c:v>3</c:v></c:pt><c:pt idx=\"1\"><c:v>5</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>"
      "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling><c:orientation "
      "val=\"minMax\"/></c:scaling><c:delete val=\"0\"/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx><c:valAx>"
      "<c:axId val=\"2\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/><c:axPos "
      "val=\"l\"/><c:crossAx val=\"1\"/></c:valAx></c:plotArea><c:plotVisOnly val=\"1\"/></c:chart>";
  auto parts = testing::deck({testing::slide_xml(frame, "", red)});
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      slide_rels("<Relationship Id=\"rIdC\" Type=\"x\" Target=\"../charts/chart1.xml\"/>");
  // The style goes between roundedCorners and c:chart, its place in the order of children that the
  // schema sets for a chart space.
  parts["ppt/charts/chart1.xml"] = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
                                   "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                                   "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                   "<c:roundedCorners val=\"0\"/>" + style + plot + "</c:chartSpace>";
  return parts;
}

// Office writes the chart's style twice: c14:style (the style plus 100) for itself and
// c:style for older readers.
std::string office_chart_style(int style) {
  // For style 2 this writes c14:style 102 in the Choice and c:style 2 in the Fallback. A reader
  // takes one branch or the other and must end up with the same style.
  return "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
         "<mc:Choice Requires=\"c14\" xmlns:c14=\"http://schemas.microsoft.com/office/drawing/2007/8/2/chart\">"
         "<c14:style val=\"" + std::to_string(style + 100) + "\"/></mc:Choice><mc:Fallback><c:style val=\"" +
         std::to_string(style) + "\"/></mc:Fallback></mc:AlternateContent>";
}

// A chart without chart-space shape properties, as python-pptx writes it, has its style's
// automatic area: white over the red slide, around the plot and under the axis labels.
TEST(PptxConvert, ChartWithoutShapePropertiesHasAWhiteArea) {
  if (!rt::tool_available("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* what;
    std::string style;  // what comes before c:chart
  };
  const Case cases[] = {
      {"no style", ""},
      {"Office's style 2", office_chart_style(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rt::TempDir dir;
    const auto result = convert_deck(dir, "deck", testing::zip_parts(chart_deck(c.style)));
    ASSERT_EQ(result.exit_code, 0) << result.out;
    const fs::path pdf = dir.path() / "deck.pdf";
    // This point lies outside the chart, which starts at 50 pt. Red here shows that the white
    // found below is the chart's own area and not a slide that lost its background.
    EXPECT_EQ(pixel_at(pdf, 1, 20, 20, dir.path()), (std::array<int, 3>{255, 0, 0})) << "the slide";
    // One point near each corner, 4 or 5 pt inside the frame's edges at 50 and 450 across and 50
    // and 250 down, so an area drawn around just the plot would miss some of them.
    for (const auto& [x, y] : {std::pair{54, 54}, {445, 54}, {54, 245}, {445, 245}}) {
      EXPECT_EQ(pixel_at(pdf, 1, x, y, dir.path()), (std::array<int, 3>{255, 255, 255})) << x << ", " << y;
    }
  }
}

// The lightest and the darkest grey of the pixels of `page` at 72 dpi within the box
// (x0, y0)–(x1, y1) in pt, the grey of a pixel being the mean of its channels.
std::pair<int, int> grey_range(const fs::path& pdf, int page, double x0, double y0, double x1, double y1,
                               const fs::path& dir) {
  const std::string p = std::to_string(page);
  // The box is widened to whole pixels so that partly covered ones count: from 54.3 to 60.2 the
  // crop starts at 54 and is 61 - 54 = 7 wide.
  const int x = static_cast<int>(std::floor(x0)), y = static_cast<int>(std::floor(y0));
  const int w = static_cast<int>(std::ceil(x1)) - x, h = static_cast<int>(std::ceil(y1)) - y;
  const fs::path prefix = dir / ("box" + p);
  rt::run_command("pdftoppm -f " + p + " -l " + p + " -r 72 -x " + std::to_string(x) + " -y " + std::to_string(y) +
                  " -W " + std::to_string(w) + " -H " + std::to_string(h) + " -singlefile '" + pdf.string() + "' '" +
                  prefix.string() + "' 2>&1");
  const auto bytes = rt::read_bytes(prefix.string() + ".ppm");
  std::size_t pos = 0;
  for (int fields = 0; fields < 4 && pos < bytes.size(); ++pos)
    if (bytes[pos] == ' ' || bytes[pos] == '\n') ++fields;
  // Both start outside the range of greys. If no pixel is read the result is (-1, 256), which
  // fails a lower limit on the lightest as well as an upper limit on the darkest.
  int lightest = -1, darkest = 256;
  // The condition wants three whole bytes, so a truncated last pixel is left out instead of being
  // read past the end.
  for (; pos + 3 <= bytes.size(); pos += 3) {
    const int grey = (bytes[pos] + bytes[pos + 1] + bytes[pos + 2]) / 3;
    lightest = std::max(lightest, grey);
    darkest = std::min(darkest, grey);
  }
  return {lightest, darkest};
}

// The dark built-in styles print the automatic area in the theme's dark colour and the
// axis labels in its light one, as PowerPoint prints them; the styles before them keep a
// white area and dark labels.
TEST(PptxConvert, ChartOfADarkStyleHasADarkAreaAndLightText) {
  if (!rt::tool_available("pdftoppm") || !rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* what;
    std::string style;
    bool dark;
  };
  // Styles 40 and 41 stand on either side of the border between light and dark, and 48 is the last
  // built-in one. The styles are given both in Office's doubled form and as a lone c:style.
  const Case cases[] = {
      {"Office's style 42", office_chart_style(42), true},
      {"c:style 48 alone", "<c:style val=\"48\"/>", true},
      {"c:style 41 alone", "<c:style val=\"41\"/>", true},
      {"Office's style 40", office_chart_style(40), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rt::TempDir dir;
    const auto result = convert_deck(dir, "deck", testing::zip_parts(chart_deck(c.style)));
    ASSERT_EQ(result.exit_code, 0) << result.out;
    const fs::path pdf = dir.path() / "deck.pdf";
    EXPECT_EQ(pixel_at(pdf, 1, 20, 20, dir.path()), (std::array<int, 3>{255, 0, 0})) << "the slide";
    // The area must match exactly, since the sample points near the corners lie clear of glyphs
    // and bars and so are not blurred.
    const std::array<int, 3> area = c.dark ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{255, 255, 255};
    for (const auto& [x, y] : {std::pair{54, 54}, {445, 54}, {54, 245}, {445, 245}}) {
      EXPECT_EQ(pixel_at(pdf, 1, x, y, dir.path()), area) << x << ", " << y;
    }
    const auto words = rt::pdf_words(rt::read_bytes(pdf));
    ASSERT_TRUE(words.has_value());
    int labels = 0;
    for (const rt::Word& word : *words) {
      // Q1 and Q2 are the categories and 5 is a label of the value axis; other words on the page
      // are not judged.
      if (word.text != "Q1" && word.text != "Q2" && word.text != "5") continue;
      ++labels;
      SCOPED_TRACE(word.text);
      // The word's own box bounds the crop, so that its extremes are those of the glyphs and the
      // area right behind them, not of bars elsewhere in the chart.
      const auto [lightest, darkest] = grey_range(pdf, 1, word.x_min, word.y_min, word.x_max, word.y_max, dir.path());
      // The glyphs stand out from the area in the opposite grey, a thin digit's strokes
      // blurred at this resolution.
      if (c.dark) {
        EXPECT_GT(lightest, 160);
      } else {
        EXPECT_LT(darkest, 96);
      }
    }
    // Without this count the test would pass when no label was printed at all, as the loop would
    // then have checked nothing.
    EXPECT_GE(labels, 3) << page_text(pdf, 1);
  }
}

// Vertical text turns the way its kind says: "vert" reads downwards with its lines running
// from right to left, "vert270" reads upwards with its lines running from left to right.
TEST(PptxConvert, VerticalTextTurnsTheWayItsKindSays) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // Builds a box of 80 x 300 pt at (x, 100) pt holding two paragraphs, by editing the XML that
  // text_shape returns. The edits search for literal tags, and 11 is the length of "<a:bodyPr/>";
  // if the fixture wrote that tag differently, find would return npos and replace would throw.
  const auto vertical = [](const char* kind, const char* first, const char* second, int x) {
    std::string shape = testing::text_shape("", x, 100, 80, 300);
    shape.replace(shape.find("<a:bodyPr/>"), 11, std::string("<a:bodyPr vert=\"") + kind + "\"/>");
    const std::size_t body = shape.find("<a:p>");
    // Everything from the first paragraph up to the end of the text body is swapped out, so the
    // fixture's empty paragraph does not remain as an extra line.
    shape.replace(body, shape.find("</p:txBody>") - body,
                  std::string("<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1800\"/><a:t>") + first +
                      "</a:t></a:r></a:p><a:p><a:r><a:rPr lang=\"en-US\" sz=\"1800\"/><a:t>" + second +
                      "</a:t></a:r></a:p>");
    return shape;
  };
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "deck.pptx",
                  testing::zip_parts(testing::deck({testing::slide_xml(vertical("vert", "Downone", "Downtwo", 100) +
                                                                       vertical("vert270", "Upone", "Uptwo", 400))})));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "deck.pptx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const auto words = rt::pdf_words(rt::read_bytes(dir.path() / "deck.pdf"));
  ASSERT_TRUE(words.has_value());
  const auto x_of = [&](const std::string& text) {
    for (const rt::Word& word : *words)
      if (word.text == text) return word.x_min;
    // ADD_FAILURE does not stop the test, so a number still has to be returned; the missing word
    // is already reported whatever the comparison then says.
    ADD_FAILURE() << text << " is missing";
    return 0.0;
  };
  // Lines of turned text are columns on the page, so their order shows in x: the second line lies
  // left of the first for "vert" and right of it for "vert270".
  EXPECT_GT(x_of("Downone"), x_of("Downtwo"));
  EXPECT_LT(x_of("Upone"), x_of("Uptwo"));
  // The first line stands against the box's top edge as the text reads: the right side of
  // the box for "vert", the left side for "vert270".
  EXPECT_GT(x_of("Downone"), 140);
  // The limits are the middles of the boxes: 140 for the one from 100 to 180 pt, 440 for the one
  // from 400 to 480 pt.
  EXPECT_LT(x_of("Upone"), 440);
}

// Text whose layout would outgrow it: a word longer than hundreds of lines is broken at
// the box's edge with every letter kept, a paragraph of thousands of words of both
// directions prints them all, and a paragraph past a million characters is refused.
TEST(PptxConvert, OverlongWordsAndParagraphsStayBounded) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // 120 times ten letters make one word of 1,200 letters with no place to break.
  std::string long_word;
  for (int i = 0; i < 120; ++i) long_word += "abcdefghij";
  std::string both_ways;
  // Each round holds a right-to-left override, "abc", a left-to-right override and two Hebrew
  // letters. The overrides are not closed, so they pile up over the paragraph. The literal is
  // split after \xAE because a, b and c are hex digits and would be read as part of the escape.
  for (int i = 0; i < 1'100; ++i) both_ways += "\xE2\x80\xAE" "abc \xE2\x80\xAD\xD7\x90\xD7\x91 ";
  const rt::TempDir dir;
  {
    const auto result = convert_deck(dir, "word", testing::zip_parts(testing::deck({testing::slide_xml(
                                                       testing::text_shape("Before " + long_word + " after", 72, 72, 400,
                                                                           60, "", "sz=\"1200\""))})));
    ASSERT_EQ(result.exit_code, 0) << result.out;
    const auto words = rt::pdf_words(rt::read_bytes(dir.path() / "word.pdf"));
    ASSERT_TRUE(words.has_value());
    // The pieces of the broken word are joined in the order they are read back, so a lost, doubled
    // or swapped letter shows up in the comparison, and so would a hyphen added at a break.
    std::string letters;
    for (const rt::Word& word : *words) {
      if (word.text == "Before" || word.text == "after") continue;
      letters += word.text;
      // The box runs from 72 to 472 pt; the limit leaves 8 pt of slack.
      EXPECT_LT(word.x_max, 480.0) << "past the box's edge: " << word.text;
    }
    EXPECT_EQ(letters, long_word);
  }
  {
    const auto result = convert_deck(dir, "both", testing::zip_parts(testing::deck({testing::slide_xml(
                                                       testing::text_shape(both_ways, 72, 72, 400, 60, "",
                                                                           "sz=\"400\""))})));
    ASSERT_EQ(result.exit_code, 0) << result.out;
    const std::string text = page_text(dir.path() / "both.pdf", 1);
    std::size_t found = 0;
    // Under the right-to-left override "abc" is laid out backwards, so each of the 1,100 rounds
    // should add one "cba" to the page's text.
    for (std::size_t at = text.find("cba"); at != std::string::npos; at = text.find("cba", at + 1)) ++found;
    EXPECT_EQ(found, 1'100u) << text.substr(0, 200);
  }
  {
    // One character past the limit of 1,000,000 named in the message, so the test also pins where
    // the limit lies.
    const auto result = convert_deck(dir, "huge", testing::zip_parts(testing::deck({testing::slide_xml(
                                                       testing::text_shape(std::string(1'000'001, 'x')))})));
    // The code must be exactly 1, the orderly refusal; a process killed by a signal or a time
    // limit would end with another code.
    EXPECT_EQ(result.exit_code, 1) << result.out;
    EXPECT_NE(result.out.find("A paragraph has more than 1000000 characters, exceeding the safety limit."),
              std::string::npos)
        << result.out;
    EXPECT_FALSE(fs::exists(dir.path() / "huge.pdf"));
  }
}

}  // namespace
}  // namespace convert_e2e_test
}  // namespace kestrevane::parser::pptx

// Decks a new user met printing wrongly or not at all, converted through the built qv.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "deck_render.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace deck_faults_e2e_test {
namespace {

using namespace looks;

// Builds one slide shape as XML for the tests below. Every string is pasted in unescaped, so
// callers must pass well-formed markup. The default nv makes a plain shape; a caller that needs a
// placeholder passes its own non-visual properties instead, as the nine-level test does for the
// master and the slide. The square wrap makes lines break at the shape's width.
std::string shape_with(const std::string& sppr, const std::string& paragraphs, int id = 3,
                       const std::string& nv = "<p:cNvSpPr/><p:nvPr/>") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Shape " + std::to_string(id) + "\"/>" +
         nv + "</p:nvSpPr><p:spPr>" + sppr + "</p:spPr><p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"/>"
         "<a:lstStyle/>" + paragraphs + "</p:txBody></p:sp>";
}

// The attributes go straight after dirty="0", so a non-empty value must begin with its own space,
// as in " b=\"1\"". The text is not escaped either. The size counts hundredths of a point, so 2400
// is 24 pt, enough for the pixel counts to find solid colour.
std::string run(const std::string& text, const std::string& rpr_children = "", const std::string& attributes = "") {
  return "<a:r><a:rPr lang=\"en-US\" sz=\"2400\" dirty=\"0\"" + attributes + ">" + rpr_children + "</a:rPr><a:t>" +
         text + "</a:t></a:r>";
}

// Samples the rectangle in steps of one from its top left corner, leaving out the right and bottom
// edges. Callers pass the same units as xfrm: a box made with xfrm(72, 72, 400, 80) is searched
// from 72, 72 to 472, 152, which is 400 x 80 = 32,000 samples.
int count_pixels(const Raster& page, double x0, double y0, double x1, double y1,
                 const std::function<bool(const std::array<int, 3>&)>& wanted) {
  int found = 0;
  for (double y = y0; y < y1; ++y)
    for (double x = x0; x < x1; ++x) found += wanted(page.at(x, y)) ? 1 : 0;
  return found;
}

// Returns the first word whose whole text is equal, or nullptr when there is none, so callers must
// test the result before using it. The pointer leads into the caller's vector, which has to
// outlive it and stay unchanged.
const rt::Word* find_word(const std::vector<rt::Word>& words, const std::string& text) {
  const auto found = std::find_if(words.begin(), words.end(), [&](const rt::Word& w) { return w.text == text; });
  return found == words.end() ? nullptr : &*found;
}

// A system colour may leave out the value it last had: then it is the system's usual one.
TEST(PptxFaults, SystemColoursWithoutTheirLastValue) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // Each fill contrasts with the colour expected of the text, so pixels of that colour inside the
  // box come from the letters and not from the background. The highlight test accepts a medium
  // blue: little red, middling green, strong blue.
  const struct {
    const char* system;
    const char* fill;
    std::function<bool(const std::array<int, 3>&)> text_colour;
  } cases[] = {
      {"window", "000000", is_white},
      {"windowText", "FFFFFF", is_dark},
      {"highlight", "FFFFFF", [](const std::array<int, 3>& c) { return c[0] < 100 && c[1] > 120 && c[1] < 190 && c[2] > 220; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system);
    const std::string box = xfrm(72, 72, 400, 80) +
                            "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"" +
                            std::string(c.fill) + "\"/></a:solidFill>";
    // The sysClr element carries only val and no lastClr, which is the case under test. Bold
    // capital H gives broad stems, so enough pixels reach the full text colour instead of a blend
    // with the fill.
    const std::string text = run("HHHHHHHH", "<a:solidFill><a:sysClr val=\"" + std::string(c.system) +
                                                 "\"/></a:solidFill>", " b=\"1\"");
    const rt::TempDir dir;
    const Converted done = convert(dir, testing::deck({testing::slide_xml(shape_with(box, "<a:p>" + text + "</a:p>"))}));
    // An ASSERT ends the whole test at the first deck that fails to convert, since there would be
    // no page to render; the EXPECT below lets the remaining colours run.
    ASSERT_EQ(done.exit_code, 0) << done.output;
    const Raster page = render_page(done.pdf, 1, dir.path());
    EXPECT_GT(count_pixels(page, 72, 72, 472, 152, c.text_colour), 40);
  }
}

TEST(PptxFaults, ADeckWithoutSlidesIsRefusedWithItsReason) {
  const rt::TempDir dir;
  // No check for the poppler tools is needed here: the test looks only at the exit code, the
  // message and whether a PDF exists, and never opens one.
  const Converted done = convert(dir, testing::deck({}));
  EXPECT_EQ(done.exit_code, 1) << done.output;
  EXPECT_NE(done.output.find("The presentation has no slides"), std::string::npos) << done.output;
  EXPECT_NE(done.output.find("deck.pptx"), std::string::npos) << done.output;
  // A refusal must also leave no PDF behind, which the exit code and the message alone would not
  // show.
  EXPECT_FALSE(fs::exists(done.pdf));
}

// The master's nine body levels, each further in; the last ones indent past the narrow box
// and keep its last usable width, breaking their words inside it.
TEST(PptxFaults, BodyTextOnAllNineMasterLevels) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  std::string levels;
  const int sizes[] = {2800, 2400, 2000, 1800, 1800, 1800, 1800, 1800, 1800};
  for (int k = 0; k < 9; ++k) {
    const std::string n = std::to_string(k + 1);
    // There are 12,700 EMU to a point, so each level's margin grows by 457200 / 12700 = 36 pt. The
    // first line hangs 18 pt to the left of it for the bullet. Level 1 has its text at 18 pt and
    // level 9 at 18 + 8 x 36 = 306 pt, more than the 236 pt box is wide.
    levels += "<a:lvl" + n + "pPr marL=\"" + std::to_string(228600 + 457200 * k) +
              "\" indent=\"-228600\" algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" "
              "hangingPunct=\"1\"><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef><a:spcPts val=\"500\"/>"
              "</a:spcBef><a:buFont typeface=\"Arial\" panose=\"020B0604020202020204\"/><a:buChar char=\"&#8226;\"/>"
              "<a:defRPr sz=\"" + std::to_string(sizes[k]) + "\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/>"
              "</a:solidFill><a:latin typeface=\"+mn-lt\"/></a:defRPr></a:lvl" + n + "pPr>";
  }
  // The master's body is 828 pt wide, while the slide's placeholder sets its own 236 pt box. The
  // levels therefore come from the master but must be fitted to the slide's narrower width.
  const std::string master_body = shape_with(
      xfrm(66, 144, 828, 343) + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>",
      "<a:p><a:pPr lvl=\"0\"/><a:r><a:rPr lang=\"en-US\"/><a:t>Click to edit Master text styles</a:t></a:r></a:p>", 3,
      "<p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr>");
  const std::vector<std::string> names = {"Content", "Level2", "Level3", "Level4", "Level5",
                                          "Level6",  "Level7", "Level8", "Level9"};
  // The runs name no size and the paragraphs only a level, so size, indent and bullet have to be
  // inherited from the master's body style.
  std::string paragraphs;
  for (std::size_t k = 0; k < names.size(); ++k)
    paragraphs += "<a:p><a:pPr lvl=\"" + std::to_string(k) + "\"/><a:r><a:rPr lang=\"en-US\" dirty=\"0\"/><a:t>" +
                  names[k] + "</a:t></a:r></a:p>";
  // This placeholder gives only idx="1" and no type; the index is what ties it to the master's
  // body placeholder.
  const std::string content = shape_with(
      xfrm(50, 60, 236, 420), paragraphs, 3,
      "<p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph idx=\"1\"/></p:nvPr>");
  testing::Parts parts = testing::deck({testing::slide_xml(content)}, master_body);
  // The styles are put in just before the closing tag, and the replacement ends with that same
  // tag, so the master part stays well formed.
  replace_first(parts["ppt/slideMasters/slideMaster1.xml"], "</p:sldMaster>",
                "<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4400\"/></a:lvl1pPr></p:titleStyle><p:bodyStyle>" +
                    levels + "</p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1800\"/></a:lvl1pPr>"
                             "</p:otherStyle></p:txStyles></p:sldMaster>");
  const rt::TempDir dir;
  const Converted done = convert(dir, parts);
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const auto words = rt::pdf_words(rt::read_bytes(done.pdf));
  ASSERT_TRUE(words);
  // Levels 1 to 4 fit the box: each stands 36 pt further in.
  for (std::size_t k = 1; k < 4; ++k) {
    const rt::Word* word = find_word(*words, names[k]);
    const rt::Word* above = find_word(*words, names[k - 1]);
    ASSERT_TRUE(word && above) << names[k];
    // Taking the difference between two neighbouring levels cancels the box's left edge and inset,
    // leaving only the 36 pt step. The tolerance allows for the different letters and sizes the
    // words start with.
    EXPECT_NEAR(word->x_min - above->x_min, 36.0, 1.5);
  }
  // The deeper ones keep the deepest indent that leaves them room; a word wider than that
  // breaks at the last letter that fits, and nothing runs past the box.
  std::string text;
  double previous_y = 0;
  for (const rt::Word& word : *words) {
    // Bullets come out as words of their own and would otherwise end up in the joined text
    // compared below.
    if (word.text == "\u2022") continue;
    // A word broken over several lines arrives as several pieces. Joining them without a separator
    // lets the final comparison accept a break at any letter, yet still catch a lost, repeated or
    // reordered one.
    text += word.text;
    // Pieces must come in reading order, each level on or below the line before it; the half point
    // absorbs small differences within a line.
    EXPECT_GE(word.y_min, previous_y - 0.5) << word.text;
    EXPECT_LE(word.x_max, 50.0 + 236.0) << word.text;
    previous_y = word.y_min;
  }
  EXPECT_EQ(text, "ContentLevel2Level3Level4Level5Level6Level7Level8Level9");
}

// Guides that name themselves, points that are no numbers or out of range, arcs of absurd
// radii and angles: the path is dropped, the shape's text prints in its box.
TEST(PptxFaults, BrokenCustomGeometryKeepsItsText) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // g1 refers to itself, g2 and g3 to each other, so none of them can be resolved. The far guides
  // multiply the width past any 32-bit range and then serve as the text rectangle's sides. 1e400
  // is beyond what a double can hold, and the arc's start and sweep angles lie one past the
  // largest and one below the smallest 32-bit integer.
  const std::string geometry =
      "<a:custGeom><a:avLst/><a:gdLst><a:gd name=\"g1\" fmla=\"+- g1 1 0\"/><a:gd name=\"g2\" fmla=\"*/ g3 2 1\"/>"
      "<a:gd name=\"g3\" fmla=\"*/ g2 2 1\"/><a:gd name=\"far\" fmla=\"*/ w 2147483647 1\"/>"
      "<a:gd name=\"farther\" fmla=\"*/ far 2 1\"/></a:gdLst><a:ahLst/><a:cxnLst/>"
      "<a:rect l=\"far\" t=\"g1\" r=\"farther\" b=\"b\"/><a:pathLst>"
      "<a:path w=\"0\" h=\"0\"><a:moveTo><a:pt x=\"NaN\" y=\"1e400\"/></a:moveTo><a:lnTo><a:pt x=\"g1\" y=\"g2\"/>"
      "</a:lnTo><a:close/></a:path>"
      "<a:path w=\"2147483647\" h=\"-2147483648\"><a:moveTo><a:pt x=\"2147483647\" y=\"0\"/></a:moveTo>"
      "<a:arcTo wR=\"-2147483648\" hR=\"2147483648\" stAng=\"2147483648\" swAng=\"-2147483649\"/>"
      "<a:lnTo><a:pt x=\"g1\" y=\"1e400\"/></a:lnTo><a:close/></a:path></a:pathLst></a:custGeom>";
  const std::string sppr = xfrm(72, 72, 300, 100) + geometry + "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
  const rt::TempDir dir;
  const Converted done =
      convert(dir, testing::deck({testing::slide_xml(shape_with(sppr, "<a:p>" + run("BROKEN GEOMETRY MARK") + "</a:p>"))}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const auto words = rt::pdf_words(rt::read_bytes(done.pdf));
  ASSERT_TRUE(words);
  // Finding both the first and the last word shows that the whole sentence was printed. Their
  // positions are then compared with the shape's box, which runs from 72 to 72 + 300 = 372 pt, and
  // not with the unusable text rectangle.
  const rt::Word* mark = find_word(*words, "MARK");
  ASSERT_NE(mark, nullptr) << page_text(done.pdf, 1);
  const rt::Word* broken = find_word(*words, "BROKEN");
  ASSERT_NE(broken, nullptr);
  EXPECT_NEAR(mark->y_min, broken->y_min, 1.0) << "the text keeps the box's width";
  EXPECT_GE(broken->x_min, 72.0);
  EXPECT_LE(mark->x_max, 372.0);
  const Raster page = render_page(done.pdf, 1, dir.path());
  // The shape's fill is pure red and nothing else on the slide is, so a single red pixel anywhere
  // on the page would mean that part of a path was painted.
  EXPECT_EQ(count_pixels(page, 0, 0, page.width, page.height, is_red), 0) << "a broken path draws nothing";
}

// Builds a whole chart part: one column series of three values, a category axis of the given
// element name and a data table. The points must hold exactly three numbers separated by commas,
// because the loop always reads three.
std::string date_chart(const std::string& axis, const std::string& cache_code, const std::string& points) {
  // An empty code leaves the element out entirely, which is a different case from a cache that
  // says General.
  const std::string codes = cache_code.empty() ? "" : "<c:formatCode>" + cache_code + "</c:formatCode>";
  std::string category_points, value_points;
  const std::array<const char*, 3> values = {"4.3", "2.5", "3.5"};
  std::size_t k = 0;
  for (std::size_t at = 0; k < 3; ++k) {
    // For the last number find returns npos, and substr then takes everything to the end. The
    // addition below wraps at to 0, which does no harm because the loop is over. With fewer than
    // three numbers it would start again from the first one.
    const std::size_t comma = points.find(',', at);
    category_points += "<c:pt idx=\"" + std::to_string(k) + "\"><c:v>" + points.substr(at, comma - at) + "</c:v></c:pt>";
    value_points += "<c:pt idx=\"" + std::to_string(k) + "\"><c:v>" + values[k] + "</c:v></c:pt>";
    at = comma + 1;
  }
  // The category axis has no number format of its own, so the expected labels can only follow from
  // the cache's code and the kind of axis. The ids 111 and 222 must agree between the bar chart,
  // both axes and their crossAx elements.
  const std::string axis_body =
      "<c:axId val=\"111\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
      "<c:axPos val=\"b\"/><c:majorTickMark val=\"none\"/><c:minorTickMark val=\"none\"/><c:tickLblPos "
      "val=\"nextTo\"/><c:crossAx val=\"222\"/><c:crosses val=\"autoZero\"/><c:auto val=\"1\"/><c:lblOffset "
      "val=\"100\"/>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><c:chartSpace "
         "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:date1904 val=\"0\"/>"
         "<c:roundedCorners val=\"0\"/><c:chart><c:autoTitleDeleted val=\"1\"/><c:plotArea><c:layout/>"
         "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/><c:ser>"
         "<c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:ptCount "
         "val=\"1\"/><c:pt idx=\"0\"><c:v>Sales</c:v></c:pt></c:strCache></c:strRef></c:tx><c:invertIfNegative "
         "val=\"0\"/><c:cat><c:numRef><c:f>Sheet1!$A$2:$A$4</c:f><c:numCache>" + codes +
         "<c:ptCount val=\"3\"/>" + category_points +
         "</c:numCache></c:numRef></c:cat><c:val><c:numRef><c:f>Sheet1!$B$2:$B$4</c:f><c:numCache><c:formatCode>"
         "General</c:formatCode><c:ptCount val=\"3\"/>" + value_points +
         "</c:numCache></c:numRef></c:val></c:ser><c:gapWidth val=\"219\"/><c:axId val=\"111\"/><c:axId "
         "val=\"222\"/></c:barChart><c:" + axis + ">" + axis_body + "</c:" + axis +
         "><c:valAx><c:axId val=\"222\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete "
         "val=\"0\"/><c:axPos val=\"l\"/><c:majorGridlines/><c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>"
         "<c:majorTickMark val=\"none\"/><c:minorTickMark val=\"none\"/><c:tickLblPos val=\"nextTo\"/><c:crossAx "
         "val=\"111\"/><c:crosses val=\"autoZero\"/><c:crossBetween val=\"between\"/></c:valAx><c:dTable>"
         "<c:showHorzBorder val=\"1\"/><c:showVertBorder val=\"1\"/><c:showOutline val=\"1\"/><c:showKeys "
         "val=\"1\"/></c:dTable></c:plotArea><c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"gap\"/></c:chart>"
         "</c:chartSpace>";
}

// Category numbers print as the chart's format shows them, in the plot and in its table of
// values: never the cache's own "37261.0".
TEST(PptxFaults, DateCategoriesPrintInTheChartsFormat) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // The numbers are serial days in the 1900 date system: 37261 is 5 January 2002, 31 days more
  // give 5 February (37292) and 28 more give 5 March (37320). The last row has the same numbers on
  // a plain category axis, where General leaves them as numbers but drops the ".0".
  const struct {
    const char* axis;
    const char* cache_code;
    const char* points;
    std::array<const char*, 3> shown;
  } cases[] = {
      {"dateAx", "", "37261,37292,37320", {"1/5/2002", "2/5/2002", "3/5/2002"}},
      {"dateAx", "General", "37261.0,37292.0,37320.0", {"1/5/2002", "2/5/2002", "3/5/2002"}},
      {"dateAx", "d\\-mmm", "37261.0,37292.0,37320.0", {"5-Jan", "5-Feb", "5-Mar"}},
      {"catAx", "General", "37261.0,37292.0,37320.0", {"37261", "37292", "37320"}},
  };
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Chart 3\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"914400\" y=\"914400\"/><a:ext cx=\"7000000\" cy=\"4500000\"/></p:xfrm>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rIdC\"/></a:graphicData>"
      "</a:graphic></p:graphicFrame>";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.axis) + " " + c.cache_code + " " + c.points);
    testing::Parts parts = testing::deck({testing::slide_xml(frame)});
    parts["ppt/charts/chart1.xml"] = date_chart(c.axis, c.cache_code, c.points);
    // The Id must equal the r:id in the frame above. The target is relative to ppt/slides, so it
    // resolves to ppt/charts/chart1.xml, the part stored just before.
    replace_first(parts["ppt/slides/_rels/slide1.xml.rels"], "</Relationships>",
                  "<Relationship Id=\"rIdC\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/chart\" Target=\"../charts/chart1.xml\"/></Relationships>");
    const rt::TempDir dir;
    const Converted done = convert(dir, parts);
    ASSERT_EQ(done.exit_code, 0) << done.output;
    const std::string text = page_text(done.pdf, 1);
    for (const char* label : c.shown) EXPECT_NE(text.find(label), std::string::npos) << label << " in\n" << text;
    // The search for "37261" would also succeed inside "37261.0", so only this check tells the two
    // apart on the plain category axis.
    EXPECT_EQ(text.find("37261.0"), std::string::npos) << text;
  }
}

// Emoji inside table cells, beside emoji in a text box: all drawn from the colour face.
TEST(PptxFaults, EmojiInTableCellsPrintInColour) {
  if (!tools_present() || !rt::tool_available("fc-list")) GTEST_SKIP() << "poppler-utils missing";
  // fc-list prints nothing when no installed font matches, so empty output means the colour face
  // is missing and the test cannot judge anything.
  if (rt::run_command("fc-list 'Noto Color Emoji' family").out.empty()) GTEST_SKIP() << "fonts-noto-color-emoji missing";
  const auto cell = [](const std::string& text, const std::string& attributes = "") {
    return "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>" + run(text, "", attributes) +
           "</a:p></a:txBody><a:tcPr/></a:tc>";
  };
  // The table starts at 914400 EMU = 72 pt. Its columns are 3000000 EMU, about 236 pt, and its
  // rows 370840 EMU, about 29 pt. That gives the cell edges used in the pixel counts below: 72,
  // 308 and 544 across, 72, 101 and 130 down.
  const std::string table =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Table 3\"/><p:cNvGraphicFramePr><a:graphicFrameLocks "
      "noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"914400\" y=\"914400\"/>"
      "<a:ext cx=\"6000000\" cy=\"741680\"/></p:xfrm><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\">"
      "<a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol "
      "w=\"3000000\"/><a:gridCol w=\"3000000\"/></a:tblGrid><a:tr h=\"370840\">" +
      cell("Launch \U0001F680", " b=\"1\"") + cell("Smile \U0001F600") + "</a:tr><a:tr h=\"370840\">" +
      cell("Star \u2B50") + cell("Done \u2705") + "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(table)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  EXPECT_NE(page_text(done.pdf, 1).find("Launch"), std::string::npos);
  const Raster page = render_page(done.pdf, 1, dir.path());
  // Each cell's picture has colour of its own: the rocket's red, the smile's and the star's
  // yellow, the check's green.
  const auto yellow = [](const std::array<int, 3>& c) { return c[0] > 200 && c[1] > 150 && c[2] < 90; };
  const auto green = [](const std::array<int, 3>& c) { return c[1] > 150 && c[0] < 150 && c[2] < 150; };
  // Each search covers just one cell, so a neighbour's picture cannot stand in for a missing one.
  // The threshold is low because a 24 pt picture shows only a little of some colours.
  EXPECT_GT(count_pixels(page, 72, 72, 308, 101, is_red), 3) << "rocket";
  EXPECT_GT(count_pixels(page, 308, 72, 544, 101, yellow), 3) << "smile";
  EXPECT_GT(count_pixels(page, 72, 101, 308, 130, yellow), 3) << "star";
  EXPECT_GT(count_pixels(page, 308, 101, 544, 130, green), 3) << "check";
}

// A character drawn as text by default that asks for its emoji look (U+FE0F after it) is
// drawn from the colour face, though the cell's own face has a glyph for it; without the
// selector, or with the text one (U+FE0E), it keeps the cell's face. Also in cells whose
// run names an emoji face of its own, and in the table style's header row.
TEST(PptxFaults, EmojiSelectorAsksForTheColourPicture) {
  if (!tools_present() || !rt::tool_available("fc-list")) GTEST_SKIP() << "poppler-utils missing";
  if (rt::run_command("fc-list 'Noto Color Emoji' family").out.empty()) GTEST_SKIP() << "fonts-noto-color-emoji missing";
  // The first row also falls under firstRow="1", so it covers the selector within the header
  // style. The three last rows name the emoji face in a different element each: latin, sym and ea.
  const struct {
    const char* name;
    const char* text;
    const char* rpr;
    bool colour;
  } rows[] = {
      {"asked for", "Sun \u2600\uFE0F", "", true},
      {"default look", "Sun \u2600", "", false},
      {"text look", "Sun \u2600\uFE0E", "", false},
      {"emoji latin face", "Sun \u2600\uFE0F", "<a:latin typeface=\"Segoe UI Emoji\"/>", true},
      {"emoji symbol face", "Sun \u2600\uFE0F", "<a:sym typeface=\"Segoe UI Emoji\"/>", true},
      {"emoji east asian face", "Sun \u2600\uFE0F", "<a:ea typeface=\"Segoe UI Emoji\"/>", true},
  };
  const auto cell = [](const std::string& text, const std::string& rpr) {
    return "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>" + run(text, rpr) + "</a:p></a:txBody><a:tcPr/></a:tc>";
  };
  std::string table_rows;
  // Every row also gets a smile with the same run properties. It is drawn in colour without any
  // selector, so it shows that the colour face works in that row even where the sun must stay
  // plain.
  for (const auto& row : rows) table_rows += "<a:tr h=\"457200\">" + cell(row.text, row.rpr) + cell("Smile \U0001F600", row.rpr) + "</a:tr>";
  const std::string table =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Table 3\"/><p:cNvGraphicFramePr><a:graphicFrameLocks "
      "noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"914400\" y=\"914400\"/>"
      "<a:ext cx=\"6000000\" cy=\"2743200\"/></p:xfrm><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\">"
      "<a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol "
      "w=\"3000000\"/><a:gridCol w=\"3000000\"/></a:tblGrid>" +
      table_rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(table)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  // The sun's and the smile's yellow and orange; the style's fills are blue, its text black or white.
  const auto warm = [](const std::array<int, 3>& c) { return c[0] > 180 && c[2] < 120 && c[0] - c[2] > 100; };
  // 457200 EMU / 12700 = 36 pt, the height given to each table row above; the two must change
  // together.
  constexpr double row_height = 36;
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    SCOPED_TRACE(rows[r].name);
    const double top = 72 + row_height * static_cast<double>(r);
    // Two points are left out at the top and bottom so that borders and the neighbouring rows stay
    // outside the count. For the third row, r = 2, top is 144 and the search runs from 146 to 178.
    const int sun = count_pixels(page, 72, top + 2, 308, top + row_height - 2, warm);
    if (rows[r].colour) {
      EXPECT_GT(sun, 10);
    } else {
      EXPECT_EQ(sun, 0);
    }
    EXPECT_GT(count_pixels(page, 308, top + 2, 544, top + row_height - 2, warm), 10) << "smile";
  }
}

// Builds a square table with side x side cells, numbered row by row: with side 40, row 1 column 2
// holds 1 x 40 + 2 = 42. Side 300 makes 90,000 cells, well over the bound of 10,000, and side 40
// makes 1,600, well under it.
std::string table_of(int side) {
  std::string grid, rows;
  for (int c = 0; c < side; ++c) grid += "<a:gridCol w=\"30000\"/>";
  for (int r = 0; r < side; ++r) {
    rows += "<a:tr h=\"20000\">";
    for (int c = 0; c < side; ++c)
      rows += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"800\"/><a:t>" +
              std::to_string(r * side + c) + "</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
    rows += "</a:tr>";
  }
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Table 3\"/><p:cNvGraphicFramePr>"
         "<a:graphicFrameLocks noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" "
         "y=\"0\"/><a:ext cx=\"9000000\" cy=\"6000000\"/></p:xfrm><a:graphic><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\"/>"
         "<a:tblGrid>" + grid + "</a:tblGrid>" + rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// Slides that would take the engine past its memory are refused before it runs, the file
// named; a busy but real slide still prints. (Their time is measured in bench/, not here.)
TEST(PptxFaults, SlidesPastTheEnginesBoundsAreRefusedByName) {
  std::string many_shapes, busy;
  // Shapes are laid out 50 to a row, 14 apart across and 1 apart down, so number 299 has the
  // offsets 686 and 5. The first 300 also form the busy slide, which has to pass, while all 10,000
  // exceed the bound of 2,500.
  for (int k = 0; k < 10'000; ++k) {
    const std::string shape = testing::text_shape("S" + std::to_string(k), (k % 50) * 14, (k / 50) % 500, 40, 20, "",
                                                  "sz=\"1200\"");
    many_shapes += shape;
    if (k < 300) busy += shape;
  }
  // All the combining accents attach to the single letter, making one enormous character cluster
  // out of 100,001 code points.
  std::string marked = "a";
  for (int k = 0; k < 100'000; ++k) marked += "\u0301";
  // None of these right-to-left overrides is ever closed, so they nest far beyond the 125 levels
  // the Unicode bidirectional algorithm allows. The slide is still a single text shape, so it must
  // convert and not be refused.
  std::string overrides;
  for (int k = 0; k < 5'000; ++k) overrides += "\u202E";
  // A refusal text includes the bound itself, so changing a limit or its wording in the converter
  // means changing the matching row here.
  const struct {
    const char* name;
    std::string tree;
    const char* refusal;  // none: it prints
  } cases[] = {
      {"5,000 overrides, 100,000 marks on a letter", testing::text_shape(overrides + marked + " END"), nullptr},
      {"10,000 text shapes", many_shapes, "more than 2500 text shapes"},
      {"a 300 x 300 table", table_of(300), "more than 10000 table cells"},
      {"300 text shapes", busy, nullptr},
      {"a 40 x 40 table", table_of(40), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const rt::TempDir dir;
    const Converted done = convert(dir, testing::deck({testing::slide_xml(c.tree)}));
    // For slides within the bounds a clean exit is all that is asked; the checks on the message
    // apply only to refusals.
    if (!c.refusal) {
      EXPECT_EQ(done.exit_code, 0) << done.output;
      continue;
    }
    EXPECT_EQ(done.exit_code, 1) << done.output;
    EXPECT_NE(done.output.find(c.refusal), std::string::npos) << done.output;
    // The message has to name the input file as well as the reason, so that a user converting
    // several decks can tell which one was refused.
    EXPECT_NE(done.output.find("deck.pptx"), std::string::npos) << done.output;
  }
}

}  // namespace
}  // namespace deck_faults_e2e_test
}  // namespace kestrevane::parser::pptx

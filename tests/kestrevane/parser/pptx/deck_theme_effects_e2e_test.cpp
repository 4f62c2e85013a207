// Theme backgrounds of every kind, turned shadows, bevels, empty colours, SmartArt text
// lists, long words and inset picture fills, as PowerPoint writes and draws them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "deck_render.h"
#include "image/encode.h"
#include "image/picture.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace {

using namespace looks;

// Looser than a plain blue test: a half-dark blue such as (0, 0, 128) passes, while black fails
// because blue has to exceed 40.
bool is_blueish(const std::array<int, 3>& c) { return c[0] < 60 && c[1] < 60 && c[2] > 40; }

// An unweighted channel sum from 0 to 765, so pure blue gives 255. It compares tones of one hue
// and does not measure how bright they look.
int brightness(const std::array<int, 3>& c) { return c[0] + c[1] + c[2]; }

// Left half black, right half white.
std::vector<std::uint8_t> black_white_png(std::uint32_t side) {
  // The loop writes three bytes per pixel and counts straight through the rows, so it relies on
  // the Rgb layout having no padding at a row's end.
  auto picture = qv::image::blank_picture(side, side, qv::image::Layout::Rgb);
  for (std::uint32_t i = 0; i < side * side; ++i) {
    // i % side is the column. With side 16, columns 0 to 7 turn black and 8 to 15 white; an odd
    // side gives its spare column to the white half.
    const std::uint8_t value = i % side < side / 2 ? 0 : 255;
    for (int channel = 0; channel < 3; ++channel) picture.pixels[i * 3 + channel] = value;
  }
  return qv::image::encode_png(picture).value();
}

// The fixture's theme with a background fill list of every kind, its picture named by the
// theme's own relationships, and a master whose background refers to entry `idx`.
testing::Parts deck_with_theme_background(int idx) {
  // The slide carries no shapes of its own, so the probes in the corners read the background.
  auto parts = testing::deck({testing::slide_xml("")});
  // The search text has to match the fixture's master letter for letter, since replace_first fails
  // the test otherwise. It stops before the closing tag, so the reference's element stays well
  // formed. The blue given here becomes phClr in the chosen entry.
  replace_first(parts["ppt/slideMasters/slideMaster1.xml"], "<p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/>",
                "<p:bgRef idx=\"" + std::to_string(idx) + "\"><a:srgbClr val=\"0000FF\"/>");
  // Position in the list decides the index: solid is 1001, gradient 1002, picture 1003 and pattern
  // 1004, so reordering the entries breaks the switch in the test. The angle 5400000 is 90 degrees
  // in 60000ths, which runs the gradient from blue at the top to green at the foot. The duotone
  // pairs the reference colour at half shade with the same colour unshaded.
  replace_first(
      parts["ppt/theme/theme1.xml"],
      "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:bgFillStyleLst>",
      "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:gradFill rotWithShape=\"1\">"
      "<a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"00FF00\"/>"
      "</a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill><a:blipFill><a:blip "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:embed=\"rId1\"><a:duotone>"
      "<a:schemeClr val=\"phClr\"><a:shade val=\"50000\"/></a:schemeClr><a:schemeClr val=\"phClr\"/></a:duotone>"
      "</a:blip><a:stretch/></a:blipFill><a:pattFill prst=\"dkVert\"><a:fgClr><a:schemeClr val=\"phClr\"/></a:fgClr>"
      "<a:bgClr><a:srgbClr val=\"FF0000\"/></a:bgClr></a:pattFill></a:bgFillStyleLst>");
  // The target is relative to ppt/theme, so ../media/image1.png means ppt/media/image1.png, the
  // part filled in below. The id has to equal the r:embed of the picture fill above.
  parts["ppt/theme/_rels/theme1.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"../media/image1.png\"/></Relationships>";
  const auto png = black_white_png(16);
  // Built from an iterator range because PNG data holds zero bytes, at which a string made from a
  // bare pointer would end.
  parts["ppt/media/image1.png"] = std::string(png.begin(), png.end());
  return parts;
}

// bgRef 1001 on takes the background fill list, its phClr the reference's colour.
TEST(PptxThemeLooks, ThemeBackgroundsOfEveryKind) {
  // GTEST_SKIP returns from the test body, so nothing is converted when the tools are missing.
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  for (const int idx : {1001, 1002, 1003, 1004}) {
    SCOPED_TRACE(idx);
    const rt::TempDir dir;
    const Converted done = convert(dir, deck_with_theme_background(idx));
    // An assertion rather than an expectation: a failed conversion leaves the test here instead of
    // rendering a PDF that may not exist.
    ASSERT_EQ(done.exit_code, 0) << done.output;
    const Raster page = render_page(done.pdf, 1, dir.path());
    // Points near opposite corners tell a top-to-bottom gradient from a solid fill and also fall
    // into different halves of the stretched picture.
    const auto top_left = page.at(20, 20), bottom_right = page.at(700, 520);
    switch (idx) {
      case 1001: EXPECT_TRUE(is_blue(top_left) && is_blue(bottom_right)); break;
      case 1002: EXPECT_TRUE(is_blue(top_left) && is_green(bottom_right)); break;
      // is_blueish accepts full blue too, so the second condition is what demands the shaded tone
      // on the black half.
      case 1003:
        // Black turns into the darker tone, white into the reference's blue.
        EXPECT_TRUE(is_blueish(top_left) && !is_blue(top_left)) << top_left[2];
        EXPECT_TRUE(is_blue(bottom_right)) << bottom_right[0];
        break;
      // Entry 1004, the vertical stripes. One pixel could land on either colour or on a blended
      // edge, so 40 neighbours in a row are counted and both colours have to turn up more than
      // five times.
      default: {
        int red = 0, blue = 0;
        // The predicates add 0 or 1, and the comma keeps both sums in the one loop body. A blended
        // pixel may count for neither.
        for (int x = 100; x < 140; ++x) red += is_red(page.at(x, 300)), blue += is_blue(page.at(x, 300));
        EXPECT_GT(red, 5);
        EXPECT_GT(blue, 5);
      }
    }
  }
}

// A duotoned picture shows its dark tone for black and its light tone for white.
TEST(PptxThemeLooks, DuotonePictureShowsItsTwoTones) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // The frame covers x 400 to 600 and y 300 to 400, so the picture's black half ends at x 500 and
  // the two probes sit in the middle of each half.
  const std::string picture =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"6\" name=\"Picture 5\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rIdP\"><a:duotone><a:prstClr val=\"black\"/><a:srgbClr val=\"FF0000\"/></a:duotone>"
      "</a:blip><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" + xfrm(400, 300, 200, 100) +
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
  auto parts = testing::deck({testing::slide_xml(picture)});
  // The id has to equal the r:embed in the picture's markup, or the blip refers to nothing.
  add_slide_media(parts, {{"rIdP", "image1.png", black_white_png(16)}});
  const rt::TempDir dir;
  const Converted done = convert(dir, parts);
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_dark(page.at(450, 350)));
  // The source is white here, so a converter that drops the duotone shows white and fails. The
  // dark probe alone would not notice, as black maps to black.
  EXPECT_TRUE(is_red(page.at(550, 350))) << page.at(550, 350)[1];
}

// Shapes that name their group's fill take its gradient where they stand in the group.
TEST(PptxThemeLooks, GroupFillTakesTheGroupsGradient) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // A 20 point circle at x 110 whose fill is handed over to the group. The replaced text is the
  // default red fill of preset_shape, so the two have to stay in step.
  auto child = [](double y) {
    std::string shape = preset_shape("ellipse", 110, y, 20, 20);
    replace_first(shape, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>", "<a:grpFill/>");
    return shape;
  };
  // Offset and extent equal the child offset and extent, so the group scales by one and its
  // children's coordinates are page coordinates. The group spans y 100 to 500, and its gradient
  // runs down that whole height.
  const std::string group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"8\" name=\"Group 7\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
      "<a:xfrm><a:off x=\"" + emu(100) + "\" y=\"" + emu(100) + "\"/><a:ext cx=\"" + emu(40) + "\" cy=\"" + emu(400) +
      "\"/><a:chOff x=\"" + emu(100) + "\" y=\"" + emu(100) + "\"/><a:chExt cx=\"" + emu(40) + "\" cy=\"" + emu(400) +
      "\"/></a:xfrm><a:gradFill flip=\"none\" rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"0000FF\"/>"
      "</a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"00FF00\"/></a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/>"
      "</a:gradFill></p:grpSpPr>" + child(105) + child(475) + "</p:grpSp>";
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(group)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  // The upper circle's centre lies 15 of 400 points down, about 4 percent, hence nearly pure blue;
  // the lower one's lies at 385 of 400, about 96 percent, hence green. Had each circle its own
  // gradient, both centres would show the same even mix.
  EXPECT_TRUE(is_blue(page.at(120, 115))) << page.at(120, 115)[2];
  EXPECT_TRUE(is_green(page.at(120, 485))) << page.at(120, 485)[1];
  // Between the circles the page stays bare: the group's fill is lent to its children and does not
  // paint the group's own rectangle.
  EXPECT_TRUE(is_white(page.at(120, 300)));
}

// showMasterSp="0" on a layout or a slide hides the shapes of the layers under it.
TEST(PptxThemeLooks, HiddenMasterShapesStayHidden) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // The empty string is the control run with nothing hidden. It proves that the mark can be found
  // in the page text, which gives its absence in the other two runs a meaning.
  for (const char* hidden_on : {"", "layout", "slide"}) {
    SCOPED_TRACE(hidden_on);
    auto parts = testing::deck({testing::slide_xml(testing::text_shape("Slide words"),
                                                   std::string(hidden_on) == "slide" ? " showMasterSp=\"0\"" : "")},
                               testing::text_shape("MASTERMARK", 20, 480, 300, 40));
    // The trailing space in the search text ties the match to the root tag itself, and the
    // replacement puts it back before the attributes that follow.
    if (std::string(hidden_on) == "layout")
      replace_first(parts["ppt/slideLayouts/slideLayout1.xml"], "<p:sldLayout ", "<p:sldLayout showMasterSp=\"0\" ");
    const rt::TempDir dir;
    const Converted done = convert(dir, parts);
    ASSERT_EQ(done.exit_code, 0) << done.output;
    const std::string text = page_text(done.pdf, 1);
    EXPECT_NE(text.find("Slide words"), std::string::npos);
    // Compares two truth values: the mark has to be present when nothing hides it and absent
    // otherwise, so one line covers the three runs.
    EXPECT_EQ(text.find("MASTERMARK") != std::string::npos, std::string(hidden_on).empty()) << text;
  }
}

// A turned shape's shadow is the turned silhouette, moved as the page's offset says.
TEST(PptxThemeLooks, ShadowTurnsWithItsShape) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // The rotation is in 60000ths of a degree, so 5400000 is a quarter turn and the wide bar stands
  // upright.
  std::string shape = preset_shape("rect", 200, 200, 200, 40, " rot=\"5400000\"", "0000FF");
  // 127000 EMU is 10 points, and direction 0 points right. With rotWithShape off, the offset keeps
  // to the page's axes although the shape is turned. No blur is given, so the shadow has a hard
  // edge to probe.
  replace_first(shape, "<a:ln><a:noFill/></a:ln>",
                "<a:ln><a:noFill/></a:ln><a:effectLst><a:outerShdw dist=\"127000\" dir=\"0\" algn=\"ctr\" "
                "rotWithShape=\"0\"><a:srgbClr val=\"000000\"/></a:outerShdw></a:effectLst>");
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(shape)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  // Turned about its centre (300, 220) the shape stands from x 280 to 320, y 120 to 320.
  EXPECT_TRUE(is_blue(page.at(300, 130)));
  // The shape ends at x 320 and its shadow at 330, so 326 falls in the visible strip. An offset
  // that turned with the shape would push the shadow downwards and leave this point white.
  EXPECT_TRUE(is_dark(page.at(326, 130))) << page.at(326, 130)[0];
  // An unturned shadow would cover x 210 to 410 and y 200 to 240, so this point and the next one
  // would be dark if the silhouette had not been turned.
  EXPECT_TRUE(is_white(page.at(380, 225)));
  EXPECT_TRUE(is_white(page.at(220, 225)));
}

// The theme's bevel, and a shape's own, light the upper edge and shade the lower one.
TEST(PptxThemeLooks, BevelsLightTheTopAndShadeTheBottom) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // The bevel is 127000 EMU wide and 25400 high, 10 by 2 points, under a light rig that shines
  // from the top.
  const std::string scene =
      "<a:scene3d><a:camera prst=\"orthographicFront\"><a:rot lat=\"0\" lon=\"0\" rev=\"0\"/></a:camera><a:lightRig "
      "rig=\"threePt\" dir=\"t\"><a:rot lat=\"0\" lon=\"0\" rev=\"1200000\"/></a:lightRig></a:scene3d><a:sp3d>"
      "<a:bevelT w=\"127000\" h=\"25400\"/></a:sp3d>";
  for (const bool themed : {true, false}) {
    SCOPED_TRACE(themed);
    std::string shape = preset_shape("rect", 100, 100, 300, 120, "", "0000FF");
    // The index counts from one, so 2 picks the effect style that the theme edit below inserts
    // after the existing plain one.
    if (themed) replace_first(shape, "<a:effectRef idx=\"0\">", "<a:effectRef idx=\"2\">");
    else replace_first(shape, "<a:ln><a:noFill/></a:ln>", "<a:ln><a:noFill/></a:ln>" + scene);
    auto parts = testing::deck({testing::slide_xml(shape)});
    // The theme is changed in both runs. In the second the shape keeps effectRef idx 0, so its
    // bevel has to come from its own properties.
    replace_first(parts["ppt/theme/theme1.xml"], "<a:effectStyle><a:effectLst/></a:effectStyle>",
                  "<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/>" + scene +
                      "</a:effectStyle>");
    const rt::TempDir dir;
    const Converted done = convert(dir, parts);
    ASSERT_EQ(done.exit_code, 0) << done.output;
    const Raster page = render_page(done.pdf, 1, dir.path());
    // The shape spans y 100 to 220. The outer samples lie 2 points inside its edges, within the 10
    // point bevel, and the middle one lies on the flat face.
    const auto top = page.at(250, 102), middle = page.at(250, 160), bottom = page.at(250, 218);
    EXPECT_TRUE(is_blue(middle));
    // A pure blue face sums to 255, so the upper edge has to exceed 315 and the lower one stay
    // under 215. The margins keep small rendering differences from passing as a bevel.
    EXPECT_GT(brightness(top), brightness(middle) + 60) << top[0];
    EXPECT_LT(brightness(bottom) + 40, brightness(middle)) << bottom[2];
  }
}

// A solid fill without a colour child, as PowerPoint for Mac writes it, paints black.
TEST(PptxThemeLooks, EmptySolidFillPaintsBlack) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // Yellow keeps the inside clearly apart from the black expected of the outline.
  std::string outlined = preset_shape("rect", 100, 100, 200, 100, "", "FFFF00");
  // 76200 EMU is 6 points, centred on the edge at x 100, so the outline covers x 97 to 103 and the
  // probe at 101 hits it.
  replace_first(outlined, "<a:ln><a:noFill/></a:ln>", "<a:ln w=\"76200\"><a:solidFill/></a:ln>");
  std::string filled = preset_shape("rect", 400, 100, 200, 100);
  // Written as an opening and closing pair, where the outline above uses the self-closing form;
  // both spell the same empty element.
  replace_first(filled, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>", "<a:solidFill></a:solidFill>");
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(outlined + filled)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_dark(page.at(101, 150))) << page.at(101, 150)[0];
  // The missing colour belongs to the outline alone, so the shape's own fill has to survive it.
  EXPECT_FALSE(is_dark(page.at(200, 150)));
  EXPECT_TRUE(is_dark(page.at(500, 150))) << page.at(500, 150)[0];
}

// Without its drawing a diagram's text list shows each node on its own line.
TEST(PptxThemeLooks, DiagramTextListKeepsSiblingsApart) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // Id and text go into the markup as they are, so they have to be free of XML special characters.
  // The connections further down refer to the points by this id.
  auto point = [](const std::string& id, const std::string& text) {
    return "<dgm:pt modelId=\"" + id + "\"><dgm:prSet/><dgm:spPr/><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr "
           "lang=\"en-US\"/><a:t>" + text + "</a:t></a:r></a:p></dgm:t></dgm:pt>";
  };
  // The frame holds just the relationship ids of the diagram, with no fallback picture. Its offset
  // is 100 points both ways and its size 400 by 300.
  auto parts = testing::deck({testing::slide_xml(
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"Diagram 5\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"1270000\" y=\"1270000\"/><a:ext cx=\"5080000\" cy=\"3810000\"/>"
      "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\">"
      "<dgm:relIds xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" r:dm=\"rIdD\" r:lo=\"rIdO\" "
      "r:qs=\"rIdQ\" r:cs=\"rIdC\"/></a:graphicData></a:graphic></p:graphicFrame>")});
  // The assignment replaces the slide's relationships as a whole, so the layout has to be listed
  // again beside the diagram data. The layout, style and colour ids of the diagram get no entry,
  // which leaves the data model as the source of the text.
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdL\" Type=\"x\" Target=\"../slideLayouts/slideLayout1.xml\"/><Relationship Id=\"rIdD\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramData\" "
      "Target=\"../diagrams/data1.xml\"/></Relationships>";
  // The connections build the tree: Alpha and Beta hang from the document point 0, ordered by
  // srcOrd, and Gamma hangs from Beta.
  parts["ppt/diagrams/data1.xml"] =
      "<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dgm:ptLst><dgm:pt modelId=\"0\" type=\"doc\">"
      "<dgm:prSet/><dgm:spPr/><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></dgm:t></dgm:pt>" +
      point("1", "Alpha") + point("2", "Beta") + point("3", "Gamma") +
      "</dgm:ptLst><dgm:cxnLst><dgm:cxn modelId=\"a\" srcId=\"0\" destId=\"1\" srcOrd=\"0\" destOrd=\"0\"/>"
      "<dgm:cxn modelId=\"b\" srcId=\"0\" destId=\"2\" srcOrd=\"1\" destOrd=\"0\"/><dgm:cxn modelId=\"c\" srcId=\"2\" "
      "destId=\"3\" srcOrd=\"0\" destOrd=\"0\"/></dgm:cxnLst></dgm:dataModel>";
  const rt::TempDir dir;
  const Converted done = convert(dir, parts);
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const std::string text = page_text(done.pdf, 1);
  // The line break is part of the search, so Alpha and Beta run together on one line fail even
  // though both words are there.
  EXPECT_NE(text.find("Alpha\n"), std::string::npos) << text;
  // Beta is followed by its child Gamma, so this also asks for a break between a parent and its
  // child.
  EXPECT_NE(text.find("Beta\n"), std::string::npos) << text;
}

// A word longer than its box breaks inside the box, as PowerPoint breaks it.
TEST(PptxThemeLooks, WordLongerThanItsBoxBreaksInside) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // At 24 points the 43 letters run far past the 150 point box, and the word offers no space to
  // break at.
  const std::string box = testing::text_shape("Donaudampfschifffahrtsgesellschaftskapitaen", 72, 72, 150, 200, "",
                                              "sz=\"2400\"");
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(box)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  // Both counts use the rows of the box. Columns 222 to 229 belong to neither, so a glyph edge
  // that just touches the border does not count as running out.
  int inside = 0, outside = 0;
  for (int y = 72; y < 272; ++y) {
    for (int x = 72; x < 222; ++x) inside += is_dark(page.at(x, y));
    for (int x = 230; x < 700; ++x) outside += is_dark(page.at(x, y));
  }
  // Without this lower bound a page that lost the word altogether would pass, because nothing
  // would be dark outside either.
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
}

// A fill rectangle insets the picture; the outline stays on the frame.
TEST(PptxThemeLooks, InsetPictureKeepsItsOutlineOnTheFrame) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // Insets of 25 percent on a frame of 200 by 100 points at (400, 300) leave the picture x 450 to
  // 550 and y 325 to 375, with its colours meeting at x 500. The outline of 38100 EMU is 3 points
  // wide.
  const std::string picture =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"6\" name=\"Picture 5\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/>"
      "</p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rIdP\"/><a:stretch><a:fillRect l=\"25000\" "
      "t=\"25000\" r=\"25000\" b=\"25000\"/></a:stretch></p:blipFill><p:spPr>" + xfrm(400, 300, 200, 100) +
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:ln w=\"38100\"><a:solidFill><a:srgbClr val=\"00FF00\"/>"
      "</a:solidFill></a:ln></p:spPr></p:pic>";
  auto parts = testing::deck({testing::slide_xml(picture)});
  add_slide_media(parts, {{"rIdP", "image1.png", red_blue_png(16)}});
  const rt::TempDir dir;
  const Converted done = convert(dir, parts);
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_green(page.at(400, 350))) << page.at(400, 350)[1];
  // Between the frame at 400 and the picture at 450 nothing is painted, which shows that the
  // picture was not stretched to the frame.
  EXPECT_TRUE(is_white(page.at(430, 350)));
  EXPECT_TRUE(is_red(page.at(470, 350)));
  EXPECT_TRUE(is_blue(page.at(530, 350)));
  // The picture's own left edge: an outline drawn round the inset picture instead of the frame
  // would be green here.
  EXPECT_FALSE(is_green(page.at(450, 350)));
}

// Text in a triangle, a right triangle or a diamond stays in the preset's own text
// rectangle, where the shape is wide enough to hold it.
TEST(PptxThemeLooks, PresetTextStaysInsideItsShape) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* preset;
    double top, left, right;  // of the text rectangle, the shape at (100, 100) 200 pt square
  };
  // The numbers are fractions of the 200 point square. The right triangle's text starts a twelfth
  // in, 100 + 200 / 12 = 116.7, and its top and right edge lie at seven twelfths, 100 + 200 * 7 /
  // 12 = 216.7. The other two use quarters and halves.
  for (const Case& c : {Case{"triangle", 200, 150, 250}, Case{"rtTriangle", 216.7, 116.7, 216.7},
                        Case{"diamond", 150, 150, 250}}) {
    std::string shape = preset_shape(c.preset, 100, 100, 200, 200);
    // The empty paragraph's end mark gives way to a run, so the text takes the shape's own body
    // and paragraph settings.
    replace_first(shape, "<a:endParaRPr lang=\"en-US\"/>",
                  "<a:r><a:rPr lang=\"en-US\" sz=\"1800\"/><a:t>Wide words here</a:t></a:r>");
    const rt::TempDir dir;
    const Converted done = convert(dir, testing::deck({testing::slide_xml(shape)}));
    ASSERT_EQ(done.exit_code, 0) << done.output;
    // With -bbox the tool lists every word with its box in points from the page's top left, the
    // same measure as the shape's position. Error output is merged in so that the message of the
    // count check shows it.
    const std::string boxes =
        rt::run_command("pdftotext -bbox -f 1 -l 1 '" + done.pdf.string() + "' - 2>&1").out;
    int words = 0;
    // Resuming one character past the last match keeps the search from finding the same word
    // again.
    for (std::size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
      // Searches from the current word's tag onwards, so the first hit is that word's attribute.
      // The key includes the opening quote: for xMin="152.5" the text between the quotes is cut
      // out and read as 152.5.
      auto number = [&](const char* key) {
        const std::size_t from = boxes.find(key, at) + std::string(key).size();
        return std::stod(boxes.substr(from, boxes.find('"', from) - from));
      };
      ++words;
      // Five points of slack allow for word boxes that reach a little beyond the glyphs or the
      // text rectangle.
      EXPECT_GE(number("yMin=\""), c.top - 5) << c.preset;
      EXPECT_GE(number("xMin=\""), c.left - 5) << c.preset;
      EXPECT_LE(number("xMax=\""), c.right + 5) << c.preset;
    }
    // The checks in the loop hold trivially when no word is found, so the count has to be tested.
    // It also fails when a word is split into pieces.
    EXPECT_EQ(words, 3) << c.preset << boxes;
  }
}

// Colours given by name, in linear light or as hue, saturation and lightness paint as
// PowerPoint paints them, in runs, fills, outlines, shadows and the background: white
// labels on blue (as in real decks' diagrams) stay white.
TEST(PptxThemeLooks, EveryColourKindPaints) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  // Has to equal the paragraph that preset_shape writes, as it serves as search text for the label
  // below.
  const std::string empty_body = "<a:p><a:pPr algn=\"ctr\"/><a:endParaRPr lang=\"en-US\"/></a:p>";
  std::string label = preset_shape("rect", 40, 40, 300, 120, "", "0000FF");
  // The hue is in 60000ths of a degree: 14400000 is 240 degrees, which at full saturation and half
  // lightness is pure blue.
  replace_first(label, "<a:srgbClr val=\"0000FF\"/>", "<a:hslClr hue=\"14400000\" sat=\"100000\" lum=\"50000\"/>");
  replace_first(label, empty_body,
                "<a:p><a:pPr algn=\"ctr\"/><a:r><a:rPr lang=\"en-US\" sz=\"6000\" b=\"1\" dirty=\"0\"><a:solidFill>"
                "<a:prstClr val=\"white\"/></a:solidFill></a:rPr><a:t>HTTP</a:t></a:r></a:p>");
  std::string outlined = preset_shape("rect", 400, 40, 200, 120);
  // In linear light 100000 means 100 percent, so this is full red. The lime outline is 6 points
  // wide and covers x 397 to 403 on the left edge.
  replace_first(outlined, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:ln><a:noFill/></a:ln>",
                "<a:solidFill><a:scrgbClr r=\"100000\" g=\"0\" b=\"0\"/></a:solidFill><a:ln w=\"76200\"><a:solidFill>"
                "<a:prstClr val=\"lime\"/></a:solidFill></a:ln>");
  std::string shadowed = preset_shape("rect", 100, 300, 200, 100);
  // 254000 EMU at 45 degrees is 20 points along the diagonal, about 14.1 to the right and 14.1
  // down, so the blue shadow ends near (314, 414).
  replace_first(shadowed, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:ln><a:noFill/></a:ln>",
                "<a:solidFill><a:prstClr val=\"red\"/></a:solidFill><a:ln><a:noFill/></a:ln><a:effectLst>"
                "<a:outerShdw blurRad=\"0\" dist=\"254000\" dir=\"2700000\" algn=\"tl\" rotWithShape=\"0\">"
                "<a:scrgbClr r=\"0\" g=\"0\" b=\"100000\"/></a:outerShdw></a:effectLst>");
  // The same colour model written with percent signs instead of thousandths; a hue of 7200000 is
  // 120 degrees, green.
  const std::string background =
      "<p:bg><p:bgPr><a:solidFill><a:hslClr hue=\"7200000\" sat=\"100%\" lum=\"50%\"/></a:solidFill>"
      "<a:effectLst/></p:bgPr></p:bg>";
  const rt::TempDir dir;
  const Converted done =
      convert(dir, testing::deck({testing::slide_xml(label + outlined + shadowed, "", background)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_NE(page_text(done.pdf, 1).find("HTTP"), std::string::npos);
  // The area lies 5 points inside the label's edges, so it holds just glyphs and the blue fill. A
  // run colour that was not understood and fell back to black would show up in the dark count.
  int white = 0, dark = 0;
  for (int y = 45; y < 155; ++y) {
    for (int x = 45; x < 335; ++x) white += is_white(page.at(x, y)), dark += is_dark(page.at(x, y));
  }
  EXPECT_GT(white, 500) << "the label prints white";
  EXPECT_EQ(dark, 0) << "no black glyphs";
  EXPECT_TRUE(is_blue(page.at(50, 50)));
  EXPECT_TRUE(is_red(page.at(500, 100)));
  EXPECT_TRUE(is_green(page.at(400, 100))) << page.at(400, 100)[0];
  EXPECT_TRUE(is_red(page.at(150, 350)));
  // Beyond the shape's corner at (300, 400) but still inside the shadow's, so this reads the
  // shadow's own colour.
  EXPECT_TRUE(is_blue(page.at(310, 410))) << page.at(310, 410)[0];
  EXPECT_TRUE(is_green(page.at(700, 520))) << page.at(700, 520)[0];
}

// The Office 2007 theme's background fill list: a solid fill, then two radial gradients
// from white to the reference colour, one whose focus stands far above the slide and
// one centred on it. The master refers to entry `idx` with blue.
testing::Parts deck_with_radial_backgrounds(int idx, const std::string& tree) {
  // The rectangle's attributes are insets from the four sides. For the first entry, -80 percent
  // from the top and 180 from the bottom of a 540 point page both give y -432, a focus far above
  // the slide; four insets of 50 percent meet in the centre.
  const auto radial = [](const char* fill_to_rect) {
    return std::string("<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\">"
                       "<a:tint val=\"0\"/></a:schemeClr></a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"/>"
                       "</a:gs></a:gsLst><a:path path=\"circle\"><a:fillToRect ") +
           fill_to_rect + "/></a:path></a:gradFill>";
  };
  auto parts = testing::deck({testing::slide_xml(tree)});
  replace_first(parts["ppt/slideMasters/slideMaster1.xml"], "<p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/>",
                "<p:bgRef idx=\"" + std::to_string(idx) + "\"><a:srgbClr val=\"0000FF\"/>");
  // The order fixes the indexes the tests ask for: 1002 has its focus above the slide, 1003 in the
  // centre.
  replace_first(parts["ppt/theme/theme1.xml"],
                "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:bgFillStyleLst>",
                "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>" +
                    radial("l=\"50000\" t=\"-80000\" r=\"50000\" b=\"180000\"") +
                    radial("l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"") + "</a:bgFillStyleLst>");
  return parts;
}

// Path gradients spread from their focus as PowerPoint draws them: the centred theme
// background (white in the middle, the reference colour at the corners) and a shape
// filled from its bottom right corner.
TEST(PptxThemeLooks, PathGradientsSpreadFromTheirFocus) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  std::string shape = preset_shape("rect", 400, 100, 150, 150);
  // Left and top insets of 100 percent shrink the focus to the bottom right corner, (550, 250) on
  // the page. The negative tile insets extend the tile by the shape's size to the right and
  // downwards, which puts that corner at the tile's centre.
  replace_first(shape, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>",
                "<a:gradFill flip=\"none\" rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/>"
                "</a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"00FF00\"/></a:gs></a:gsLst><a:path path=\"circle\">"
                "<a:fillToRect l=\"100000\" t=\"100000\"/></a:path><a:tileRect r=\"-100000\" b=\"-100000\"/>"
                "</a:gradFill>");
  const rt::TempDir dir;
  // The shape covers x 400 to 550 and y 100 to 250, clear of the background probes, so one page
  // serves both checks.
  const Converted done = convert(dir, deck_with_radial_backgrounds(1003, shape));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_white(page.at(360, 270))) << page.at(360, 270)[0];
  for (const auto& [x, y] : {std::pair{2, 2}, {717, 2}, {2, 537}, {717, 537}}) {
    const auto corner = page.at(x, y);
    EXPECT_TRUE(corner[2] > 200 && corner[0] < 50) << x << "," << y << ": " << corner[0];
  }
  // Each side is 358 points from the centre and a corner about 450, so the sides are some 80
  // percent of the way out, well past the middle of the blend.
  const auto left = page.at(2, 270), right = page.at(717, 270);
  EXPECT_NEAR(left[0], right[0], 12);
  EXPECT_LT(left[0], 140) << "the sides are nearer the outer colour than the focus";
  // The shape: red at its bottom right corner, green at the far one, and alike along the
  // circle about its focus.
  EXPECT_TRUE(is_red(page.at(548, 248))) << page.at(548, 248)[1];
  EXPECT_TRUE(is_green(page.at(402, 102))) << page.at(402, 102)[0];
  // Seen from the focus (550, 250) one point is 80 up and 2 left, the other 80 left and 2 up.
  // Equal distances have to give equal colours on a circle, and both channels are compared.
  const auto below = page.at(548, 170), beside = page.at(470, 248);
  EXPECT_NEAR(below[0], beside[0], 20);
  EXPECT_NEAR(below[1], beside[1], 20);
}

// The theme background whose focus stands above the slide: light at the top, the
// reference colour at the foot, curved (the top corners lie farther out than the top's
// middle) and alike on both sides.
TEST(PptxThemeLooks, RadialBackgroundFromAboveTheSlide) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const rt::TempDir dir;
  const Converted done = convert(dir, deck_with_radial_backgrounds(1002, ""));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  // From the focus at (360, -432) the top's middle is 434 points away, the top corners about 563
  // and the foot 969. Red falls from white to blue, so it has to drop in that order.
  const auto top = page.at(360, 2), top_left = page.at(2, 2), top_right = page.at(717, 2), foot = page.at(360, 537);
  EXPECT_GT(top[0], foot[0] + 80) << top[0] << " " << foot[0];
  EXPECT_GT(top[0], top_left[0] + 8) << top[0] << " " << top_left[0];
  EXPECT_NEAR(top_left[0], top_right[0], 6);
  // Blue is high in both white and the reference colour, so this rules out a foot that merely went
  // dark.
  EXPECT_GT(foot[2], 200);
}

}  // namespace
}  // namespace kestrevane::parser::pptx

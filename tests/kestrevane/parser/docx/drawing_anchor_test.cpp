/*
 * Feeds small pieces of WordprocessingML to read_drawing_anchor and checks the ShapeAnchor records
 * that come back. A test builds its markup from the inside out: shape() makes the graphic,
 * anchor() puts it in a run, and read() wraps the body in a header part and parses it. Lengths in
 * the markup are in EMU, 12700 to the point, and are expected back in points.
 */
#include "kestrevane/parser/docx/stories/drawing_anchor.h"
#include "kestrevane/parser/docx/prescan/drawing_tags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kestrevane::parser::docx {
namespace {

namespace geo = model::shape_geometry;

// A header part around `body`.
std::string part(const std::string& body) {
  return "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
         "xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\" "
         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">" +
         body + "</w:hdr>";
}

// A wp:anchor in a drawing of one run; `inner` goes after the position and extent.
std::string anchor(const std::string& inner, const std::string& position = "", const std::string& attributes = "",
                   const std::string& extent = "<wp:extent cx=\"1828800\" cy=\"457200\"/>") {
  // `attributes` follows behindDoc directly, so a non-empty value has to begin with a space. The
  // default extent is 1828800 / 12700 = 144 pt by 457200 / 12700 = 36 pt, the size several tests
  // expect.
  return "<w:r><w:drawing><wp:anchor behindDoc=\"0\"" + attributes + ">" + position + extent +
         "<wp:docPr id=\"1\" name=\"s\"/>" + inner + "</wp:anchor></w:drawing></w:r>";
}

// `tail` lands after wps:spPr but still inside wps:wsp, which is where the text box content and
// wps:bodyPr belong.
std::string shape(const std::string& sp_pr, const std::string& tail = "") {
  return "<a:graphic><a:graphicData><wps:wsp><wps:spPr>" + sp_pr + "</wps:spPr>" + tail +
         "</wps:wsp></a:graphicData></a:graphic>";
}

std::vector<ShapeAnchor> read(const std::string& body) { return read_drawing_anchor(part(body), ThemeColorMap{}); }

// The two axes use different forms, an offset and an alignment keyword, so that each shows what
// the other form leaves unset. The offset has spaces around it and still reads as 1 pt.
TEST(DrawingAnchor, PositionSizeAndAlignment) {
  const std::string position =
      "<wp:positionH relativeFrom=\"page\"><wp:posOffset> 12700 </wp:posOffset></wp:positionH>"
      "<wp:positionV relativeFrom=\"margin\"><wp:align>outside</wp:align></wp:positionV>";
  const auto anchors = read("<w:p>" + anchor("", position) + "</w:p>");
  ASSERT_EQ(anchors.size(), 1u);
  const ShapeAnchor& a = anchors[0];
  EXPECT_EQ(a.horizontal.offset, 1.0);
  EXPECT_EQ(a.horizontal.relative_from, "page");
  // No wp:align was given; 255 stands for that as well as for an unknown keyword such as "centre".
  EXPECT_EQ(a.horizontal.align, 255);
  EXPECT_FALSE(a.vertical.offset);
  EXPECT_EQ(a.vertical.relative_from, "margin");
  // "outside" shares code 2 with "bottom", as "inside" shares 0 with "top": one set of codes
  // serves both axes.
  EXPECT_EQ(a.vertical.align, 2);
  EXPECT_EQ(a.width, 144.0);
  EXPECT_EQ(a.height, 36.0);
  EXPECT_EQ(a.paragraph_index, 0u);
  EXPECT_FALSE(a.shape);  // nothing drawn yet
  EXPECT_EQ(a.drawing, 0u);

  struct Case {
    const char* keyword;
    std::uint8_t code;
  };
  for (const Case c : {Case{"inside", 0}, Case{"top", 0}, Case{"center", 1}, Case{"bottom", 2}, Case{"centre", 255}}) {
    EXPECT_EQ(shape_anchor_align_code(c.keyword), c.code) << c.keyword;
  }
}

TEST(DrawingAnchor, ShapeProperties) {
  struct Case {
    std::string sp_pr;
    std::optional<double> rotation;
    std::optional<model::LineStyle> outline;
  };
  // What a bare a:ln amounts to when the markup gives neither width nor colour.
  const model::LineStyle black{0.75, {0, 0, 0}, model::DashStyle::Solid, 0, 0};
  model::LineStyle red_wide = black;
  red_wide.width = 2.0;
  red_wide.color = {255, 0, 0};
  // Angles are in 60000ths of a degree: 5400000 / 60000 = 90, and -5400000 gives -90, which comes
  // back as 270. A width of 25400 / 12700 is 2 pt. The a:noFill row expects no outline but still a
  // shape, because the loop below asserts one for every row.
  const std::vector<Case> cases = {
      {"<a:xfrm rot=\"5400000\"><a:off x=\"0\" y=\"0\"/></a:xfrm>", 90.0, std::nullopt},
      {"<a:xfrm rot=\"-5400000\"><a:off x=\"0\" y=\"0\"/></a:xfrm>", 270.0, std::nullopt},
      {"<a:ln/>", std::nullopt, black},
      {"<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln>", std::nullopt, red_wide},
      {"<a:ln w=\"12700\"><a:noFill/></a:ln>", std::nullopt, std::nullopt},
      // A fill outside the outline is not its colour.
      {"<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill><a:ln/>", std::nullopt, black},
  };
  for (const Case& c : cases) {
    const auto anchors = read("<w:p>" + anchor(shape(c.sp_pr)) + "</w:p>");
    ASSERT_EQ(anchors.size(), 1u) << c.sp_pr;
    ASSERT_TRUE(anchors[0].shape) << c.sp_pr;
    EXPECT_EQ(anchors[0].shape->rotation, c.rotation) << c.sp_pr;
    EXPECT_EQ(anchors[0].shape->outline, c.outline) << c.sp_pr;
  }
  // No turn at all is no rotation, and creates no shape.
  EXPECT_FALSE(read("<w:p>" + anchor(shape("<a:xfrm rot=\"0\"/>")) + "</w:p>").at(0).shape);
}

TEST(DrawingAnchor, GeometryAndTextBoxBody) {
  // 2 x 0.5 in.
  const auto line = read("<w:p>" + anchor(shape("<a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom>")) + "</w:p>");
  ASSERT_EQ(line.size(), 1u);
  ASSERT_TRUE(line[0].shape);
  // The shape markup has no size of its own, so the line runs across the anchor's extent, from (0,
  // 0) to (144, 36) pt. std::get throws if the geometry is of another kind, which fails the test
  // here.
  const auto& segment = std::get<geo::Line>(line[0].shape->geometry);
  EXPECT_EQ(segment.x1, 0.0);
  EXPECT_EQ(segment.y1, 0.0);
  EXPECT_EQ(segment.x2, 144.0);
  EXPECT_EQ(segment.y2, 36.0);
  EXPECT_FALSE(read("<w:p>" + anchor(shape("<a:prstGeom prst=\"rect\"/>")) + "</w:p>").at(0).shape);

  const auto custom = read("<w:p>" +
                           anchor(shape("<a:custGeom><a:pathLst><a:path w=\"100\" h=\"100\"><a:moveTo><a:pt x=\"0\" "
                                        "y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"100\" y=\"100\"/></a:lnTo></a:path>"
                                        "</a:pathLst></a:custGeom>")) +
                           "</w:p>");
  ASSERT_TRUE(custom.at(0).shape);
  EXPECT_EQ(std::get<geo::Custom>(custom[0].shape->geometry).sub_paths.size(), 1u);

  const auto box = read("<w:p>" +
                        anchor(shape("", "<wps:txbx><w:txbxContent><w:p/></w:txbxContent></wps:txbx>"
                                         "<wps:bodyPr wrap=\"square\" lIns=\"0\" anchor=\"b\"/>")) +
                        "</w:p>");
  ASSERT_EQ(box.size(), 1u);
  // Only lIns is given, as 0. The other sides take the bodyPr defaults: 91440 / 12700 = 7.2 pt at
  // the right and 45720 / 12700 = 3.6 pt at top and bottom.
  EXPECT_EQ(box[0].inset_left, 0.0);
  EXPECT_EQ(box[0].inset_right, 7.2);
  EXPECT_EQ(box[0].inset_top, 3.6);
  EXPECT_EQ(box[0].inset_bottom, 3.6);
  EXPECT_TRUE(box[0].text_anchor_bottom);
  EXPECT_FALSE(box[0].no_wrap);
  EXPECT_TRUE(box[0].text_box);
  // A group's shape properties are its children's.
  const auto group = read("<w:p>" +
                          anchor("<a:graphic><a:graphicData><wpg:wgp><wps:wsp><wps:spPr><a:ln/></wps:spPr></wps:wsp>"
                                 "</wpg:wgp></a:graphicData></a:graphic>") +
                          "</w:p>");
  EXPECT_TRUE(group.at(0).group);
  EXPECT_FALSE(box[0].group);
  // Defaults before any bodyPr.
  const auto bare = read("<w:p>" + anchor("") + "</w:p>");
  // With no bodyPr at all the insets are zero and wrapping is off, unlike a bodyPr without
  // attributes, which means 7.2 pt at the sides and wrapping on.
  EXPECT_EQ(bare.at(0).inset_left, 0.0);
  EXPECT_TRUE(bare[0].no_wrap);
  EXPECT_FALSE(bare[0].text_anchor_bottom);
}

// Pins down two separate counters. Paragraphs are numbered from 0, leaving out those in tables,
// text boxes and fallbacks. Drawings have their own numbers, and an inline picture uses one up
// although it returns no anchor. So `drawing` is not an index into the result: the four anchors
// are numbered 0, 1, 3 and 4.
TEST(DrawingAnchor, ParagraphsAndDrawingsAreCountedAsTheWalkMeetsThem) {
  const std::string picture_box =
      // A text box whose own paragraph holds an inline picture: neither the paragraph nor
      // the picture's extent is the anchor's.
      anchor(shape("", "<wps:txbx><w:txbxContent><w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"12700\" "
                       "cy=\"12700\"/></wp:inline></w:drawing></w:r></w:p></w:txbxContent></wps:txbx>"));
  const std::string body =
      "<w:p/><w:tbl><w:tr><w:tc><w:p>" + anchor("") + "</w:p></w:tc></w:tr></w:tbl>" +  // in a table: no index
      "<w:p>" + picture_box + "</w:p>" +                                                   // paragraph 1, drawing 1
      "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><wp:docPr id=\"3\"/>"
      "</wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox xmlns:v=\"urn:schemas-microsoft-com:vml\">"
      "<w:txbxContent><w:p/><w:p/></w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
      "</w:p>" +  // paragraph 2, drawing 3; the fallback's paragraphs are not the part's
      "<w:p><w:del><w:r><w:drawing><wp:anchor/></w:drawing></w:r></w:del>" + anchor("") + "</w:p>";
  const auto anchors = read(body);
  ASSERT_EQ(anchors.size(), 4u);
  EXPECT_FALSE(anchors[0].paragraph_index);
  EXPECT_EQ(anchors[0].drawing, 0u);
  EXPECT_EQ(anchors[1].paragraph_index, 1u);
  EXPECT_EQ(anchors[1].drawing, 1u);
  // The box's own extent has to survive the 12700 EMU extent of the picture inside it, which would
  // give 1 pt.
  EXPECT_EQ(anchors[1].width, 144.0);
  EXPECT_EQ(anchors[2].paragraph_index, 2u);
  EXPECT_EQ(anchors[2].drawing, 3u);  // the picture inside the box was drawing 2
  // Deleted drawings are not read: the next one is drawing 4, in paragraph 3.
  EXPECT_EQ(anchors[3].paragraph_index, 3u);
  EXPECT_EQ(anchors[3].drawing, 4u);
}

TEST(DrawingAnchor, HiddenFlagAndUnfinishedAnchors) {
  const std::string hidden =
      "<w:p><w:r><w:drawing><wp:anchor><wp:docPr id=\"1\" hidden=\" 1 \"/><wp:docPr id=\"2\" hidden=\"0\"/>"
      "</wp:anchor></w:drawing></w:r></w:p>";
  const auto anchors = read(hidden);
  ASSERT_EQ(anchors.size(), 1u);
  // Spaces around the 1 are ignored, and the second wp:docPr with its 0 does not clear the flag.
  EXPECT_TRUE(anchors[0].hidden);
  // The part ends inside the second anchor: only the first is kept.
  std::string cut = part("<w:p>" + anchor("") + "</w:p>");
  // Cuts off the closing root tag and adds an anchor that is never closed. Its extent can be read,
  // yet without the end tag the anchor must not be returned.
  cut = cut.substr(0, cut.rfind("</w:hdr>")) + "<w:p><w:r><w:drawing><wp:anchor><wp:extent cx=\"1\" cy=\"1\"/>";
  EXPECT_EQ(read_drawing_anchor(cut, ThemeColorMap{}).size(), 1u);
}

// Infinity, not-a-number and 1e400, which is beyond the roughly 1.8e308 a double can hold, must
// count as absent in lengths and angles alike.
TEST(DrawingAnchor, NumbersThatAreNotFiniteAreNotRead) {
  for (const char* value : {"inf", "nan", "1e400", "-1e400"}) {
    const std::string v = value;
    const std::string position = "<wp:positionH relativeFrom=\"page\"><wp:posOffset>" + v +
                                 "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"page\"><wp:posOffset>" +
                                 v + "</wp:posOffset></wp:positionV>";
    const auto anchors =
        read("<w:p>" +
             anchor(shape("<a:xfrm rot=\"" + v + "\"/><a:ln w=\"" + v + "\"/>",
                          "<wps:bodyPr lIns=\"" + v + "\" tIns=\"" + v + "\" rIns=\"" + v + "\" bIns=\"" + v + "\"/>"),
                    position, "", "<wp:extent cx=\"" + v + "\" cy=\"" + v + "\"/>") +
             "</w:p>");
    ASSERT_EQ(anchors.size(), 1u) << value;
    const ShapeAnchor& a = anchors[0];
    EXPECT_FALSE(a.width || a.height || a.horizontal.offset || a.vertical.offset) << value;
    // The a:ln element is enough to make a shape, so a rejected width falls back to 0.75 pt and
    // does not drop the outline.
    ASSERT_TRUE(a.shape) << value;
    EXPECT_FALSE(a.shape->rotation) << value;
    ASSERT_TRUE(a.shape->outline) << value;
    EXPECT_EQ(a.shape->outline->width, 0.75) << value;
    // Insets hold a number with or without a usable attribute, so the check is that the rejected
    // values did not reach them.
    for (const double inset : {a.inset_left, a.inset_right, a.inset_top, a.inset_bottom}) {
      EXPECT_TRUE(std::isfinite(inset)) << value;
    }
  }
}

}  // namespace
}  // namespace kestrevane::parser::docx

// Soft edges and inner shadows of slide shapes and pictures, placeholders' among them, as
// PowerPoint writes and prints them, converted through the built qv.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "deck_render.h"
#include "powerpoint_deck.h"

namespace kestrevane::parser::pptx {
namespace shape_effects_e2e_test {
namespace {

using namespace looks;

// Every shape below stands at (100, 100), 200 pt square.
constexpr const char* kStyle =
    "<p:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"><a:shade val=\"50000\"/></a:schemeClr></a:lnRef>"
    "<a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr "
    "val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style>";

std::string effect_shape(const std::string& preset, const std::string& paint, const std::string& effects,
                         const std::string& text = "") {
  const std::string run = text.empty() ? "<a:endParaRPr lang=\"en-US\"/>"
                                       : "<a:r><a:rPr lang=\"en-US\" sz=\"1800\"/><a:t>" + text + "</a:t></a:r>";
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Shape 3\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
         xfrm(100, 100, 200, 200) + "<a:prstGeom prst=\"" + preset + "\"><a:avLst/></a:prstGeom>" + paint + effects +
         "</p:spPr>" + kStyle + "<p:txBody><a:bodyPr rtlCol=\"0\" anchor=\"t\"/><a:lstStyle/><a:p><a:pPr algn=\"ctr\"/>" +
         run + "</a:p></p:txBody></p:sp>";
}

constexpr const char* kRedFill = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:ln><a:noFill/></a:ln>";
constexpr const char* kPictureFill =
    "<a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"rId2\"/><a:srcRect/><a:stretch><a:fillRect/>"
    "</a:stretch></a:blipFill><a:ln><a:noFill/></a:ln>";
// 25 pt of fade.
constexpr const char* kSoftEdge = "<a:effectLst><a:softEdge rad=\"317500\"/></a:effectLst>";

Raster convert_slide(const rt::TempDir& dir, const std::string& tree, const std::string& layout_tree = "") {
  testing::PowerPointSlide slide;
  slide.tree = tree;
  slide.layout_tree = layout_tree;
  slide.relations = {{"rId2", "image", "../media/image1.png"}};
  const auto png = red_blue_png(100);
  slide.extra_parts["ppt/media/image1.png"] = std::string(png.begin(), png.end());
  const Converted done = convert(dir, testing::powerpoint_deck(slide));
  EXPECT_EQ(done.exit_code, 0) << done.output;
  return render_page(done.pdf, 1, dir.path());
}

bool is_faint(const std::array<int, 3>& c) { return c[1] > 200 && c[2] > 200; }
bool is_blend(const std::array<int, 3>& c) { return c[1] > 60 && c[1] < 200; }

// A shape's soft edge fades it to the slide at its outline and leaves it whole past the
// radius, whether it is painted, filled with a picture or carries text, and along an
// ellipse as along a rectangle. A shape drawn in 3-D PowerPoint prints with hard edges.
TEST(ShapeEffects, SoftEdgeFadesShapesAtTheirOutline) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const std::string bevel =
      "<a:scene3d><a:camera prst=\"orthographicFront\"/><a:lightRig rig=\"threePt\" dir=\"t\"/></a:scene3d>"
      "<a:sp3d prstMaterial=\"matte\"><a:bevelT prst=\"relaxedInset\"/></a:sp3d>";
  struct Case {
    const char* name;
    std::string tree;
    bool soft;
    bool (*right_inside)(const std::array<int, 3>&);
  };
  const Case cases[] = {
      {"filled rectangle", effect_shape("rect", kRedFill, kSoftEdge), true, is_red},
      {"filled ellipse", effect_shape("ellipse", kRedFill, kSoftEdge), true, is_red},
      {"picture in a rectangle", effect_shape("rect", kPictureFill, kSoftEdge), true, is_blue},
      {"picture in an ellipse", effect_shape("ellipse", kPictureFill, kSoftEdge), true, is_blue},
      {"rectangle with text", effect_shape("rect", kRedFill, kSoftEdge, "Soft"), true, is_red},
      {"bevelled rectangle", effect_shape("rect", kRedFill, kSoftEdge + bevel), false, is_red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rt::TempDir dir;
    const Raster page = convert_slide(dir, c.tree);
    // Across the middle, where an ellipse meets its box too.
    const auto edge = page.at(101.5, 200), half = page.at(112.5, 200), inside = page.at(140, 200);
    EXPECT_TRUE(is_red(inside)) << inside[1];
    EXPECT_TRUE(c.right_inside(page.at(260, 200)));
    if (c.soft) {
      EXPECT_TRUE(is_faint(edge)) << edge[0] << "," << edge[1] << "," << edge[2];
      EXPECT_TRUE(is_blend(half)) << half[1];
      EXPECT_TRUE(is_faint(page.at(298.5, 200)));
      EXPECT_TRUE(is_faint(page.at(200, 101.5)));
    } else {
      EXPECT_TRUE(is_red(half)) << half[1];
    }
  }
  // On an ellipse's slope the fade follows the outline, not the box: at 45° the outline
  // stands 29 pt in from the box's corner.
  const rt::TempDir dir;
  const Raster page = convert_slide(dir, effect_shape("ellipse", kPictureFill, kSoftEdge));
  const double on_outline = 200 - 100 * 0.7071;
  EXPECT_TRUE(is_faint(page.at(on_outline + 1.5, on_outline + 1.5)));
  EXPECT_TRUE(is_red(page.at(on_outline + 30, on_outline + 30)));
}

// An inner shadow darkens the inside of the outline on the side its direction comes
// from: the silhouette moved 8 pt towards the bottom right leaves the top and left rims
// uncovered. The outline is drawn over it; outside the shape nothing changes.
TEST(ShapeEffects, InnerShadowDarkensTheRimInsideTheOutline) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  auto inner = [](const char* dir, const char* blur) {
    return std::string("<a:effectLst><a:innerShdw blurRad=\"") + blur + "\" dist=\"101600\" dir=\"" + dir +
           "\"><a:prstClr val=\"black\"/></a:innerShdw></a:effectLst>";
  };
  const std::string green_line =
      "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:ln w=\"38100\"><a:solidFill><a:srgbClr "
      "val=\"00FF00\"/></a:solidFill></a:ln>";
  struct Case {
    const char* name;
    std::string tree;
    bool top_left;  // the shadowed rims
    bool outlined;
  };
  const Case cases[] = {
      {"towards the bottom right", effect_shape("rect", kRedFill, inner("2700000", "0")), true, false},
      {"towards the top left", effect_shape("rect", kRedFill, inner("13500000", "0")), false, false},
      {"blurred", effect_shape("rect", kRedFill, inner("2700000", "25400")), true, false},
      {"with an outline", effect_shape("rect", green_line, inner("2700000", "0")), true, true},
      {"with a soft edge", effect_shape("rect", kRedFill,
                                        "<a:effectLst><a:innerShdw dist=\"101600\" dir=\"2700000\"><a:prstClr "
                                        "val=\"black\"/></a:innerShdw><a:softEdge rad=\"63500\"/></a:effectLst>"),
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rt::TempDir dir;
    const Raster page = convert_slide(dir, c.tree);
    const auto left = page.at(104, 200), top = page.at(200, 104), right = page.at(296, 200), bottom = page.at(200, 296);
    const auto& shaded = c.top_left ? left : right;
    const auto& lit = c.top_left ? right : left;
    EXPECT_LT(shaded[0], 150) << shaded[0];
    EXPECT_LT((c.top_left ? top : bottom)[0], 150);
    EXPECT_TRUE(is_red(lit)) << lit[0] << "," << lit[1];
    EXPECT_TRUE(is_red(c.top_left ? bottom : top));
    EXPECT_TRUE(is_red(page.at(200, 200)));
    EXPECT_TRUE(is_white(page.at(96, 200)));
    if (c.outlined) {
      EXPECT_TRUE(is_green(page.at(100.5, 200))) << page.at(100.5, 200)[1];
    }
  }
}

// A picture in a picture placeholder takes the layout's inner shadow, which an effect list
// of its own, even an empty one, takes away.
TEST(ShapeEffects, PlaceholderPictureTakesTheLayoutsInnerShadow) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const std::string layout =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"7\" name=\"Picture Placeholder 6\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
      "</p:cNvSpPr><p:nvPr><p:ph type=\"pic\" sz=\"quarter\" idx=\"13\"/></p:nvPr></p:nvSpPr><p:spPr>" +
      xfrm(100, 100, 200, 200) +
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:effectLst><a:innerShdw dist=\"101600\" "
      "dir=\"2700000\"><a:prstClr val=\"black\"><a:alpha val=\"90000\"/></a:prstClr></a:innerShdw></a:effectLst>"
      "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Picture</a:t></a:r></a:p>"
      "</p:txBody></p:sp>";
  auto picture = [](const std::string& properties) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"Picture Placeholder 4\"/><p:cNvPicPr><a:picLocks noGrp=\"1\" "
           "noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr><p:ph type=\"pic\" sz=\"quarter\" idx=\"13\"/></p:nvPr>"
           "</p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/><a:srcRect/><a:stretch><a:fillRect/></a:stretch>"
           "</p:blipFill>" + properties + "</p:pic>";
  };
  for (const bool own_effects : {false, true}) {
    SCOPED_TRACE(own_effects);
    const rt::TempDir dir;
    const Raster page =
        convert_slide(dir, picture(own_effects ? "<p:spPr><a:effectLst/></p:spPr>" : "<p:spPr/>"), layout);
    const auto left = page.at(104, 200);
    if (own_effects) {
      EXPECT_TRUE(is_red(left)) << left[0];
    } else {
      EXPECT_TRUE(is_dark(left)) << left[0];
      EXPECT_TRUE(is_dark(page.at(250, 104)));
    }
    EXPECT_TRUE(is_red(page.at(150, 200)));
    EXPECT_TRUE(is_blue(page.at(296, 200)));
  }
}

}  // namespace
}  // namespace shape_effects_e2e_test
}  // namespace kestrevane::parser::pptx

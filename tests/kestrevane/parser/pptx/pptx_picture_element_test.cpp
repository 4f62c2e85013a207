// Slide pictures as PowerPoint writes them: the SVG variant and image layers in the blip's
// extension list, outlines other than rectangles, live camera pictures and tiled fills.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "image/decode.h"
#include "image/encode.h"
#include "kestrevane/parser/pptx/pptx_parser.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace pptx_picture_element_test {
namespace {

namespace img = qv::image;
using testing::deck;
using testing::slide_xml;

// Builds one-slide decks in memory, runs them through PptxParser and checks the picture bytes,
// formats, tiles and warnings that come out. The string helpers write the slide XML, parse_slide
// packs it with its media and relationships, and images_of pulls the pictures out of the parsed
// page. A picture and its media meet through the relationship id alone, so an id used in the XML
// has to appear in the media list unless the case is about a missing one. The media are constants
// shared between tests, and colour tells them apart: red for the usual raster, blue for an
// alternative, green for the SVG.
constexpr const char* kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
// The empty braces mark where with_id puts the relationship id. The braces of the uri have text
// between them, so a search for the bare pair passes over them.
constexpr const char* kSvgExt =
    "<a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip "
    "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"{}\"/></a:ext>";
// An extension that names no picture. Put beside the SVG entry, it makes the parser pick the right
// entry out of a list of several.
constexpr const char* kDpiExt =
    "<a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\"><a14:useLocalDpi "
    "xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" val=\"0\"/></a:ext>";

// Replaces the first empty pair of braces. The text must contain one: otherwise find gives npos
// and replace throws.
std::string with_id(std::string text, const std::string& id) { return text.replace(text.find("{}"), 2, id); }

std::string svg_ext(const std::string& id) { return with_id(kSvgExt, id); }

// Writes one imgLayer per id in the order given, which is also the order in which the warning test
// expects the part names.
std::string layers_ext(const std::vector<std::string>& ids) {
  std::string out = "<a:ext uri=\"{BEBA8EAE-BF5A-486C-A8C5-ECC9F3942E4B}\"><a14:imgProps "
                    "xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\">";
  for (const std::string& id : ids)
    out += "<a14:imgLayer r:embed=\"" + id + "\"><a14:imgEffect><a14:artisticBlur/></a14:imgEffect></a14:imgLayer>";
  return out + "</a14:imgProps></a:ext>";
}

// There are 12700 EMU to a point, so 100 pt becomes 1270000. A fraction of an EMU is cut off, not
// rounded.
std::string emu(double pt) { return std::to_string(static_cast<long long>(pt * 12700)); }

// The offset is fixed at 254000 EMU, 20 pt from the left and the top. The group test repeats this
// number as its child offset, so change both together.
std::string xfrm(double w, double h) {
  return "<a:xfrm><a:off x=\"254000\" y=\"254000\"/><a:ext cx=\"" + emu(w) + "\" cy=\"" + emu(h) + "\"/></a:xfrm>";
}

// A p:pic as PowerPoint writes one; `extensions` go into its blip's extLst.
std::string pic(const std::string& id, const std::string& extensions, const std::string& geometry = "",
                double w = 100, double h = 100, const std::string& nv_extensions = "") {
  // The cNvPr has an extension list of its own, so a parser that took the first extLst inside the
  // picture would miss the one in the blip. An empty `extensions` leaves the blip without a list,
  // and an empty `geometry` means a plain rectangle.
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"Picture 4\"><a:extLst><a:ext "
         "uri=\"{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}\"><a16:creationId "
         "xmlns:a16=\"http://schemas.microsoft.com/office/drawing/2014/main\" id=\"{5D1A}\"/></a:ext></a:extLst>"
         "</p:cNvPr><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr>" + nv_extensions +
         "</p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + id + "\">" +
         (extensions.empty() ? "" : "<a:extLst>" + extensions + "</a:extLst>") +
         "</a:blip><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" + xfrm(w, h) +
         (geometry.empty() ? "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" : geometry) + "</p:spPr></p:pic>";
}

// A rectangle whose fill is the picture, tiled as `tile` says.
std::string tiled_shape(const std::string& id, const std::string& tile, double w, double h) {
  // Here the blipFill sits inside spPr, unlike in a p:pic. `tile` is pasted in as it stands, so
  // callers can also pass an a:stretch to get a fill that does not repeat.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Rectangle 3\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
         xfrm(w, h) + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:blipFill dpi=\"0\" rotWithShape=\"1\">"
         "<a:blip r:embed=\"" + id + "\"/><a:srcRect/>" + tile + "</a:blipFill><a:ln><a:noFill/></a:ln></p:spPr>"
         "<p:txBody><a:bodyPr rtlCol=\"0\" anchor=\"ctr\"/><a:lstStyle/><a:p><a:pPr algn=\"ctr\"/><a:endParaRPr "
         "lang=\"en-US\"/></a:p></p:txBody></p:sp>";
}

// One media part: `id` is what r:embed refers to and `name` is the file name under ppt/media/.
struct Media {
  std::string id;
  std::string name;
  std::vector<std::uint8_t> bytes;
};

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<std::uint8_t> bytes_of(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// Three bytes a pixel, rows from the top without padding: a side of 40 gives 4800 bytes.
img::Picture solid(std::uint32_t side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  img::Picture picture{side, side, img::Layout::Rgb, {}};
  for (std::uint32_t i = 0; i < side * side; ++i) picture.pixels.insert(picture.pixels.end(), {r, g, b});
  return picture;
}

// Encoded on the first call and kept. Being a function, it can be used while kMedia is
// initialised, whatever the order of the globals.
const std::vector<std::uint8_t>& red_png() {
  static const auto bytes = img::encode_png(solid(40, 255, 0, 0)).value();
  return bytes;
}
const std::vector<std::uint8_t>& blue_png() {
  static const auto bytes = img::encode_png(solid(40, 0, 0, 255)).value();
  return bytes;
}
// The size in pixels is twice the view box on purpose: a crop worked out in view box units gives
// other numbers than one worked out in pixels.
const std::string kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400px\" height=\"200px\" viewBox=\"0 0 200 100\">"
    "<rect width=\"200\" height=\"100\" fill=\"#00ff00\"/></svg>";
// The engine must never be sent to read a file: the SVG check refuses this one.
const std::string kRefusedSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><image href=\"file:///etc/hostname\" "
    "width=\"10\" height=\"10\"/></svg>";
// An HD Photo: a format the reader recognises by its Type but cannot show.
const std::vector<std::uint8_t> kHdPhoto = {'I', 'I', 0xBC, 0x01, 0, 0, 0, 0};

struct Parsed {
  std::vector<model::FixedElement> elements;
  std::vector<ConversionWarning> warnings;
  model::FixedPage page;
};

// Puts `tree` on the slide, adds the media and returns the first page. A deck that fails to parse
// is reported here and gives an empty result, so the callers' size checks fail too instead of
// reading a missing page.
Parsed parse_slide(const std::string& tree, const std::vector<Media>& media, const std::string& bg = "") {
  auto parts = deck({slide_xml(tree, "", bg)});
  std::string rels = "<?xml version=\"1.0\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rIdL\" "
                     "Type=\"http://x/layout\" Target=\"../slideLayouts/slideLayout1.xml\"/>";
  for (const Media& m : media) {
    rels += "<Relationship Id=\"" + m.id + "\" Type=\"" + kImageType + "\" Target=\"../media/" + m.name + "\"/>";
    parts["ppt/media/" + m.name] = text_of(m.bytes);
  }
  // The assignment replaces the slide's whole relationship part, so the link to the layout has to
  // be written again along with the pictures.
  parts["ppt/slides/_rels/slide1.xml.rels"] = rels + "</Relationships>";
  const auto parsed = PptxParser().parse(testing::zip_parts(parts), {});
  EXPECT_TRUE(parsed.ok()) << parsed.error().display();
  if (!parsed.ok()) return {};
  Parsed out;
  out.page = std::get<model::FixedPage>(parsed.value().document.pages.at(0).kind);
  out.elements = out.page.elements;
  // Keeps just the warnings whose text has the word "picture". An empty list therefore says
  // nothing about warnings on other subjects.
  for (const auto& warning : parsed.value().warnings)
    if (warning.display().find("picture") != std::string::npos) out.warnings.push_back(warning);
  return out;
}

// Returns copies in page order, so it can be called on a temporary Parsed. It looks at the page's
// own elements and does not descend into any of them.
std::vector<model::Image> images_of(const Parsed& parsed) {
  std::vector<model::Image> images;
  for (const auto& element : parsed.elements)
    if (const auto* image = std::get_if<model::Image>(&element.kind)) images.push_back(*image);
  return images;
}

// Built from the constants above it in this file, which are initialised first; moving it above
// them would read strings and vectors that are not built yet.
const std::vector<Media> kMedia = {{"rIdRed", "image1.png", red_png()},
                                   {"rIdBlue", "image2.png", blue_png()},
                                   {"rIdSvg", "image3.svg", bytes_of(kSvg)},
                                   {"rIdBadSvg", "image4.svg", bytes_of(kRefusedSvg)},
                                   {"rIdHd", "hdphoto1.wdp", kHdPhoto},
                                   {"rIdHd2", "hdphoto2.wdp", kHdPhoto}};

// The order of choice is the SVG variant, then the blip's own raster, then a layer. Falling back
// from one to the next must not raise a picture warning.
TEST(PptxPictureElement, ShowsTheSvgVariantThenTheBlipThenALayer) {
  struct Case {
    const char* what;
    std::string picture;
    std::vector<std::uint8_t> shown;
  };
  // In the last case the unknown extension holds elements that point at real media, so a parser
  // searching by element name alone would show the blue picture or the SVG instead of the red one.
  const Case cases[] = {
      {"SVG variant over the raster", pic("rIdRed", svg_ext("rIdSvg") + kDpiExt), bytes_of(kSvg)},
      {"refused SVG: the raster", pic("rIdRed", svg_ext("rIdBadSvg")), red_png()},
      {"SVG variant not in the part: the raster", pic("rIdRed", svg_ext("rIdGone")), red_png()},
      {"unreadable blip: its layer", pic("rIdHd", layers_ext({"rIdBlue"})), blue_png()},
      {"unknown entries stay unread", pic("rIdRed", "<a:ext uri=\"{0000-LATER}\"><x:later xmlns:x=\"urn:x\">"
                                                    "<a:blip r:embed=\"rIdBlue\"/><asvg:svgBlip r:embed=\"rIdSvg\"/>"
                                                    "</x:later></a:ext>"),
       red_png()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Parsed parsed = parse_slide(c.picture, kMedia);
    const auto images = images_of(parsed);
    ASSERT_EQ(images.size(), 1u);
    // Compares whole files, so a picture that needs no change must come through byte for byte, not
    // encoded again.
    EXPECT_EQ(images[0].data, c.shown);
    // The streamed text is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(parsed.warnings.empty()) << parsed.warnings.front().display();
  }
}

TEST(PptxPictureElement, UnsupportedLayersAreNamedOncePerPicture) {
  // The blue layer between the two HD Photos is readable and must not be named. The second picture
  // uses the same blip without layers and must not add a warning.
  const Parsed parsed = parse_slide(pic("rIdRed", layers_ext({"rIdHd", "rIdBlue", "rIdHd2"})) + pic("rIdRed", ""), kMedia);
  ASSERT_EQ(images_of(parsed).size(), 2u);
  EXPECT_EQ(images_of(parsed)[0].data, red_png());
  // Two unreadable layers in one picture make one warning, not two.
  ASSERT_EQ(parsed.warnings.size(), 1u);
  EXPECT_NE(parsed.warnings[0].display().find("unsupported image layer omitted: hdphoto1.wdp, hdphoto2.wdp"),
            std::string::npos)
      << parsed.warnings[0].display();
}

TEST(PptxPictureElement, LiveCameraSvgIsCutToItsFrame) {
  const std::string live = "<p:extLst><p:ext uri=\"{C1A6F08D-0000}\"><p232:liveFeedProps "
                           "xmlns:p232=\"http://schemas.microsoft.com/office/powerpoint/2023/2/main\"/></p:ext>"
                           "</p:extLst>";
  struct Case {
    const char* what;
    std::string picture;
    std::string view_box, width;
  };
  // The view box of 200 by 100 is cut around its centre to the frame's proportions. A square frame
  // keeps a width of 100 and starts at (200 - 100) / 2 = 50; a 400 by 100 frame keeps a height of
  // 200 / 4 = 50 and starts at (100 - 50) / 2 = 25. The new width is in view box units, not the
  // frame's points, hence 200px for the 400 pt frame. The last case has no live feed entry and
  // keeps its numbers.
  const Case cases[] = {
      {"square frame", pic("rIdSvg", "", "", 100, 100, live), "viewBox=\"50 0 100 100\"", "width=\"100px\""},
      {"tall frame", pic("rIdSvg", "", "", 50, 100, live), "viewBox=\"75 0 50 100\"", "width=\"50px\""},
      {"wide frame", pic("rIdSvg", "", "", 400, 100, live), "viewBox=\"0 25 200 50\"", "width=\"200px\""},
      {"not a camera", pic("rIdSvg", "", "", 100, 100), "viewBox=\"0 0 200 100\"", "width=\"400px\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto images = images_of(parse_slide(c.picture, kMedia));
    ASSERT_EQ(images.size(), 1u);
    const std::string svg = text_of(images[0].data);
    EXPECT_NE(svg.find(c.view_box), std::string::npos) << svg;
    EXPECT_NE(svg.find(c.width), std::string::npos) << svg;
  }
}

// Alpha of the picture at a point of its frame, in fractions.
int alpha_at(const model::Image& image, double u, double v) {
  const auto decoded = img::decode_image(image.data, img::ImageFormat::Png);
  // No real alpha is -1, so data that does not decode fails both the check for 0 and the check for
  // 255.
  if (!decoded) return -1;
  const img::Picture rgba = img::to_rgba(decoded.value());
  // Both fractions must be below 1, or the index leaves the row or the picture. On a picture 40
  // pixels wide, 0.1 gives column 4.
  const auto column = static_cast<std::size_t>(u * rgba.width), row = static_cast<std::size_t>(v * rgba.height);
  return rgba.pixels[(row * rgba.width + column) * 4 + 3];
}

TEST(PptxPictureElement, OutlinesOtherThanRectanglesClipThePicture) {
  const std::string triangle =
      "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/><a:pathLst>"
      "<a:path w=\"1000\" h=\"1000\"><a:moveTo><a:pt x=\"500\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"1000\" "
      "y=\"1000\"/></a:lnTo><a:lnTo><a:pt x=\"0\" y=\"1000\"/></a:lnTo><a:close/></a:path></a:pathLst></a:custGeom>";
  struct Case {
    const char* what;
    std::string geometry;
    double outside_u, outside_v;  // a point of the frame the outline leaves out
  };
  // At a tenth of its height the triangle spans 0.45 to 0.55, so (0.1, 0.1) is outside. The star's
  // point lies in the notch between its two lower tips. The loop's common inside point (0.5, 0.6)
  // is within all three outlines.
  const Case cases[] = {
      {"custom triangle", triangle, 0.1, 0.1},
      {"hexagon", "<a:prstGeom prst=\"hexagon\"><a:avLst/></a:prstGeom>", 0.02, 0.02},
      {"five-pointed star", "<a:prstGeom prst=\"star5\"><a:avLst/></a:prstGeom>", 0.5, 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto images = images_of(parse_slide(pic("rIdRed", "", c.geometry), kMedia));
    ASSERT_EQ(images.size(), 1u);
    // Checked before the alpha, since alpha_at decodes PNG and nothing else.
    ASSERT_EQ(images[0].format, model::ImageFormat::Png);
    EXPECT_EQ(alpha_at(images[0], c.outside_u, c.outside_v), 0);
    EXPECT_EQ(alpha_at(images[0], 0.5, 0.6), 255);
    EXPECT_EQ(images[0].corner_shape, model::CornerShape::None);
  }
  // A shape filled with the picture clips it to the shape's outline.
  std::string filled = tiled_shape("rIdRed", "<a:stretch><a:fillRect/></a:stretch>", 100, 100);
  // The 11 is the length of the text being replaced, quotes included; the two must change
  // together.
  filled.replace(filled.find("prst=\"rect\""), 11, "prst=\"hexagon\"");
  const auto fill = images_of(parse_slide(filled, kMedia));
  ASSERT_EQ(fill.size(), 1u);
  EXPECT_EQ(alpha_at(fill[0], 0.02, 0.02), 0);
  EXPECT_EQ(alpha_at(fill[0], 0.5, 0.5), 255);
  // A rectangle keeps the picture as it is; an SVG is clipped in its own text.
  EXPECT_EQ(images_of(parse_slide(pic("rIdRed", ""), kMedia)).at(0).data, red_png());
  // The path is stretched to the view box, not the square frame: the apex at 500 of 1000 lands on
  // 100 of 200, and the base runs from 0 to 200 at height 100.
  const auto svg = images_of(parse_slide(pic("rIdSvg", "", triangle), kMedia));
  ASSERT_EQ(svg.size(), 1u);
  EXPECT_EQ(svg[0].format, model::ImageFormat::Svg);
  const std::string text = text_of(svg[0].data);
  EXPECT_NE(text.find("<clipPath id=\"zvkPicClip\" clipPathUnits=\"userSpaceOnUse\"><path clip-rule=\"evenodd\" "
                      "d=\"M 100 0 L 200 100 L 0 100 Z \"/></clipPath><g clip-path=\"url(#zvkPicClip)\""),
            std::string::npos)
      << text;
  // The clipped group has to close right before the root does, so that it encloses the drawing.
  EXPECT_NE(text.find("</g></svg>"), std::string::npos) << text;
}

// A 40-pixel picture declaring 144 dpi (5669 pixels a metre) is 20 pt square.
std::vector<std::uint8_t> png_at_144_dpi() {
  // Works on a copy, as blue_png() hands out a shared constant. The insertion offset of 33 is the
  // 8-byte signature plus the 25 bytes of the header chunk.
  std::vector<std::uint8_t> png = blue_png();
  std::vector<std::uint8_t> chunk = {0, 0, 0, 9, 'p', 'H', 'Y', 's', 0, 0, 0x16, 0x25, 0, 0, 0x16, 0x25, 1};
  // The checksum covers the chunk's type and data, 4 + 9 = 13 bytes, and leaves out the length in
  // front.
  const auto crc = static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, 13));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
  // After the signature and the header chunk.
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  return png;
}

TEST(PptxPictureElement, TiledFillsRepeatThePictureAtItsOwnSize) {
  const std::vector<Media> media = {{"rIdT", "image1.png", png_at_144_dpi()}, {"rIdRed", "image2.png", red_png()}};
  struct Case {
    const char* what;
    std::string tile;
    model::ImageTile expected;
  };
  // Expected values are width, height, x offset, y offset and flip, in points from the shape's
  // corner. In the second case the 20 pt picture is halved to 10; centring gives (200 - 10) / 2 =
  // 95 and (150 - 10) / 2 = 70, then 127000 EMU add 10 and -63500 take off 5. In the third, the
  // tile is 40 by 20 and ends at the bottom right corner: 200 - 40 = 160 and 150 - 20 = 130. Flip
  // is 0 for none, 2 for y and 3 for both.
  const Case cases[] = {
      {"at its size from the corner", "<a:tile tx=\"0\" ty=\"0\" sx=\"100000\" sy=\"100000\" flip=\"none\" algn=\"tl\"/>",
       {20, 20, 0, 0, 0}},
      {"halved, centred, moved and mirrored",
       "<a:tile tx=\"127000\" ty=\"-63500\" sx=\"50000\" sy=\"50000\" flip=\"xy\" algn=\"ctr\"/>",
       {10, 10, 95 + 10, 70 - 5, 3}},
      {"bottom right, mirrored down", "<a:tile sx=\"200000\" sy=\"100000\" flip=\"y\" algn=\"br\"/>",
       {40, 20, 160, 130, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto images = images_of(parse_slide(tiled_shape("rIdT", c.tile, 200, 150), media));
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(images[0].tile);
    const model::ImageTile& tile = *images[0].tile;
    EXPECT_NEAR(tile.width, c.expected.width, 0.01);
    EXPECT_NEAR(tile.height, c.expected.height, 0.01);
    EXPECT_NEAR(tile.offset_x, c.expected.offset_x, 0.01);
    EXPECT_NEAR(tile.offset_y, c.expected.offset_y, 0.01);
    EXPECT_EQ(tile.flip, c.expected.flip);
    // The image keeps the width of the shape; the tile size is held apart from it.
    EXPECT_DOUBLE_EQ(*images[0].width, 200);
  }
  // A group drawn at twice its children's size draws their tiles twice as large.
  const std::string group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"7\" name=\"Group 6\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
      "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + emu(400) + "\" cy=\"" + emu(300) + "\"/><a:chOff x=\"254000\" "
      "y=\"254000\"/><a:chExt cx=\"" + emu(200) + "\" cy=\"" + emu(150) + "\"/></a:xfrm></p:grpSpPr>" +
      tiled_shape("rIdT", cases[0].tile, 200, 150) + "</p:grpSp>";
  // The group maps 200 by 150 onto 400 by 300, so the 20 pt tile becomes 40 pt each way.
  const auto grouped = images_of(parse_slide(group, media));
  ASSERT_EQ(grouped.size(), 1u);
  ASSERT_TRUE(grouped[0].tile);
  EXPECT_NEAR(grouped[0].tile->width, 40, 0.01);
  EXPECT_NEAR(grouped[0].tile->height, 40, 0.01);
  // A stretched fill stays stretched; a tiled background repeats over the slide.
  EXPECT_FALSE(images_of(parse_slide(tiled_shape("rIdT", "<a:stretch><a:fillRect/></a:stretch>", 200, 150), media))
                   .at(0)
                   .tile);
  const std::string bg = "<p:bg><p:bgPr><a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"rIdT\"/><a:srcRect/>"
                         "<a:tile tx=\"0\" ty=\"0\" sx=\"100000\" sy=\"100000\" flip=\"none\" algn=\"tl\"/></a:blipFill>"
                         "<a:effectLst/></p:bgPr></p:bg>";
  // The slide's tree is empty, so the one image found must come from the background.
  const auto background = images_of(parse_slide("", media, bg));
  ASSERT_EQ(background.size(), 1u);
  ASSERT_TRUE(background[0].tile);
  EXPECT_NEAR(background[0].tile->width, 20, 0.01);
  EXPECT_DOUBLE_EQ(*background[0].width, 720);
}

}  // namespace
}  // namespace pptx_picture_element_test
}  // namespace kestrevane::parser::pptx

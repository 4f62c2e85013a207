// Pictures of any format on slides and layouts: shown in a form the engine reads, or left
// out with a warning naming their part, never failing the deck.
#include <gtest/gtest.h>

#include <string>

#include "../../render/test_support.h"
#include "image/encode.h"
#include "kestrevane/parser/pptx/pptx_parser.h"
#include "pptx_fixture.h"
#include "tests/kestrevane/metafile/metafile_bytes.h"
#include "tests/kestrevane/pictures/picture_fixtures.h"

namespace kestrevane::parser::pptx {
namespace pptx_pictures_test {
namespace {

namespace img = qv::image;
namespace rt = kestrevane::render::testing;
using testing::deck;
using testing::slide_xml;
using testing::text_shape;

// Checks that pictures placed on a slide layout reach the page in a format the engine reads, and
// that unreadable ones cost a warning rather than the deck. deck_with_layout_pictures does the
// setup for the tests: it adds the shapes, the media parts and the relationships that tie them
// together. Two tests call PptxParser directly and look at the page's elements and warnings. The
// last runs the qv program on a file and reads back one pixel of the PDF.
constexpr const char* kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Takes whole points and multiplies them as int, which overflows above about 169,000 pt; the
// positions used here are far below that.
std::string pic(const std::string& id, int x_pt, int y_pt, int w_pt, int h_pt) {
  const auto emu = [](int pt) { return std::to_string(pt * 12700); };
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"9\" name=\"Logo\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
         "<a:blip r:embed=\"" + id + "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm>"
         "<a:off x=\"" + emu(x_pt) + "\" y=\"" + emu(y_pt) + "\"/><a:ext cx=\"" + emu(w_pt) + "\" cy=\"" + emu(h_pt) +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

// `first` is a finished Relationship element put in front of the pictures, for a link the part
// needs besides them.
std::string rels(const std::vector<std::pair<std::string, std::string>>& pictures, const std::string& first) {
  std::string out = "<?xml version=\"1.0\"?><Relationships "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + first;
  for (const auto& [id, target] : pictures)
    out += "<Relationship Id=\"" + id + "\" Type=\"" + kImageType + "\" Target=\"" + target + "\"/>";
  return out + "</Relationships>";
}

// A deck whose layout carries the pictures, one 40 pt square each along the top.
testing::Parts deck_with_layout_pictures(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& media) {
  // The slide itself holds just text, so an image found on the page must have come from the
  // layout.
  auto parts = deck({slide_xml(text_shape("Body", 72, 300))});
  std::string shapes;
  std::vector<std::pair<std::string, std::string>> targets;
  for (std::size_t i = 0; i < media.size(); ++i) {
    const std::string id = "rIdI" + std::to_string(i + 1);
    // Squares of 40 pt start 60 pt apart: the first at x = 20, the second at 80. The conversion
    // test samples a point inside the first, so moving it means moving the sample.
    shapes += pic(id, 20 + 60 * static_cast<int>(i), 20, 40, 40);
    targets.emplace_back(id, "../media/" + media[i].first);
    parts["ppt/media/" + media[i].first] = std::string(media[i].second.begin(), media[i].second.end());
  }
  std::string& layout = parts["ppt/slideLayouts/slideLayout1.xml"];
  // Inserts before the last closing tag, so the pictures come after the shapes the layout already
  // has. A layout without that tag would make insert throw.
  layout.insert(layout.rfind("</p:spTree>"), shapes);
  // This replaces the layout's relationship part, so the link to the master is passed in to be
  // written again.
  parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
      rels(targets, "<Relationship Id=\"rIdM\" Type=\"x\" Target=\"../slideMasters/slideMaster1.xml\"/>");
  return parts;
}

img::Picture solid(std::uint32_t side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  img::Picture picture{side, side, img::Layout::Rgb, {}};
  for (std::uint32_t i = 0; i < side * side; ++i) picture.pixels.insert(picture.pixels.end(), {r, g, b});
  return picture;
}

// A vector picture with no pixels to copy, which is why the format test expects it as SVG. The
// brush is made and selected before the polygon is drawn with it.
std::vector<std::uint8_t> emf_triangle() {
  metafile::testing::Emf emf;
  emf.brush(1, 0x0000FF).select(1).poly(86, {{0, 0}, {10, 0}, {10, 10}}).eof();
  return emf.data();
}

TEST(PptxPictures, LayoutPicturesOfEveryFormatReachThePageAsTheEngineReadsThem) {
  const img::Picture red = solid(8, 255, 0, 0);
  // The bytes decide the format, not the file name: logo.png holds a JPEG and stays one, and
  // logo.wdp holds a WebP. TIFF, BMP and WebP come out as PNG, while GIF and JPEG keep their
  // format.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    model::ImageFormat format;
  } cases[] = {
      {"logo.tiff", img::encode_other_image(red, "tiff").value(), model::ImageFormat::Png},
      {"logo.bmp", img::encode_other_image(red, "bmp").value(), model::ImageFormat::Png},
      {"logo.png", img::encode_jpeg(red, 90).value(), model::ImageFormat::Jpeg},
      {"logo.gif", img::encode_other_image(red, "gif").value(), model::ImageFormat::Gif},
      {"logo.emf", emf_triangle(), model::ImageFormat::Svg},
      {"logo.wdp", img::encode_other_image(red, "webp").value(), model::ImageFormat::Png},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each format gets its own deck, so an image or a warning can be traced to one case.
    const auto bytes = testing::zip_parts(deck_with_layout_pictures({{c.name, c.bytes}}));
    const auto parsed = PptxParser().parse(bytes, {});
    ASSERT_TRUE(parsed.ok()) << parsed.error().display();
    // A reference into `parsed`, as is the image pointer below; both are valid only while `parsed`
    // lives.
    const auto& page = std::get<model::FixedPage>(parsed.value().document.pages.at(0).kind);
    const model::Image* image = nullptr;
    for (const auto& element : page.elements)
      if (const auto* found = std::get_if<model::Image>(&element.kind)) image = found;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format, c.format);
    // No warning of any kind is accepted here, as the list is not filtered.
    EXPECT_TRUE(parsed.value().warnings.empty());
  }
}

TEST(PptxPictures, PicturesThatCannotBeShownAreLeftOutNamingTheirPart) {
  // One good picture stands beside three bad ones: ten bytes that start like a TIFF but hold no
  // pixels, a PNG declared at 60,000 by 60,000, or 3.6 billion pixels, and an SVG from
  // nested_uses.
  const auto bytes = testing::zip_parts(deck_with_layout_pictures({
      {"image1.png", img::encode_png(solid(4, 0, 0, 255)).value()},
      {"image3.tiff", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}},
      {"image4.png", kestrevane::testing::png_declaring(60'000, 60'000)},
      {"image5.svg", [] {
         const std::string svg = kestrevane::testing::nested_uses(9);
         return std::vector<std::uint8_t>(svg.begin(), svg.end());
       }()},
  }));
  const auto parsed = PptxParser().parse(bytes, {});
  ASSERT_TRUE(parsed.ok()) << parsed.error().display();
  const auto& page = std::get<model::FixedPage>(parsed.value().document.pages.at(0).kind);
  std::size_t images = 0;
  for (const auto& element : page.elements) images += std::holds_alternative<model::Image>(element.kind);
  EXPECT_EQ(images, 1u);
  std::string all;
  // Joins the warnings into one text, so the checks do not depend on their order or on how many
  // parts one warning names.
  for (const auto& warning : parsed.value().warnings) all += warning.display() + "\n";
  for (const char* part : {"ppt/media/image3.tiff", "ppt/media/image4.png", "ppt/media/image5.svg"})
    EXPECT_NE(all.find(part), std::string::npos) << part << " in\n" << all;
  // The good picture must not be blamed along with its neighbours.
  EXPECT_EQ(all.find("image1.png"), std::string::npos) << all;
}

// The whole route: a TIFF logo in the layout is drawn, and bad pictures beside it do not
// cost the deck.
TEST(PptxPictures, DeckWithATiffLogoAndBrokenPicturesConverts) {
  // Comes first, so a machine without the tool skips the test before a deck is built or converted.
  if (!rt::tool_available("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  const rt::TempDir dir;
  const auto deck_bytes = testing::zip_parts(deck_with_layout_pictures({
      {"image1.tiff", img::encode_other_image(solid(16, 255, 0, 0), "tiff").value()},
      {"image2.png", kestrevane::testing::png_declaring(60'000, 60'000)},
      {"image3.tiff", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}},
  }));
  rt::write_bytes(dir.path() / "deck.pptx", deck_bytes);
  // Error output is joined to the normal output, so a failed conversion shows its message in the
  // assertion. The PDF is expected beside the deck, under the same base name.
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "deck.pptx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  // 72 dpi: one pixel a point; the logo covers (20, 20) to (60, 60).
  const std::string ppm = (dir.path() / "page").string();
  // Renders a single pixel at (35, 35), well inside the logo, so soft edges cannot affect the
  // colour.
  ASSERT_EQ(rt::run_command("pdftoppm -r 72 -f 1 -l 1 -x 35 -y 35 -W 1 -H 1 '" + (dir.path() / "deck.pdf").string() +
                            "' '" + ppm + "' 2>&1").exit_code, 0);
  // pdftoppm adds the page number to the name it is given. With one pixel in the file, the last
  // three bytes are its red, green and blue, and od pads each number, hence the three spaces in
  // the expected text.
  const auto pixel = rt::run_command("tail -c 3 '" + ppm + "-1.ppm' | od -An -tu1").out;
  EXPECT_NE(pixel.find("255   0   0"), std::string::npos) << pixel;
}

}  // namespace
}  // namespace pptx_pictures_test
}  // namespace kestrevane::parser::pptx

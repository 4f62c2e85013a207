// The page content device, read from small hand-made PDFs.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>

#include "../test_folder.h"
#include "convert/converters.h"
#include "image/decode.h"
#include "convert/pdf_word/page_device.h"
#include "convert/pdf_word/pdf_to_docx.h"
#include "convert/richdoc/pdftext/pdf_fallback.h"
#include "pdf_word_fixtures.h"

namespace qv::convert::pdf_word {
namespace {

using testing::bytes_of;
using testing::circle;
using testing::one_page_pdf;
using testing::stream_object;
using testing::text_page;

// Reads page 0 of a PDF held in memory. The bytes are declared before the document that borrows
// them, so they outlive it. If the PDF can't be opened, the failure is recorded before empty
// content is returned, so a test that expects no runs can't pass by accident. The running pixel
// count starts at 0 and is dropped; tests that need it call read_page_content themselves.
PageContent read(const std::string& pdf, const ImageBudget& budget = {}, bool defer = false) {
  const std::vector<std::uint8_t> bytes = bytes_of(pdf);
  auto document = PdfDocument::open_borrowed(bytes);
  EXPECT_TRUE(document.has_value());
  if (!document) return {};
  std::uint64_t decoded = 0;
  return read_page_content(*document, 0, budget, decoded, defer);
}

// Joins the runs in the order they were recorded, with nothing between them, so a test can check
// text and paint order together.
std::string texts(const PageContent& content) {
  std::string out;
  for (const TextRun& run : content.runs) out += run.text;
  return out;
}

// The limit itself is kept: size 0.5 gives a run, 0.4 gives none.
TEST(PageDevice, GlyphBelowHalfAPointYieldsNoRun) {
  EXPECT_TRUE(read(text_page("BT /F1 0.4 Tf 100 700 Td (A) Tj ET")).runs.empty());
  const PageContent half = read(text_page("BT /F1 0.5 Tf 100 700 Td (A) Tj ET"));
  ASSERT_EQ(half.runs.size(), 1U);
  EXPECT_NEAR(half.runs[0].size, 0.5, 1e-9);
}

TEST(PageDevice, GlyphPositionSizeAdvanceAndFontInPageSpace) {
  const PageContent content = read(text_page("BT /F1 10 Tf 100 700 Td (AB) Tj ET"));
  // Each glyph is a run of its own, so "AB" gives two. The second starts where the first one's
  // advance ends, at 100 + 6.67.
  ASSERT_EQ(content.runs.size(), 2U);
  const TextRun& a = content.runs[0];
  EXPECT_EQ(a.text, "A");
  EXPECT_EQ(a.family, "Arial");
  EXPECT_NEAR(a.x, 100, 1e-6);
  EXPECT_NEAR(a.y, 92, 1e-6);  // 792 - 700, measured down from the top
  EXPECT_NEAR(a.size, 10, 1e-9);
  EXPECT_NEAR(a.advance, 6.67, 1e-6);  // Helvetica's A is 667/1000 em
  EXPECT_EQ(a.unmapped, 0);
  EXPECT_NEAR(content.runs[1].x, 106.67, 1e-6);
}

TEST(PageDevice, PensMoveCarriesCharacterAndWordSpacing) {
  struct Case {
    std::string state;
    double size, advance, spaced;  // of the space glyph, the second of "A B"
  };
  // Helvetica's space is 278/1000 em; Tz scales the size and both spacings.
  const std::vector<Case> cases = {
      {"", 10, 2.78, 2.78},
      {"2 Tc", 10, 2.78, 4.78},
      {"2 Tc 3 Tw", 10, 2.78, 7.78},
      {"-0.5 Tc 50 Tz", 5, 1.39, 1.14},
  };
  // For the last case: the size is 10 x 0.5 = 5, the space's own width 2.78 x 0.5 = 1.39, and with
  // the negative character spacing (2.78 - 0.5) x 0.5 = 1.14. In the third, 2.78 + 2 + 3 = 7.78,
  // since word spacing applies to the space glyph.
  for (const Case& c : cases) {
    const PageContent content = read(text_page("BT /F1 10 Tf " + c.state + " 100 700 Td (A B) Tj ET"));
    ASSERT_EQ(content.runs.size(), 3U) << c.state;
    const TextRun& space = content.runs[1];
    EXPECT_NEAR(space.size, c.size, 1e-6) << c.state;
    EXPECT_NEAR(space.advance, c.advance, 1e-6) << c.state;
    EXPECT_NEAR(space.spaced_advance, c.spaced, 1e-6) << c.state;
    // The next glyph starts after the spaced advance, while the plain advance remains the glyph's
    // own width. Mixing up the two would misplace text or misjudge gaps.
    EXPECT_NEAR(content.runs[2].x, space.x + space.spaced_advance, 1e-6) << c.state;
  }
}

TEST(PageDevice, TurnedTextIsKeptUpToAboutSixteenDegrees) {
  // Builds a text matrix that turns the baseline counterclockwise about the point (300, 400), so
  // at(90) reads upwards.
  auto at = [](double degrees) {
    const double r = degrees * M_PI / 180.0;
    const std::string m = std::to_string(std::cos(r)) + " " + std::to_string(std::sin(r)) + " " +
                          std::to_string(-std::sin(r)) + " " + std::to_string(std::cos(r));
    return read(text_page("BT /F1 12 Tf " + m + " 300 400 Tm (AB) Tj ET"));
  };
  // The limit lies between the two angles tried: 15 degrees stays among the ordinary runs, 20 does
  // not. A glyph goes to one list or the other, so both are checked.
  EXPECT_EQ(at(15).runs.size(), 2U);
  EXPECT_TRUE(at(15).turned.empty());
  EXPECT_TRUE(at(20).runs.empty());
  EXPECT_TRUE(at(90).runs.empty());
  // Turned farther, the glyphs are kept in the frame of their own baseline: text turned
  // to the left runs up the page (y falls), and its lines follow to the right.
  const PageContent up = at(90);
  ASSERT_EQ(up.turned.size(), 2U);
  // (ux, uy) is the direction of the baseline, with y growing downwards. The origin is (300, 792 -
  // 400) = (300, 392) in page space; its distance along (0, -1) is -392, and across it 300.
  EXPECT_NEAR(up.turned[0].ux, 0, 1e-6);
  EXPECT_NEAR(up.turned[0].uy, -1, 1e-6);
  EXPECT_EQ(up.turned[0].run.text, "A");
  EXPECT_NEAR(up.turned[0].run.x, -(792 - 400), 1e-3);  // along: minus the page-space y
  EXPECT_NEAR(up.turned[0].run.y, 300, 1e-3);           // across: the page-space x
  EXPECT_NEAR(up.turned[1].run.x - up.turned[0].run.x, up.turned[0].run.advance, 1e-3);
  EXPECT_EQ(at(20).turned.size(), 2U);
  const PageContent upside_down = at(180);
  // Text turned by 180 degrees counts as ordinary runs, since its baseline is level again. The
  // runs keep the order in which they were shown, so the first glyph lies to the right of the
  // second.
  ASSERT_EQ(upside_down.runs.size(), 2U);
  EXPECT_GT(upside_down.runs[0].x, upside_down.runs[1].x);
}

TEST(PageDevice, RenderModes) {
  // Fill is red and stroke is blue, so the red and blue values of a run tell which of the two
  // painted it.
  const std::string colours = "1 0 0 rg 0 0 1 RG ";
  // Fill and stroke: every glyph of the operator in the fill colour, then again in the stroke colour.
  const PageContent both = read(text_page("BT /F1 12 Tf " + colours + "2 Tr 100 700 Td [(A) -250 (B)] TJ ET"));
  ASSERT_EQ(both.runs.size(), 4U);
  // "ABAB" rather than "AABB": the fill pass covers both strings of the TJ array before the stroke
  // pass begins.
  EXPECT_EQ(texts(both), "ABAB");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(both.runs[i].r, 255);
    EXPECT_EQ(both.runs[i].b, 0);
    EXPECT_EQ(both.runs[i + 2].r, 0);
    EXPECT_EQ(both.runs[i + 2].b, 255);
  }
  const PageContent stroke = read(text_page("BT /F1 12 Tf " + colours + "1 Tr 100 700 Td (A) Tj ET"));
  ASSERT_EQ(stroke.runs.size(), 1U);
  EXPECT_EQ(stroke.runs[0].b, 255);
  // Mode 3 paints nothing and mode 7 only adds the glyphs to the clip. With no paint after it, the
  // clipped text stays unseen, so neither leaves a run.
  EXPECT_TRUE(read(text_page("BT /F1 12 Tf 3 Tr 100 700 Td (AB) Tj ET")).runs.empty());
  EXPECT_TRUE(read(text_page("BT /F1 12 Tf 7 Tr 100 700 Td (AB) Tj ET")).runs.empty());
  // Glyphs that clip show where a paint follows, in its colour, and are no fill themselves.
  const PageContent painted =
      read(text_page("q BT /F1 12 Tf 7 Tr 100 700 Td (AB) Tj ET 0 0 1 rg 90 690 40 20 re f Q 1 0 0 rg 0 0 9 9 re f"));
  // The blue rectangle covers the clipped glyphs and gives them its colour, but is not recorded as
  // a rectangle, as it shows only through the letters. The one rectangle left is the red one,
  // painted after Q has dropped the clip.
  ASSERT_EQ(painted.runs.size(), 2U);
  EXPECT_EQ(texts(painted), "AB");
  EXPECT_EQ(painted.runs[0].b, 255);
  ASSERT_EQ(painted.rects.size(), 1U);
  EXPECT_EQ(painted.rects[0].r, 255);
  // Past the state that held the clip, a paint shows no glyphs.
  EXPECT_TRUE(read(text_page("q BT /F1 12 Tf 7 Tr 100 700 Td (AB) Tj ET Q 0 0 90 90 re f")).runs.empty());
}

TEST(PageDevice, Type3GlyphsAreMeasuredNotDrawn) {
  // The extra objects of one_page_pdf are numbered from 5 in list order: here the font is 5, the
  // glyph procedure 6 and the ToUnicode map 7. The references inside the font depend on that
  // order.
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /A 6 0 R /g1 6 0 R /g2 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /A /g1 /g2] >> "
      "/FirstChar 65 /LastChar 67 /Widths [1000 1000 1000] /ToUnicode 7 0 R >>";
  // Its square is 1000 x 0.001 x 12 = 12 points a side at this font size, large enough to be
  // recorded as a filled rectangle if the procedure were run as page content.
  const std::string proc = stream_object("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
  // Code 41 maps to a plain letter, and 42 and 43 to private-use code points. F0B7 has a known
  // substitute, the bullet; E123 has none and is passed on unchanged but counted as unmapped.
  const std::string cmap = testing::to_unicode_cmap({{"41", "0041"}, {"42", "E123"}, {"43", "F0B7"}});
  const PageContent content =
      read(one_page_pdf({"BT /T3 12 Tf 100 700 Td (ABC) Tj ET", "/Font << /T3 5 0 R >>", {font, proc, cmap}}));
  ASSERT_EQ(content.runs.size(), 3U);
  const TextRun& a = content.runs[0];
  EXPECT_EQ(a.text, "A");
  // The font states no name or style, so the family stays empty and both style values stay 0.
  EXPECT_EQ(a.family, "");
  EXPECT_EQ(a.bold, 0);
  EXPECT_EQ(a.italic, 0);
  EXPECT_NEAR(a.size, 12, 1e-9);
  EXPECT_NEAR(a.advance, 12, 1e-9);  // its width, 1000 thousandths of an em
  EXPECT_EQ(a.unmapped, 0);
  // A private-use code without a substitute, and a symbol font's bullet.
  EXPECT_EQ(content.runs[1].text, "\uE123");
  EXPECT_EQ(content.runs[1].unmapped, 1);
  EXPECT_EQ(content.runs[2].text, "\u2022");
  EXPECT_EQ(content.runs[2].unmapped, 0);
  // The glyph procedure's square was not drawn.
  EXPECT_TRUE(content.rects.empty());
}

TEST(PageDevice, Type3MapPastAnyRealOneIsNotRead) {
  // The map reads code 41 as "Z"; the glyph's name says "A".
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /A 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /A] >> "
      "/FirstChar 65 /LastChar 65 /Widths [600] /ToUnicode 7 0 R >>";
  const std::string proc = stream_object("600 0 0 0 600 700 d1 0 0 600 700 re f");
  const std::string map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                          "1 begincodespacerange <00> <FF> endcodespacerange\n"
                          "1 beginbfchar\n<41> <005A>\nendbfchar endcmap end end";
  // The padding is a PostScript comment ahead of the map, so both maps say the same and differ in
  // length alone. With 300 x 1024 extra bytes the map is passed over, and the text comes from the
  // glyph name in /Differences.
  for (const auto& [padding, text] : {std::pair<std::size_t, const char*>{0, "Z"}, {300 * 1024, "A"}}) {
    const std::string cmap = stream_object("%" + std::string(padding, ' ') + "\n" + map);
    const PageContent content =
        read(one_page_pdf({"BT /T3 12 Tf 100 700 Td (A) Tj ET", "/Font << /T3 5 0 R >>", {font, proc, cmap}}));
    ASSERT_EQ(content.runs.size(), 1U) << padding;
    EXPECT_EQ(content.runs[0].text, text) << padding;
  }
}

TEST(PageDevice, TextInFormsAndAnnotationAppearancesIsInPageSpace) {
  const std::string form = stream_object("BT /F1 10 Tf 0 0 Td (X) Tj ET",
                                         "/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                         "/Resources << /Font << /F1 5 0 R >> >>");
  const PageContent in_form = read(one_page_pdf(
      {"q 1 0 0 1 50 60 cm /Fm0 Do Q", "/Font << /F1 5 0 R >> /XObject << /Fm0 6 0 R >>", {testing::kHelvetica, form}}));
  ASSERT_EQ(in_form.runs.size(), 1U);
  // The form draws at its own origin, and the cm in force moves that by (50, 60). In page space
  // this is x 50 and y 792 - 60 = 732.
  EXPECT_NEAR(in_form.runs[0].x, 50, 1e-6);
  EXPECT_NEAR(in_form.runs[0].y, 732, 1e-6);

  // The page's own content is empty, so a run can come only from the appearance stream. The form's
  // 100 x 100 box has the same size as /Rect, so the text is moved to the corner at x 200 without
  // being scaled.
  auto annotated = [&](const std::string& flags) {
    const std::string annot = "<< /Type /Annot /Subtype /Square /Rect [200 300 300 400] " + flags + " /AP << /N 6 0 R >> >>";
    return read(one_page_pdf({"", "", {testing::kHelvetica, form, annot}, "0 0 612 792", "/Annots [7 0 R]"}));
  };
  const PageContent visible = annotated("");
  ASSERT_EQ(visible.runs.size(), 1U);
  EXPECT_EQ(visible.runs[0].text, "X");
  EXPECT_NEAR(visible.runs[0].x, 200, 1e-6);
  EXPECT_TRUE(annotated("/F 2").runs.empty());  // hidden
}

// What a painted path should leave behind: a filled rectangle, a box, or the demand that the page
// be shown as a picture. Each case expects at most one of these; zeros with false mean that the
// path leaves no trace in these three.
struct PathCase {
  std::string name;
  std::string content;
  std::size_t rects;
  std::size_t boxes;
  bool force_picture;
};

TEST(PageDevice, PaintedPaths) {
  const std::vector<PathCase> cases = {
      {"opaque 100x7 bar", "0 g 100 100 100 7 re f", 1, 0, false},
      {"100x6 rule", "0 g 100 100 100 6 re f", 0, 0, false},
      {"translucent bar", "/G0 gs 0 g 100 100 100 7 re f", 0, 0, false},
      {"rectangle drawn with lines", "0 g 100 100 m 200 100 l 200 107 l 100 107 l h f", 1, 0, false},
      {"stroked rectangle", "0 G 100 100 100 100 re S", 0, 0, false},
      {"small filled circle", "0 g " + circle(200, 200, 10) + "f", 0, 1, false},
      {"large filled circle", "0 g " + circle(200, 200, 50) + "f", 0, 0, true},
      {"large stroked circle", "0 G " + circle(200, 200, 50) + "S", 0, 0, false},
      {"small stroked circle", "0 G " + circle(200, 200, 10) + "S", 0, 1, false},
      {"two rectangles in one path", "0 g 100 100 100 100 re 300 300 100 100 re f", 0, 0, true},
      {"dot", "0 g 100 100 0.4 0.4 re f", 0, 0, false},
  };
  // The pairs mark out the limits. A bar 7 points high is recorded, one 6 high is taken for a rule
  // and is not. A circle 20 points across becomes a box whether filled or stroked, but at 100
  // across a fill forces a picture and a stroke does not. Two rectangles in one path don't count
  // as a rectangle, so that fill forces a picture as well.
  for (const PathCase& c : cases) {
    // All cases share the graphics state G0 with 0.4 fill opacity, but it takes effect only where
    // the content selects it with gs.
    const PageContent content = read(one_page_pdf({c.content, "/ExtGState << /G0 << /ca 0.4 >> >>", {}}));
    EXPECT_EQ(content.rects.size(), c.rects) << c.name;
    EXPECT_EQ(content.boxes.size(), c.boxes) << c.name;
    EXPECT_EQ(content.force_picture, c.force_picture) << c.name;
  }
}

TEST(PageDevice, FilledRectangleRecordIsInPageSpace) {
  const PageContent content = read(one_page_pdf({"1 0 0 rg 100 100 200 50 re f", "", {}}));
  ASSERT_EQ(content.rects.size(), 1U);
  const FilledRect& r = content.rects[0];
  EXPECT_NEAR(r.x0, 100, 1e-6);
  // The vertical axis is turned round, so the PDF's upper edge becomes the smaller value: 792 -
  // (100 + 50) = 642, and the lower edge is 792 - 100 = 692.
  EXPECT_NEAR(r.y0, 642, 1e-6);
  EXPECT_NEAR(r.x1, 300, 1e-6);
  EXPECT_NEAR(r.y1, 692, 1e-6);
  EXPECT_EQ(r.r, 255);
  EXPECT_EQ(r.g, 0);
}

TEST(PageDevice, ShadingsAndPatterns) {
  const std::string shading =
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
  const std::string resources = "/Shading << /Sh0 5 0 R >> /Pattern << /P0 6 0 R >>";
  const std::string pattern = "<< /PatternType 2 /Shading 5 0 R >>";
  // The shading is object 5 and the pattern object 6, so the pattern can refer to the same shading
  // that sh paints directly.
  auto page = [&](const std::string& content) { return read(one_page_pdf({content, resources, {shading, pattern}})); };
  const PageContent page_wide = page("/Sh0 sh");
  // With no clip set, sh paints the whole page, which runs and rectangles can't express.
  EXPECT_TRUE(page_wide.force_picture);
  EXPECT_TRUE(page_wide.rects.empty());
  EXPECT_TRUE(page_wide.boxes.empty());
  // Size and paint kind decide here: a 20 x 40 pattern fill is let go, a 100 x 100 one forces a
  // picture, and a stroke of that same size does not.
  EXPECT_FALSE(page("/Pattern cs /P0 scn 100 100 20 40 re f").force_picture);
  EXPECT_TRUE(page("/Pattern cs /P0 scn 100 100 100 100 re f").force_picture);
  EXPECT_FALSE(page("/Pattern CS /P0 SCN 100 100 100 100 re S").force_picture);
}

// Grey at 8 bits takes one byte per pixel, so data needs width x height bytes wherever the pixels
// matter. The one-byte default suits larger images only where their stated size alone is tested.
// The extra text goes into the image dictionary, for example an /SMask entry.
std::string image_object(int width, int height, const std::string& data = "x", const std::string& extra = "") {
  return stream_object(data, "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                 std::to_string(height) + " /ColorSpace /DeviceGray /BitsPerComponent 8 " + extra);
}

TEST(PageDevice, OversizedImageLeavesTheLimitMessageOfTheFirst) {
  // Deferred images are counted from their stated sizes, never decoded.
  for (const bool defer : {false, true}) {
    const PageContent content = read(one_page_pdf({"q 200 0 0 200 100 100 cm /Im0 Do /Im1 Do Q",
                                                   "/XObject << /Im0 5 0 R /Im1 6 0 R >>",
                                                   {image_object(8000, 7000), image_object(9000, 9000)}}),
                                     {}, defer);
    // 8000 x 7000 is 56 megapixels and 9000 x 9000 is 81. Both are over the limit, so finding 56
    // in the message shows that the second image did not replace the first one's error.
    ASSERT_TRUE(content.limit_error.has_value()) << defer;
    EXPECT_EQ(*content.limit_error,
              "This PDF contains an image of 56 megapixels, exceeding the safety limit of 50 megapixels.");
    EXPECT_TRUE(content.images.empty());
  }
}

TEST(PageDevice, GreyImageWithSoftMaskBecomesAnRgbaPng) {
  const std::string soft_mask = image_object(2, 1, std::string("\x40\xC0", 2));
  const std::string image = image_object(2, 1, std::string("\x10\x80", 2), "/SMask 6 0 R");
  const PageContent content =
      read(one_page_pdf({"q 200 0 0 100 100 100 cm /Im0 Do Q", "/XObject << /Im0 5 0 R >>", {image, soft_mask}}));
  ASSERT_EQ(content.images.size(), 1U);
  const PlacedImage& placed = content.images[0];
  // The cm matrix stretches the unit square of the image to 200 x 100 points at (100, 100). The
  // top edge is therefore at 792 - 200 = 592 and the bottom at 692.
  EXPECT_NEAR(placed.x0, 100, 1e-6);
  EXPECT_NEAR(placed.y0, 592, 1e-6);
  EXPECT_NEAR(placed.x1, 300, 1e-6);
  EXPECT_NEAR(placed.y1, 692, 1e-6);
  auto picture = image::decode_image(placed.png, image::ImageFormat::Png);
  ASSERT_TRUE(picture.ok()) << picture.error();
  const image::Picture rgba = image::to_rgba(*picture);
  ASSERT_EQ(rgba.width, 2U);
  ASSERT_EQ(rgba.height, 1U);
  // Each grey byte is repeated for red, green and blue, and the mask byte of the same pixel
  // becomes its alpha.
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.pixels.begin(), rgba.pixels.end()),
            (std::vector<std::uint8_t>{0x10, 0x10, 0x10, 0x40, 0x80, 0x80, 0x80, 0xC0}));
}

TEST(PageDevice, ThinImagesAreNotKeptAndStencilMasksArePicturesInTheirColour) {
  // Two pixels: the first paints, the second (a set bit) does not; /Decode [1 0] turns that round.
  for (const bool decode_inverted : {false, true}) {
    // 0x40 is 01000000 in binary. A row of two pixels uses just the top two bits, 0 and then 1;
    // the rest is padding.
    const std::string mask = stream_object(std::string("\x40", 1),
                                           std::string("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true "
                                                       "/BitsPerComponent 1") +
                                               (decode_inverted ? " /Decode [1 0]" : ""));
    const PageContent content =
        read(one_page_pdf({"q 200 0 0 1.5 100 100 cm /Im0 Do Q q 1 0.5 0 rg 100 0 0 100 100 300 cm /Im1 Do Q",
                           "/XObject << /Im0 5 0 R /Im1 6 0 R >>", {image_object(1, 1), mask}}));
    // Im0 is placed 1.5 points high and is dropped, so the one image left is the stencil, at 300
    // to 400 points from the bottom.
    ASSERT_EQ(content.images.size(), 1U) << decode_inverted;
    const PlacedImage& placed = content.images[0];
    EXPECT_NEAR(placed.x0, 100, 1e-6);
    EXPECT_NEAR(placed.y0, 392, 1e-6);
    EXPECT_NEAR(placed.x1, 200, 1e-6);
    EXPECT_NEAR(placed.y1, 492, 1e-6);
    auto picture = image::decode_image(placed.png, image::ImageFormat::Png);
    ASSERT_TRUE(picture.ok()) << picture.error();
    const image::Picture rgba = image::to_rgba(*picture);
    const std::uint8_t first = decode_inverted ? 0 : 255;
    // The fill colour 1 0.5 0 becomes 255, 128, 0 in both pixels; painted or not shows in the
    // alpha alone. Inverting /Decode swaps the two alpha values and leaves the colour as it is.
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.pixels.begin(), rgba.pixels.end()),
              (std::vector<std::uint8_t>{255, 128, 0, first, 255, 128, 0, static_cast<std::uint8_t>(255 - first)}))
        << decode_inverted;
    EXPECT_FALSE(content.limit_error.has_value());
  }
}

TEST(PageDevice, DecodedImagesStayWithinThePageAndDocumentBudgets) {
  const std::string pdf = one_page_pdf({"q 100 0 0 100 100 100 cm /Im0 Do /Im1 Do Q", "/XObject << /Im0 5 0 R /Im1 6 0 R >>",
                                        {image_object(4, 4, std::string(16, 'a')), image_object(4, 4, std::string(16, 'b'))}});
  for (const bool defer : {false, true}) {
    // Each image has 4 x 4 = 16 pixels, so the two fill a page budget of 32 exactly, and reaching
    // the budget is still allowed.
    const PageContent within = read(pdf, {32, 1000, 0}, defer);
    EXPECT_EQ(within.images.size(), 2U) << defer;
    EXPECT_FALSE(within.limit_error.has_value()) << defer;

    // The first image fits into 20, but 16 + 16 = 32 does not. The image already kept stays, and
    // the error is set beside it.
    const PageContent page_full = read(pdf, {20, 1000, 0}, defer);
    EXPECT_EQ(page_full.images.size(), 1U) << defer;
    ASSERT_TRUE(page_full.limit_error.has_value()) << defer;
    EXPECT_NE(page_full.limit_error->find("one page"), std::string::npos);
    EXPECT_NE(page_full.limit_error->find("safety limit"), std::string::npos);

    // The page has room, but 980 pixels of the document's 1000 are already used: 980 + 16 = 996
    // fits, 1012 does not. The message names the whole PDF in place of the page.
    const PageContent document_full = read(pdf, {1000, 1000, 980}, defer);
    EXPECT_EQ(document_full.images.size(), 1U) << defer;
    ASSERT_TRUE(document_full.limit_error.has_value()) << defer;
    EXPECT_NE(document_full.limit_error->find("images of this PDF"), std::string::npos);
  }
}

TEST(PageDevice, DeferredImagesAreNotedAndEncodeAsWhenReadEagerly) {
  std::string grey(16, '\0');
  // The values run from 0 to 240 in steps of 16, so a lost, repeated or shifted pixel shows in the
  // final comparison. Those above 127 keep their bits in the cast to char.
  for (int i = 0; i < 16; ++i) grey[static_cast<std::size_t>(i)] = static_cast<char>(i * 16);
  // A thin image that is skipped comes between the kept ones, so the noted order must
  // count it; the inline image's data must be read past for the text after it.
  const std::string pdf = one_page_pdf(
      {"q 100 0 0 100 100 100 cm /Im0 Do Q q 100 0 0 1 100 300 cm /Im2 Do Q q 100 0 0 100 300 300 cm /Im1 Do Q "
       "q 50 0 0 50 400 500 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x20\x30\x40 EI Q BT /F1 12 Tf 72 700 Td (After) Tj ET",
       "/Font << /F1 5 0 R >> /XObject << /Im0 6 0 R /Im1 7 0 R /Im2 9 0 R >>",
       {testing::kHelvetica, image_object(4, 4, grey), image_object(2, 3, "abcdef", "/SMask 8 0 R"),
        image_object(1, 1, "\x80"), image_object(1, 1)}});
  const std::vector<std::uint8_t> bytes = bytes_of(pdf);
  auto document = PdfDocument::open_borrowed(bytes);
  ASSERT_TRUE(document.has_value());
  // Each reading has its own counter, since the count carries on from the value passed in. A
  // shared one would add the second reading to the first.
  std::uint64_t eager_pixels = 0, deferred_pixels = 0;
  const PageContent eager = read_page_content(*document, 0, {}, eager_pixels, false);
  PageContent deferred = read_page_content(*document, 0, {}, deferred_pixels, true);
  ASSERT_EQ(eager.images.size(), 3U);
  ASSERT_EQ(deferred.images.size(), 3U);
  EXPECT_EQ(texts(eager), "After");
  EXPECT_EQ(texts(deferred), "After");
  EXPECT_EQ(deferred_pixels, eager_pixels);
  // The kept images have 4 x 4 = 16, 2 x 3 = 6 and 2 x 2 = 4 pixels, the last being the inline
  // one. The two 1 x 1 images, the soft mask and the thin one, add just 1 between them.
  EXPECT_EQ(deferred_pixels, 16U + 6 + 1 + 4);
  // The thin image takes number 1 although it is not kept. Without that gap, the later decoding
  // would match a placement to the wrong image.
  const std::vector<int> orders = {0, 2, 3};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(eager.images[i].png.empty()) << i;
    EXPECT_TRUE(deferred.images[i].png.empty()) << i;
    EXPECT_EQ(deferred.images[i].order, orders[i]) << i;
    EXPECT_NEAR(deferred.images[i].x0, eager.images[i].x0, 1e-9);
    EXPECT_NEAR(deferred.images[i].y1, eager.images[i].y1, 1e-9);
  }

  // Only the images asked for are decoded, each as it would have been when read.
  encode_deferred_images(*document, 0, std::span<PlacedImage>(deferred.images).subspan(1));
  EXPECT_TRUE(deferred.images[0].png.empty());
  // This image has a soft mask, so equal bytes show that the mask is applied in late encoding too.
  EXPECT_EQ(deferred.images[1].png, eager.images[1].png);
  EXPECT_EQ(deferred.images[2].png, eager.images[2].png);
  // Two of the three are already encoded by now. Passing them again must leave the same bytes.
  encode_deferred_images(*document, 0, deferred.images);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(deferred.images[i].png, eager.images[i].png) << i;

  auto picture = image::decode_image(deferred.images[0].png, image::ImageFormat::Png);
  ASSERT_TRUE(picture.ok()) << picture.error();
  const image::Picture rgba = image::to_rgba(*picture);
  std::vector<std::uint8_t> expected;
  // The first image has no mask, so every pixel is opaque.
  for (int i = 0; i < 16; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 16);
    expected.insert(expected.end(), {v, v, v, 255});
  }
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.pixels.begin(), rgba.pixels.end()), expected);
}

TEST(PdfToWordFallback, InvisibleTextOverAPictureGoesThroughTheTextFallback) {
  // A scan with its recognised text laid over it unseen.
  const std::string pdf = one_page_pdf({"q 612 0 0 792 0 0 cm /Im0 Do Q BT /F1 12 Tf 3 Tr 72 700 Td (Hello World) Tj ET",
                                        "/Font << /F1 5 0 R >> /XObject << /Im0 6 0 R >>",
                                        {testing::kHelvetica, image_object(40, 50, std::string(2000, '\x60'))}});
  const std::vector<std::uint8_t> bytes = bytes_of(pdf);
  auto layout = pdf_to_docx(bytes);
  // Text in render mode 3 leaves no runs, so the layout conversion finds no text and gives up with
  // kNoText. This is the condition for the fallback tested below.
  ASSERT_FALSE(layout.ok());
  EXPECT_EQ(layout.error(), kNoText);

  convert::testing::TestFolder folder;
  const auto source = folder / "scan.pdf";
  // The staging file is created empty before the conversion, which then has to fill it. Both files
  // are written through temporary streams that close at the end of their statement, so the data is
  // on disk before the converter opens it.
  const auto staging = folder / "staging.docx";
  { std::ofstream(source, std::ios::binary) << pdf; }
  { std::ofstream(staging, std::ios::binary) << ""; }
  const auto result = convert::pdf_to_word_noted(source, staging);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, std::nullopt);  // the fallback found the text
  std::ifstream in(staging, std::ios::binary);
  const std::vector<std::uint8_t> docx{std::istreambuf_iterator<char>(in), {}};
  // The text-only document, with no picture of the first attempt left in it.
  auto fallback = richdoc::pdf_text_word_document(bytes);
  ASSERT_TRUE(fallback.ok()) << fallback.error();
  // Comparing whole files works only while the same input gives the same bytes. A value that
  // changes from run to run, such as a time of creation, would break this check.
  EXPECT_EQ(docx, fallback->docx);
  // These three entries are the complete list, so an image part or a relationship left from the
  // layout attempt would show here.
  EXPECT_EQ(testing::entry_names(docx),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml"}));
  EXPECT_NE(testing::entry_text(docx, "word/document.xml").find("<w:t xml:space=\"preserve\">Hello World</w:t>"),
            std::string::npos);
}

}  // namespace
}  // namespace qv::convert::pdf_word

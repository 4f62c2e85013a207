#include "kestrevane/metafile/wmf.h"

#include <gtest/gtest.h>

#include "metafile_bytes.h"

namespace kestrevane::metafile {
namespace wmf_test {
namespace {

using testing::Bytes;
using testing::Wmf;

std::optional<std::string> convert(const Wmf& wmf) { return convert_wmf_to_svg(wmf.data()); }

// CreateFontIndirect: height, width, escapement, orientation, weight, italic, underline,
// strike-out, charset, four precision and pitch bytes, the face padded to a word.
Bytes font_record(int height, int weight, std::uint8_t italic, std::uint8_t charset, const std::string& face) {
  Bytes params;
  params.i16(height).i16(0).i16(0).i16(0).i16(weight).bytes({italic, 0, 0, charset, 0, 0, 0, 0});
  std::string padded = face + '\0';
  if (padded.size() % 2 != 0) padded += '\0';
  for (const char c : padded) params.bytes({static_cast<std::uint8_t>(c)});
  return params;
}

// ExtTextOut without a clip box: the point (y first), the count, the options, the text.
Bytes ext_text(int x, int y, const std::string& text) {
  Bytes params;
  params.i16(y).i16(x).i16(static_cast<int>(text.size())).u16(0);
  for (const char c : text) params.bytes({static_cast<std::uint8_t>(c)});
  if (text.size() % 2 != 0) params.bytes({0});
  return params;
}

TEST(WmfToSvg, FilledAndOutlinedPolygon) {
  Wmf wmf(0, 0, 100, 50);
  wmf.brush(255, 0, 0).select(0).pen(0, 3, 0, 0, 255).select(1)
      .record(0x0106, Bytes().u16(2))
      .polygon({{0, 0}, {100, 0}, {50, 50}})
      .eof();
  EXPECT_EQ(convert(wmf),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 50\">\n"
            "<path d=\"M0 0 100 0 50 50Z\" fill=\"#ff0000\" stroke=\"#0000ff\" stroke-width=\"3\"/>\n"
            "</svg>");
}

TEST(WmfToSvg, NegativeWindowExtentWrapsTheBodyInAFlip) {
  Wmf wmf(10, 20, 110, 70);
  wmf.record(0x020C, Bytes().i16(-50).i16(100)).polygon({{10, 20}, {110, 70}}).eof();
  EXPECT_EQ(convert(wmf),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"10 20 100 50\">\n"
            "<g transform=\"translate(0 90) scale(1 -1)\">\n"
            "<path d=\"M10 20 110 70Z\" fill=\"none\" stroke=\"none\" fill-rule=\"evenodd\"/>\n"
            "</g>\n"
            "</svg>");
}

// Word's picture previews hold a bitmap stretched into the window in force, which the
// placeable box spans, inside saved states and beside fonts that take object slots.
TEST(WmfToSvg, StretchedBitmapsFillTheirPlaceInTheBox) {
  struct Case {
    const char* name;
    Wmf wmf;
    const char* place;  // the image's x, y, width and height attributes
  };
  const auto font = [](Wmf wmf) {
    return wmf.record(0x02FB, Bytes().i16(-13).i16(0).i16(0).i16(0).i16(400).u16(0).u16(0).u16(0).u16(0))
        .select(0);
  };
  const Case cases[] = {
      {"no window", Wmf(0, 0, 259, 267).stretch_dib(0, 0, 259, 267).eof(),
       "x=\"0\" y=\"0\" width=\"259\" height=\"267\""},
      {"a window of the bitmap's size, moved",
       font(Wmf(0, 0, 259, 267))
           .record(0x001E, Bytes())
           .record(0x020C, Bytes().i16(235).i16(225))
           .record(0x020B, Bytes().i16(-2).i16(3))
           .stretch_dib(0, 0, 225, 235)
           .record(0x0127, Bytes().i16(-1))
           .eof(),
       "x=\"-3.453\" y=\"2.272\" width=\"259\" height=\"267\""},
      {"a window restored before the bitmap",
       Wmf(0, 0, 100, 50)
           .record(0x001E, Bytes())
           .record(0x020C, Bytes().i16(10).i16(10))
           .record(0x0127, Bytes().i16(-1))
           .stretch_dib(10, 5, 20, 10)
           .eof(),
       "x=\"10\" y=\"5\" width=\"20\" height=\"10\""},
      {"a one-bit bitmap", Wmf(0, 0, 10, 10).stretch_dib(0, 0, 10, 10, 0, 1).eof(),
       "x=\"0\" y=\"0\" width=\"10\" height=\"10\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto svg = convert(c.wmf);
    ASSERT_TRUE(svg);
    EXPECT_NE(svg->find(std::string("<image ") + c.place + " preserveAspectRatio=\"none\" "
                        "href=\"data:image/png;base64,"),
              std::string::npos)
        << *svg;
  }
  // Colours that are indices into the playing device's palette name nothing drawn here.
  EXPECT_FALSE(convert(Wmf(0, 0, 10, 10).stretch_dib(0, 0, 10, 10, 1, 1).eof()));
}

TEST(WmfToSvg, NewPenTakesTheFreedSlot) {
  Wmf wmf(0, 0, 10, 10);
  wmf.brush(0, 255, 0).pen(0, 1, 0, 0, 0).remove(0).pen(1, -1, 9, 9, 9).select(0)
      .polygon({{0, 0}, {10, 10}}).eof();
  const auto svg = convert(wmf);
  ASSERT_TRUE(svg);
  // A dashed pen is drawn solid; a width of |-1| counts as 1.
  EXPECT_NE(svg->find("fill=\"none\" stroke=\"#090909\" stroke-width=\"1\""), std::string::npos);
}

TEST(WmfToSvg, SelectingAFreedSlotGivesNoResult) {
  Wmf wmf(0, 0, 10, 10);
  wmf.brush(0, 255, 0).remove(0).select(0).polygon({{0, 0}, {10, 10}}).eof();
  EXPECT_FALSE(convert(wmf));
}

// An equation preview: text in the fonts it selects, Symbol's bytes as the characters
// its glyphs show, and the rule drawn with the pen in force.
TEST(WmfToSvg, TextAndLinesOfAnEquationPreview) {
  Wmf wmf(0, 0, 200, 100);
  wmf.record(0x02FB, font_record(-40, 700, 1, 0, "Times New Roman"))
      .select(0)
      .record(0x012E, Bytes().u16(24))
      .record(0x0209, Bytes().bytes({255, 0, 0, 0}))
      .record(0x0A32, ext_text(10, 50, "f\xe9"))
      .record(0x02FB, font_record(-40, 400, 0, 2, "Symbol"))
      .select(1)
      .record(0x0A32, ext_text(60, 50, "p-"))
      .pen(0, 2, 0, 0, 255)
      .select(2)
      .record(0x0214, Bytes().i16(70).i16(10))
      .record(0x0213, Bytes().i16(70).i16(190))
      .eof();
  EXPECT_EQ(convert(wmf),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 200 100\">\n"
            "<path d=\"M10 70 190 70\" fill=\"none\" stroke=\"#0000ff\" stroke-width=\"2\"/>\n"
            "<text x=\"10\" y=\"50\" font-family=\"Times New Roman\" font-size=\"40\" font-weight=\"bold\" "
            "font-style=\"italic\" fill=\"#ff0000\" xml:space=\"preserve\">f\u00e9</text>\n"
            "<text x=\"60\" y=\"50\" font-family=\"Symbol\" font-size=\"40\" fill=\"#ff0000\" "
            "xml:space=\"preserve\">\u03c0\u2212</text>\n"
            "</svg>");
}

// The reference point of text is its baseline, its top or its bottom, at its left, centre
// or right, as the text alignment says; a flipped window keeps the text upright.
TEST(WmfToSvg, TextStandsWhereItsAlignmentAndWindowPutIt) {
  struct Case {
    std::uint16_t align;
    int window_height;
    const char* expected;
  };
  const Case cases[] = {
      {24, 100, "<text x=\"20\" y=\"30\" font-family=\"Arial\" font-size=\"10\" fill=\"#000000\""},
      {6, 100,
       "y=\"30\" font-family=\"Arial\" font-size=\"10\" text-anchor=\"middle\" "
       "dominant-baseline=\"text-before-edge\""},
      {2 | 8, 100, "text-anchor=\"end\" dominant-baseline=\"text-after-edge\""},
      {24, -100, "<text x=\"20\" y=\"70\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    Wmf wmf(0, 0, 100, 100);
    wmf.record(0x020C, Bytes().i16(c.window_height).i16(100))
        .record(0x02FB, font_record(10, 400, 0, 0, "Arial"))
        .select(0)
        .record(0x012E, Bytes().u16(c.align))
        .record(0x0A32, ext_text(20, 30, "x"))
        .eof();
    const auto svg = convert(wmf);
    ASSERT_TRUE(svg);
    EXPECT_NE(svg->find(c.expected), std::string::npos) << *svg;
  }
}

TEST(WmfToSvg, RefusedInputs) {
  struct Case {
    const char* name;
    Wmf wmf;
  };
  const auto drawn = [](Wmf wmf) {
    wmf.polygon({{0, 0}, {10, 10}}).eof();
    return wmf;
  };
  const Case cases[] = {
      {"wrong key", drawn(Wmf(0, 0, 10, 10, 0x12345678))},
      {"header size", drawn(Wmf(0, 0, 10, 10, 0x9AC6CDD7, 8))},
      {"empty box", drawn(Wmf(0, 0, 0, 10))},
      {"inverted box", drawn(Wmf(0, 10, 10, 0))},
      {"no polygon", Wmf(0, 0, 10, 10).record(0x0418, Bytes().i16(0).i16(0).i16(5).i16(5)).eof()},
      {"no eof", Wmf(0, 0, 10, 10).polygon({{0, 0}, {10, 10}})},
      {"one point", Wmf(0, 0, 10, 10).polygon({{0, 0}}).eof()},
      {"select beyond table", Wmf(0, 0, 10, 10).select(3).polygon({{0, 0}, {1, 1}}).eof()},
      {"short pen", Wmf(0, 0, 10, 10).record(0x02FA, Bytes().u16(0).u16(1)).eof()},
      {"text past its record",
       Wmf(0, 0, 10, 10).record(0x0A32, Bytes().i16(5).i16(5).i16(40).u16(0).bytes({'a', 'b'})).eof()},
      {"only spaces", Wmf(0, 0, 10, 10).record(0x0A32, ext_text(1, 1, "  ")).eof()},
  };
  for (const Case& c : cases) EXPECT_FALSE(convert(c.wmf)) << c.name;

  // A polygon whose point count runs past its record.
  Wmf overlong(0, 0, 10, 10);
  overlong.record(0x0324, Bytes().u16(0xFFFF).i16(0).i16(0).i16(1).i16(1)).eof();
  EXPECT_FALSE(convert(overlong));

  // A record claiming more words than remain.
  Wmf cut(0, 0, 10, 10);
  cut.polygon({{0, 0}, {10, 10}});
  auto bytes = cut.data();
  bytes.resize(bytes.size() - 1);
  EXPECT_FALSE(convert_wmf_to_svg(bytes));
}

}  // namespace
}  // namespace wmf_test
}  // namespace kestrevane::metafile

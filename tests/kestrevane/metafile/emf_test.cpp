/*
 * Checks the conversion of EMF bytes to SVG text. The tests chain records onto a builder, hand its
 * bytes to the converter, and compare the whole document or look for pieces of it. The order of
 * records matters: an object is created under an index and then selected, and a drawing record
 * uses the state in force when it comes. Payloads are laid out field by field, and offsets inside
 * them count from the start of the record, including its 8 bytes of type and size. An empty result
 * is expected both when nothing was drawn and when the bytes are malformed.
 */
#include "kestrevane/metafile/emf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metafile_bytes.h"

namespace kestrevane::metafile {
namespace {

using testing::Bytes;
using testing::Emf;

constexpr std::uint32_t kPolygon16 = 86;
constexpr std::uint32_t kPolyline16 = 87;
// The high bit marks a stock object, which is selected without having been created.
constexpr std::uint32_t kNullBrush = 0x80000005;

std::optional<std::string> convert(const Emf& emf) { return convert_emf_to_svg(emf.data()); }

// A colour holds red in its lowest byte, so 0x0000FF comes out as #ff0000. The view box is the
// extent of the drawn points.
TEST(EmfToSvg, RedTriangleGivesTheExactDocument) {
  Emf emf;
  emf.brush(1, 0x0000FF).select(1).poly(kPolygon16, {{0, 0}, {10, 0}, {10, 10}}).eof();
  EXPECT_EQ(convert(emf),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">\n"
            "  <path d=\"M 0 0 L 10 0 L 10 10 Z\" fill=\"#ff0000\"/>\n"
            "</svg>\n");
}

TEST(EmfToSvg, OutlineWithNullBrushAndEvenOddFill) {
  Emf emf;
  // The null brush gives fill="none". The view box runs from (5, 5) to (8, 9), so it is 3 by 4;
  // the pen's width of 3 does not enlarge it.
  emf.pen(2, 0, 3, 0x00FF00).select(2).select(kNullBrush).poly(kPolyline16, {{5, 5}, {8, 9}}).eof();
  EXPECT_EQ(convert(emf),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"5 5 3 4\">\n"
            "  <path d=\"M 5 5 L 8 9\" fill=\"none\" stroke=\"#00ff00\" stroke-width=\"3\"/>\n"
            "</svg>\n");

  // Record 19 with the value 1 picks the alternate fill mode, which SVG calls evenodd. The colour
  // 0x112233 has its bytes the other way round in the output, #332211.
  Emf even_odd;
  even_odd.record(19, Bytes().u32(1)).brush(1, 0x112233).select(1)
      .poly(kPolygon16, {{0, 0}, {4, 0}, {4, 4}});
  const auto svg = convert(even_odd);  // no EOF record: finished all the same
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->find("fill=\"#332211\" fill-rule=\"evenodd\"/>"), std::string::npos);
}

// The records begin a path, move to (0, 0), add curves, close the figure and fill it. A curve
// takes three points, so the first three make one curve, and the fourth, (7, 8), is missing from
// the view box as well, which ends at (5, 6).
TEST(EmfToSvg, PathWithBezierFilled) {
  Emf emf;
  emf.brush(1, 0x0000FF).select(1)
      .record(59, Bytes())
      .record(27, Bytes().i32(0).i32(0))
      .poly(88, {{1, 2}, {3, 4}, {5, 6}, {7, 8}})  // the trailing point is no full curve
      .record(61, Bytes())
      .record(62, Bytes().u32(0).u32(0).u32(0).u32(0))
      .eof();
  EXPECT_EQ(convert(emf),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 5 6\">\n"
            "  <path d=\"M 0 0 C 1 2 3 4 5 6 Z\" fill=\"#ff0000\"/>\n"
            "</svg>\n");
}

// The line runs from (3, 3) to (4, 3), so its height is 0 and is raised to 1; a pen of width 0 is
// also drawn 1 wide.
TEST(EmfToSvg, SmallExtentsBecomeOne) {
  Emf line;
  line.pen(1, 0, 0, 0).select(1).poly(kPolyline16, {{3, 3}, {4, 3}});
  const auto svg = convert(line);
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->find("viewBox=\"3 3 1 1\""), std::string::npos);
  EXPECT_NE(svg->find("stroke-width=\"1\""), std::string::npos);
}

// Three ways to end with nothing drawn: no brush was ever selected, the pen's style 5 is the null
// pen, or the brush was deleted by record 40 before the select that names it. The result is then
// empty, not an SVG without shapes.
TEST(EmfToSvg, NothingDrawableGivesNoResult) {
  Emf no_brush;
  no_brush.poly(kPolygon16, {{0, 0}, {10, 0}, {10, 10}}).eof();
  EXPECT_FALSE(convert(no_brush));

  Emf null_pen;
  null_pen.pen(1, 5, 2, 0).select(1).poly(kPolyline16, {{0, 0}, {10, 10}}).eof();
  EXPECT_FALSE(convert(null_pen));

  Emf deleted;
  deleted.brush(1, 0xFF).record(40, Bytes().u32(1)).select(1)
      .poly(kPolygon16, {{0, 0}, {10, 0}, {10, 10}});
  EXPECT_FALSE(convert(deleted));
}

TEST(EmfToSvg, MalformedInputGivesNoResult) {
  EXPECT_FALSE(convert_emf_to_svg({}));

  // The bytes form a complete record, but of type 14, and a metafile has to begin with a header
  // record of type 1.
  Bytes not_header;
  not_header.u32(14).u32(8);
  EXPECT_FALSE(convert_emf_to_svg(not_header.data()));

  // A point count far past the record's end.
  Emf overlong;
  overlong.brush(1, 0xFF).select(1)
      .record(kPolygon16, Bytes().u32(0).u32(0).u32(0).u32(0).u32(0xFFFFFFFF).i16(0).i16(0));
  EXPECT_FALSE(convert(overlong));

  // A record that claims more bytes than there are.
  Emf cut;
  cut.brush(1, 0xFF).select(1).poly(kPolygon16, {{0, 0}, {10, 0}, {10, 10}});
  // The last record still states its full size after two bytes are cut from the end.
  auto bytes = cut.data();
  bytes.resize(bytes.size() - 2);
  EXPECT_FALSE(convert_emf_to_svg(bytes));

  // A handled record below its minimum size.
  Emf small;
  // A select record needs an index, but this one has no payload and is only its 8 bytes of type
  // and size.
  small.record(37, Bytes());
  EXPECT_FALSE(convert(small));

  // Shape counts whose runs reach past the total.
  Emf polypoly;
  // Two shapes of 2 points each need 4 points, while the total says 3 and only 3 are there.
  polypoly.brush(1, 0xFF).select(1)
      .record(91, Bytes().u32(0).u32(0).u32(0).u32(0).u32(2).u32(3).u32(2).u32(2)
                      .i16(0).i16(0).i16(1).i16(0).i16(1).i16(1));
  EXPECT_FALSE(convert(polypoly));
}

TEST(EmfToSvg, PolyPolygonEmitsEachShape) {
  Emf emf;
  // The payload has the bounds, 2 shapes, 5 points in total, the counts 3 and 2, and then the
  // points of both shapes in one run. The view box covers both, from -2 to 6, so it is 8 wide and
  // high.
  emf.brush(1, 0xFF).select(1)
      .record(91, Bytes().u32(0).u32(0).u32(0).u32(0).u32(2).u32(5).u32(3).u32(2)
                      .i16(0).i16(0).i16(4).i16(0).i16(4).i16(4).i16(-2).i16(-2).i16(6).i16(6));
  EXPECT_EQ(convert(emf),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-2 -2 8 8\">\n"
            "  <path d=\"M 0 0 L 4 0 L 4 4 Z\" fill=\"#ff0000\"/>\n"
            "  <path d=\"M -2 -2 L 6 6 Z\" fill=\"#ff0000\"/>\n"
            "</svg>\n");
}

// The records Office writes for its own drawings: figures in a box, text, bitmaps and
// the clip they are drawn in.
Bytes rect(int l, int t, int r, int b) { return Bytes().i32(l).i32(t).i32(r).i32(b); }

// A 2 × 1 bitmap, 24 bits a pixel, bottom-up: blue then red.
Bytes bitmap_info() {
  // A row takes 2 × 3 = 6 bytes and is padded to a multiple of 4, which gives the 8 in the size
  // field.
  return Bytes().u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(8).u32(0).u32(0).u32(0).u32(0);
}
// Samples are stored blue, green, red, and the last two bytes are the row's padding.
Bytes bitmap_bits() { return Bytes().bytes({255, 0, 0, 0, 0, 255, 0, 0}); }

TEST(EmfToSvg, BoxFiguresTextBitmapsAndClips) {
  struct Case {
    const char* name;
    Emf emf;
    std::vector<std::string> pieces;
  };
  std::vector<Case> cases;
  {
    Emf emf;
    // Pen style 1 is the dashed one; at a width of 2 its pattern is 6 on and 2 off.
    emf.brush(1, 0x0000FF).select(1).pen(2, 1, 2, 0x00FF00).select(2).record(43, rect(0, 0, 20, 10)).eof();
    cases.push_back({"rectangle with a dashed pen", emf,
                     {"viewBox=\"0 0 20 10\"", "d=\"M 0 0 L 20 0 L 20 10 L 0 10 Z\" fill=\"#ff0000\" stroke=\"#00ff00\"",
                      "stroke-dasharray=\"6 2\""}});
  }
  {
    Emf emf;
    // The box gives the centre (10, 5) and the radii 10 and 5. The outline is two half arcs,
    // because an SVG arc that ends where it starts draws nothing.
    emf.brush(1, 0x00FF00).select(1).record(42, rect(0, 0, 20, 10)).eof();
    cases.push_back({"ellipse", emf, {"d=\"M 0 5 A 10 5 0 1 0 20 5 A 10 5 0 1 0 0 5 Z\" fill=\"#00ff00\""}});
  }
  {
    Emf emf;
    // The corner size of 8 is the full width of the corner's ellipse, so the radius is 4 and the
    // top edge runs from 4 to 40 - 4 = 36.
    emf.brush(1, 0xFF0000).select(1).record(44, rect(0, 0, 40, 20).i32(8).i32(8)).eof();
    cases.push_back({"round rectangle", emf, {"M 4 0 L 36 0 A 4 4 0 0 1 40 4", "fill=\"#0000ff\""}});
  }
  {
    // A quarter from the right going counterclockwise to the top, as a pie.
    Emf emf;
    // The box has its centre at (10, 10); the points (20, 10) and (10, 0) give the directions in
    // which the arc starts and ends. Sweep flag 0 is counterclockwise on the screen.
    emf.brush(1, 0xFF0000).select(1).record(47, rect(0, 0, 20, 20).i32(20).i32(10).i32(10).i32(0)).eof();
    cases.push_back({"pie", emf, {"d=\"M 10 10 L 20 10 A 10 10 0 0 0 10 0 Z\""}});
  }
  {
    Emf emf;
    // The fields are the object's index, a height of -12 that becomes font size 12, a weight of
    // 700 that becomes bold, and 8 bytes of flags. The face name follows.
    Bytes font = Bytes().u32(3).i32(-12).i32(0).i32(0).i32(0).i32(700).bytes({0, 0, 0, 0, 0, 0, 0, 0});
    for (const char c : std::string("Arial")) font.u16(static_cast<std::uint8_t>(c));
    // The name field has a fixed length of 32 UTF-16 units, so the rest is filled with zeros.
    for (int i = 5; i < 32; ++i) font.u16(0);
    emf.record(82, font).select(3).record(24, Bytes().u32(0x0000FF)).record(22, Bytes().u32(24));
    // Bounds, mode, scales, then the text at (5, 30): three characters 76 bytes in.
    Bytes text = rect(0, 0, 0, 0).u32(1).u32(0).u32(0).i32(5).i32(30).u32(3).u32(76).u32(0);
    // The fields written so far end 76 bytes into the record, where the characters begin. The last
    // zero pads three characters to 8 bytes, and '<' has to come out escaped.
    text.i32(0).i32(0).i32(0).i32(0).u32(0).u16('A').u16('<').u16('b').u16(0);
    emf.record(84, text).eof();
    cases.push_back({"text", emf,
                     {"<text x=\"5\" y=\"30\" font-family=\"Arial\" font-size=\"12\" font-weight=\"bold\" "
                      "fill=\"#ff0000\" xml:space=\"preserve\">A&lt;b</text>"}});
  }
  {
    Emf emf;
    // The bitmap's header and samples follow the 80 bytes of the record's fields.
    Bytes blit = rect(0, 0, 0, 0).i32(10).i32(20).i32(0).i32(0).i32(2).i32(1).u32(80).u32(40).u32(120).u32(8);
    // These fields bring the record to 80 bytes, counting type and size. The header lies at 80 and
    // is 40 long, so the samples start at 120. The box drawn to is 30 by 15.
    blit.u32(0).u32(0x00CC0020).i32(30).i32(15);
    const Bytes info = bitmap_info();
    const Bytes bits = bitmap_bits();
    for (const auto b : info.data()) blit.bytes({b});
    for (const auto b : bits.data()) blit.bytes({b});
    emf.record(30, rect(0, 0, 25, 25)).record(81, blit).eof();
    cases.push_back({"clipped bitmap", emf,
                     {"<clipPath id=\"c0\" clipPathUnits=\"userSpaceOnUse\"><rect x=\"0\" y=\"0\" width=\"25\" "
                      "height=\"25\"/></clipPath>",
                      "<image x=\"10\" y=\"20\" width=\"30\" height=\"15\" preserveAspectRatio=\"none\" "
                      "clip-path=\"url(#c0)\" href=\"data:image/png;base64,"}});
  }
  // A missing result ends the test, because the next line dereferences it; a missing piece only
  // reports and goes on.
  for (const Case& c : cases) {
    const auto svg = convert(c.emf);
    ASSERT_TRUE(svg) << c.name;
    for (const std::string& piece : c.pieces) EXPECT_NE(svg->find(piece), std::string::npos) << c.name << "\n" << *svg;
  }
}

TEST(EmfToSvg, SavedStateComesBackAndBadBitmapsAreLeftOut) {
  Emf emf;
  // Record 33 saves the state, the clip to 5 by 5 comes next, and record 34 with -1 goes back to
  // the last save. The rectangle that follows must therefore be drawn without a clip.
  emf.brush(1, 0x0000FF).select(1).record(33, Bytes()).record(30, rect(0, 0, 5, 5)).record(34, Bytes().i32(-1));
  emf.record(43, rect(0, 0, 10, 10));
  // A bitmap whose header is cut short draws nothing and breaks nothing.
  Bytes blit = rect(0, 0, 0, 0).i32(0).i32(0).i32(0).i32(0).i32(2).i32(1).u32(80).u32(8).u32(88).u32(0);
  // The header claims 40 bytes but only 8 are given. The offsets 80 and 88 stay within the record,
  // so the record itself is well formed and only the picture is left out.
  blit.u32(0).u32(0x00CC0020).i32(30).i32(15).u32(40).u32(2);
  emf.record(81, blit);
  // A bitmap whose offsets point past the record is malformed.
  Emf past;
  // The rectangle alone would give a result, so the failure can only come from the bitmap record
  // after it.
  past.brush(1, 0xFF).select(1).record(43, rect(0, 0, 10, 10));
  Bytes far = rect(0, 0, 0, 0).i32(0).i32(0).i32(0).i32(0).i32(2).i32(1).u32(4000).u32(40).u32(4040).u32(8);
  far.u32(0).u32(0x00CC0020).i32(30).i32(15);
  past.record(81, far);
  const auto svg = convert(emf);
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->find("clip-path"), std::string::npos) << *svg;
  EXPECT_EQ(svg->find("<image"), std::string::npos) << *svg;
  EXPECT_FALSE(convert(past));
}

// The six numbers are in the order of SVG's matrix: x becomes a·x + c·y + e, and y becomes b·x +
// d·y + f.
Bytes transform(float a, float b, float c, float d, float e, float f) {
  return Bytes().f32(a).f32(b).f32(c).f32(d).f32(e).f32(f);
}
Bytes pair(int x, int y) { return Bytes().i32(x).i32(y); }

constexpr std::uint32_t kWindowExt = 9, kWindowOrg = 10, kViewportExt = 11, kViewportOrg = 12;
constexpr std::uint32_t kMapMode = 17, kSetWorld = 35, kModifyWorld = 36, kRectangle = 43;

TEST(EmfToSvg, MappingModesAndWorldTransformsPlaceTheDrawing) {
  struct Case {
    const char* name;
    Emf emf;
    std::vector<std::string> pieces;
    std::vector<std::string> absent;
  };
  std::vector<Case> cases;
  // Ends the metafile as well, so it must be the last call on the builder.
  const auto red_box = [](Emf& emf, int l, int t, int r, int b) {
    emf.brush(1, 0x0000FF).select(1).record(kRectangle, rect(l, t, r, b)).eof();
  };
  {
    Emf emf;
    // Each axis has its own scale, viewport over window: 100 / 200 = 0.5 across and 100 / 100 = 1
    // down.
    emf.record(kMapMode, Bytes().u32(8)).record(kWindowExt, pair(200, 100)).record(kViewportExt, pair(100, 100));
    red_box(emf, 0, 0, 200, 100);
    cases.push_back({"anisotropic", emf, {"viewBox=\"0 0 100 100\"", "transform=\"matrix(0.5 0 0 1 0 0)\""}, {}});
  }
  {
    Emf emf;
    // The window origin lands on the viewport origin, so the shift is 5 - 100 = -95 across and 5 -
    // 50 = -45 down, and the box starts at (5, 5).
    emf.record(kMapMode, Bytes().u32(8)).record(kWindowOrg, pair(100, 50)).record(kWindowExt, pair(10, 10));
    emf.record(kViewportExt, pair(10, 10)).record(kViewportOrg, pair(5, 5));
    red_box(emf, 100, 50, 110, 60);
    cases.push_back({"origins", emf, {"viewBox=\"5 5 10 10\"", "matrix(1 0 0 1 -95 -45)"}, {}});
  }
  {
    // One scale both ways, the smaller; the viewport's negative height turns the page up.
    Emf emf;
    // The scales would be 50 / 100 = 0.5 and 200 / 100 = 2. Both axes take 0.5, the vertical one
    // keeps its minus sign, and y from 0 to 100 becomes 0 to -50.
    emf.record(kMapMode, Bytes().u32(7)).record(kWindowExt, pair(100, 100)).record(kViewportExt, pair(50, -200));
    red_box(emf, 0, 0, 100, 100);
    cases.push_back({"isotropic", emf, {"viewBox=\"0 -50 50 50\"", "matrix(0.5 0 0 -0.5 0 0)"}, {}});
  }
  {
    // Tenths of a millimetre on a device of 10 pixels a millimetre, counting up.
    Emf emf(1000, 1000, 100, 100);
    // The device has 1000 pixels over 100 mm, so a tenth of a millimetre is one pixel and the
    // scale is 1. Height counts upwards, so y = 20 lands at -20.
    emf.record(kMapMode, Bytes().u32(2));
    red_box(emf, 0, 0, 30, 20);
    cases.push_back({"metric", emf, {"viewBox=\"0 -20 30 20\"", "matrix(1 0 0 -1 0 0)"}, {}});
  }
  {
    // Scaled first, then moved; and the other way round.
    Emf left;
    // Mode 2 applies the new scale before the move: x becomes 2x + 10 and the box starts at (10,
    // 20).
    left.record(kSetWorld, transform(1, 0, 0, 1, 10, 20)).record(kModifyWorld, transform(2, 0, 0, 2, 0, 0).u32(2));
    red_box(left, 0, 0, 5, 5);
    cases.push_back({"left multiply", left, {"viewBox=\"10 20 10 10\"", "matrix(2 0 0 2 10 20)"}, {}});
    Emf right;
    // Mode 3 applies it after the move: x becomes 2(x + 10) = 2x + 20, so the box starts at (20,
    // 40).
    right.record(kSetWorld, transform(1, 0, 0, 1, 10, 20)).record(kModifyWorld, transform(2, 0, 0, 2, 0, 0).u32(3));
    red_box(right, 0, 0, 5, 5);
    cases.push_back({"right multiply", right, {"viewBox=\"20 40 10 10\"", "matrix(2 0 0 2 20 40)"}, {}});
  }
  {
    Emf emf;
    // The scale by 3 is set after the save, so the restore brings back the plain state, and no
    // transform may show in the output.
    emf.record(33, Bytes()).record(kSetWorld, transform(3, 0, 0, 3, 0, 0)).record(34, Bytes().i32(-1));
    // A transform that flattens everything is refused, as the system refuses it.
    emf.record(kSetWorld, transform(0, 0, 0, 0, 5, 5));
    red_box(emf, 0, 0, 5, 5);
    cases.push_back({"restored and refused", emf, {"viewBox=\"0 0 5 5\""}, {"transform"}});
  }
  {
    // A one-pixel pen stays one pixel; a wide pen widens with the drawing.
    Emf emf;
    // The stroke is scaled along with its path, so one pixel under a scale of 4 is written as 1 /
    // 4 = 0.25, while the wide pen keeps its 3.
    emf.record(kSetWorld, transform(4, 0, 0, 4, 0, 0)).pen(2, 0, 1, 0).select(2);
    emf.poly(kPolyline16, {{0, 0}, {5, 5}}).pen(3, 0, 3, 0).select(3).poly(kPolyline16, {{0, 5}, {5, 0}}).eof();
    cases.push_back({"pens", emf, {"stroke-width=\"0.25\"", "stroke-width=\"3\""}, {}});
  }
  {
    // The clip is set under the transform and kept in device pixels.
    Emf emf;
    emf.record(kSetWorld, transform(1, 0, 0, 1, 100, 0)).record(30, rect(0, 0, 10, 10));
    red_box(emf, 0, 0, 20, 20);
    // The clip sits on a group around the path. On the path itself it would be moved by the path's
    // matrix a second time.
    cases.push_back({"clip", emf,
                     {"<rect x=\"100\" y=\"0\" width=\"10\" height=\"10\"/>",
                      "<g clip-path=\"url(#c0)\">\n  <path d=\"M 0 0 L 20 0 L 20 20 L 0 20 Z\" fill=\"#ff0000\" "
                      "transform=\"matrix(1 0 0 1 100 0)\"/>\n  </g>"},
                     {}});
  }
  {
    // Text goes through the page's mapping upright, and turns with the world.
    Bytes font = Bytes().u32(3).i32(-12).i32(0).i32(0).i32(0).i32(400).bytes({0, 0, 0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 32; ++i) font.u16(i == 0 ? 'A' : 0);
    Bytes text = rect(0, 0, 0, 0).u32(1).u32(0).u32(0).i32(10).i32(-20).u32(1).u32(76).u32(0);
    text.i32(0).i32(0).i32(0).i32(0).u32(0).u16('T').u16(0);
    Emf flipped;
    // The scales are 200 / 100 = 2 and 200 / -100 = -2, so (10, -20) lands at (20, 40) and the
    // font size is 12 × 2 = 24. The minus sign must not turn the letters over.
    flipped.record(kMapMode, Bytes().u32(8)).record(kWindowExt, pair(100, -100)).record(kViewportExt, pair(200, 200));
    flipped.record(82, font).select(3).record(84, text).eof();
    cases.push_back({"text on a page counting up", flipped, {"<text x=\"20\" y=\"40\" font-family=\"A\" font-size=\"24\""},
                     {"rotate"}});
    Emf turned;
    // This is a quarter turn: (10, -20) goes to (20, 10), and the rotation is made about that
    // point.
    turned.record(kSetWorld, transform(0, 1, -1, 0, 0, 0)).record(82, font).select(3).record(84, text).eof();
    cases.push_back({"turned text", turned, {"<text x=\"20\" y=\"10\"", "transform=\"rotate(90 20 10)\""}, {}});
  }
  for (const Case& c : cases) {
    const auto svg = convert(c.emf);
    ASSERT_TRUE(svg) << c.name;
    for (const std::string& piece : c.pieces) EXPECT_NE(svg->find(piece), std::string::npos) << c.name << "\n" << *svg;
    for (const std::string& piece : c.absent) EXPECT_EQ(svg->find(piece), std::string::npos) << c.name << "\n" << *svg;
  }
}

TEST(EmfToSvg, TextTakesTheFamiliesItIsGiven) {
  Bytes font = Bytes().u32(3).i32(-12).i32(0).i32(0).i32(0).i32(400).bytes({0, 0, 0, 0, 0, 0, 0, 0});
  for (const char c : std::string("Calibri")) font.u16(static_cast<std::uint8_t>(c));
  for (int i = 7; i < 32; ++i) font.u16(0);
  Bytes text = rect(0, 0, 0, 0).u32(1).u32(0).u32(0).i32(5).i32(30).u32(2).u32(76).u32(0);
  text.i32(0).i32(0).i32(0).i32(0).u32(0).u16('O').u16('K');
  Emf emf;
  emf.record(82, font).select(3).record(84, text).eof();
  std::vector<std::string> asked;
  // The callback gets the face and the text shown in it, and is expected once for the one text
  // record. The returned name with a quote in it is left out, the others are put in single quotes,
  // and the ampersand is escaped.
  const TextFamilies families = [&](std::string_view face, std::string_view shown) {
    asked.push_back(std::string(face) + "|" + std::string(shown));
    return std::vector<std::string>{"Calibri", "Bad\"Name", "Carlito & Co"};
  };
  const auto svg = convert_emf_to_svg(emf.data(), families);
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->find("font-family=\"'Calibri', 'Carlito &amp; Co'\""), std::string::npos) << *svg;
  EXPECT_EQ(asked, std::vector<std::string>{"Calibri|OK"});
  // Given no families, the face stands alone.
  const auto plain = convert_emf_to_svg(emf.data());
  ASSERT_TRUE(plain);
  EXPECT_NE(plain->find("font-family=\"Calibri\""), std::string::npos) << *plain;
}

}  // namespace
}  // namespace kestrevane::metafile

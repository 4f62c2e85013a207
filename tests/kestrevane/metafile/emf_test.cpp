#include "kestrevane/metafile/emf.h"

#include <gtest/gtest.h>

#include "metafile_bytes.h"

namespace kestrevane::metafile {
namespace {

using testing::Bytes;
using testing::Emf;

constexpr std::uint32_t kPolygon16 = 86;
constexpr std::uint32_t kPolyline16 = 87;
constexpr std::uint32_t kNullBrush = 0x80000005;

std::optional<std::string> convert(const Emf& emf) { return convert_emf_to_svg(emf.data()); }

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
  emf.pen(2, 0, 3, 0x00FF00).select(2).select(kNullBrush).poly(kPolyline16, {{5, 5}, {8, 9}}).eof();
  EXPECT_EQ(convert(emf),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"5 5 3 4\">\n"
            "  <path d=\"M 5 5 L 8 9\" fill=\"none\" stroke=\"#00ff00\" stroke-width=\"3\"/>\n"
            "</svg>\n");

  Emf even_odd;
  even_odd.record(19, Bytes().u32(1)).brush(1, 0x112233).select(1)
      .poly(kPolygon16, {{0, 0}, {4, 0}, {4, 4}});
  const auto svg = convert(even_odd);  // no EOF record: finished all the same
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->find("fill=\"#332211\" fill-rule=\"evenodd\"/>"), std::string::npos);
}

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

TEST(EmfToSvg, SmallExtentsBecomeOne) {
  Emf line;
  line.pen(1, 0, 0, 0).select(1).poly(kPolyline16, {{3, 3}, {4, 3}});
  const auto svg = convert(line);
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->find("viewBox=\"3 3 1 1\""), std::string::npos);
  EXPECT_NE(svg->find("stroke-width=\"1\""), std::string::npos);
}

TEST(EmfToSvg, NothingDrawableGivesNoResult) {
  Emf no_brush;
  no_brush.poly(kPolygon16, {{0, 0}, {10, 0}, {10, 10}}).eof();
  EXPECT_FALSE(convert(no_brush));

  Emf dashed;
  dashed.pen(1, 1, 2, 0).select(1).poly(kPolyline16, {{0, 0}, {10, 10}}).eof();
  EXPECT_FALSE(convert(dashed));

  Emf deleted;
  deleted.brush(1, 0xFF).record(40, Bytes().u32(1)).select(1)
      .poly(kPolygon16, {{0, 0}, {10, 0}, {10, 10}});
  EXPECT_FALSE(convert(deleted));
}

TEST(EmfToSvg, MalformedInputGivesNoResult) {
  EXPECT_FALSE(convert_emf_to_svg({}));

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
  auto bytes = cut.data();
  bytes.resize(bytes.size() - 2);
  EXPECT_FALSE(convert_emf_to_svg(bytes));

  // A handled record below its minimum size.
  Emf small;
  small.record(37, Bytes());
  EXPECT_FALSE(convert(small));

  // Shape counts whose runs reach past the total.
  Emf polypoly;
  polypoly.brush(1, 0xFF).select(1)
      .record(91, Bytes().u32(0).u32(0).u32(0).u32(0).u32(2).u32(3).u32(2).u32(2)
                      .i16(0).i16(0).i16(1).i16(0).i16(1).i16(1));
  EXPECT_FALSE(convert(polypoly));
}

TEST(EmfToSvg, PolyPolygonEmitsEachShape) {
  Emf emf;
  emf.brush(1, 0xFF).select(1)
      .record(91, Bytes().u32(0).u32(0).u32(0).u32(0).u32(2).u32(5).u32(3).u32(2)
                      .i16(0).i16(0).i16(4).i16(0).i16(4).i16(4).i16(-2).i16(-2).i16(6).i16(6));
  EXPECT_EQ(convert(emf),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-2 -2 8 8\">\n"
            "  <path d=\"M 0 0 L 4 0 L 4 4 Z\" fill=\"#ff0000\"/>\n"
            "  <path d=\"M -2 -2 L 6 6 Z\" fill=\"#ff0000\"/>\n"
            "</svg>\n");
}

}  // namespace
}  // namespace kestrevane::metafile

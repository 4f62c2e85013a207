/*
 * Checks the drawing helpers under the slide parser directly, without building a deck. Inputs are
 * literals or PNG bytes made in memory by the small helpers at the top, and the tests share no
 * state. Placements and outlines are fractions of the shape's box, with the top at y = 0, so most
 * expected points can be worked out by hand.
 */
#include "kestrevane/parser/drawingml/picture_shapes.h"

#include <cmath>

#include <gtest/gtest.h>

#include "image/decode.h"
#include "image/encode.h"
#include "image/picture.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/drawingml/theme_parts.h"

namespace kestrevane::parser {
namespace {

namespace image = qv::image;

std::vector<std::uint8_t> opaque_png(std::uint8_t alpha = 255) {
  image::Picture picture = image::blank_picture(2, 2, image::Layout::Rgba);
  for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
    picture.pixels[i] = 200;
    picture.pixels[i + 3] = alpha;
  }
  return image::encode_png(picture).value();
}

// Reflected CRC-32, one bit at a time, as PNG requires after each chunk. The term 0u - (crc & 1u)
// is all ones when the low bit is set and zero otherwise, so the polynomial is mixed in without a
// branch.
std::uint32_t crc32(const std::vector<std::uint8_t>& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A header that declares its size and carries no pixels at all.
std::vector<std::uint8_t> png_header(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> chunk = {'I', 'H', 'D', 'R'};
  be32(chunk, w);
  be32(chunk, h);
  // Bit depth 8 and colour type 6, which is RGBA, then zero for compression, filter and interlace.
  // With the two sizes this makes the 13 bytes declared below; the type's four letters are not
  // counted in that length, though the checksum covers them.
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
  be32(out, 13);
  out.insert(out.end(), chunk.begin(), chunk.end());
  be32(out, crc32(chunk));
  return out;
}

void expect_points(const std::vector<model::Point>& actual, const std::vector<model::Point>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << i;
  }
}

TEST(PicturePlacement, FillRectThenCrop) {
  struct Case {
    std::optional<drawingml::RectFractions> fill, crop;
    drawingml::ImagePlacement expected;
  };
  // Cropping a quarter off the left leaves 0.75 of the picture to fill the box, so it is drawn 1 /
  // 0.75 = 4/3 wide and starts at -0.25 * 4/3 = -1/3. In the last two rows the opposite edges add
  // up to 1.1 and 1.4, which leaves no width, and the full box is expected instead.
  const Case cases[] = {
      {std::nullopt, std::nullopt, {0, 0, 1, 1}},
      {drawingml::RectFractions{0.1, 0.1, 0.1, 0.1}, std::nullopt, {0.1, 0.1, 0.8, 0.8}},
      {std::nullopt, drawingml::RectFractions{0.25, 0, 0, 0}, {-1.0 / 3.0, 0, 4.0 / 3.0, 1}},
      {std::nullopt, drawingml::RectFractions{0.6, 0, 0.5, 0}, {0, 0, 1, 1}},
      {drawingml::RectFractions{0.7, 0, 0.7, 0}, std::nullopt, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    const drawingml::ImagePlacement p = drawingml::picture_placement(c.fill, c.crop);
    EXPECT_NEAR(p.x, c.expected.x, 1e-12);
    EXPECT_NEAR(p.y, c.expected.y, 1e-12);
    EXPECT_NEAR(p.width, c.expected.width, 1e-12);
    EXPECT_NEAR(p.height, c.expected.height, 1e-12);
  }
}

TEST(PictureClips, PresetsGiveCornerShapes) {
  EXPECT_EQ(drawingml::clip_kind_for_preset("ellipse", std::nullopt).first, model::CornerShape::Ellipse);
  EXPECT_EQ(drawingml::clip_kind_for_preset("roundRect", std::nullopt),
            (std::pair{model::CornerShape::RoundedRectangle, 0.16667}));
  // An adjust value above one half is held at 0.5, while the plain rectangle below ignores its
  // value altogether.
  EXPECT_EQ(drawingml::clip_kind_for_preset("round2SameRect", 0.9).second, 0.5);
  EXPECT_EQ(drawingml::clip_kind_for_preset("rect", 0.2).first, model::CornerShape::None);
  EXPECT_EQ(drawingml::clip_kind_for_preset(std::nullopt, std::nullopt).first, model::CornerShape::None);
}

TEST(PictureOpacity, AlphaScaledAndHostileHeadersRefused) {
  const auto faded = drawingml::apply_image_opacity(opaque_png(), 0.5);
  ASSERT_TRUE(faded);
  const auto decoded = image::decode_image(*faded, image::ImageFormat::Png).value();
  const image::Picture rgba = image::to_rgba(decoded);
  // Half of 255 is 127.5 and rounds to 128. The red channel stays 200, so colour is not multiplied
  // by the opacity.
  EXPECT_EQ(rgba.pixels[3], 128);
  EXPECT_EQ(rgba.pixels[0], 200);
  // The header claims 3.6 billion pixels, 14.4 GB as RGBA, in a few dozen bytes. The answer must
  // be an empty result.
  EXPECT_FALSE(drawingml::apply_image_opacity(png_header(60000, 60000), 0.5));
  EXPECT_FALSE(drawingml::apply_image_opacity(std::vector<std::uint8_t>{1, 2, 3}, 0.5));
}

// Editing stops at the root tag: the inner rect keeps its own width, and a root without the
// attribute does not gain one. A NaN leaves the text as it was.
TEST(SvgRootLength, NumberReplacedUnitKept) {
  EXPECT_EQ(drawingml::set_svg_root_length(R"(<svg width="100px" height="5"><rect width="1"/></svg>)", "width", 75.25),
            R"(<svg width="75.25px" height="5"><rect width="1"/></svg>)");
  EXPECT_EQ(drawingml::set_svg_root_length(R"(<svg height="5"><rect width="1"/></svg>)", "width", 3),
            R"(<svg height="5"><rect width="1"/></svg>)");
  EXPECT_EQ(drawingml::set_svg_root_length(R"(<svg height="5pt">)", "height", std::nan("")), R"(<svg height="5pt">)");
  EXPECT_EQ(drawingml::format_short_number(12.5004), "12.5");
  EXPECT_EQ(drawingml::format_short_number(3.0001), "3");
  EXPECT_EQ(drawingml::format_short_number(-0.0001), "0");
}

TEST(LoadedPictures, IdsJoinWithCommas) {
  EXPECT_EQ(drawingml::join_with_comma({"rId4", "rId5"}), "rId4, rId5");
  EXPECT_EQ(drawingml::join_with_comma({}), "");
}

TEST(PresetOutlines, PolygonsArrowsAndStars) {
  const auto pentagon = drawingml::regular_polygon_outline(5);
  ASSERT_EQ(pentagon.size(), 5u);
  EXPECT_NEAR(pentagon[0].x, 0.5, 1e-12);
  EXPECT_NEAR(pentagon[0].y, 0.0, 1e-12);
  double max_x = 0, max_y = 0, min_x = 1;
  // The polygon is stretched to touch the sides and bottom of the box; a regular pentagon in a
  // circle of radius 0.5 would stop short of them.
  for (const auto& p : pentagon) max_x = std::max(max_x, p.x), max_y = std::max(max_y, p.y), min_x = std::min(min_x, p.x);
  EXPECT_NEAR(max_x, 1.0, 1e-12);
  EXPECT_NEAR(max_y, 1.0, 1e-12);
  EXPECT_NEAR(min_x, 0.0, 1e-12);

  // The head is as deep as half the shorter side, 50 of 200 wide, so it starts at 1 - 0.25 = 0.75.
  // The shaft takes the middle half of the height.
  expect_points(drawingml::block_arrow_outline(0, 200, 100, {}),
                {{0, 0.25}, {0.75, 0.25}, {0.75, 0}, {1, 0.5}, {0.75, 1}, {0.75, 0.75}, {0, 0.75}});
  EXPECT_EQ(drawingml::block_arrow_outline(2, 200, 100, {})[3], (model::Point{0.5, 0}));
  for (const auto& p : drawingml::block_arrow_outline(0, 0, 100,
                                                      {})) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

  const double wide[] = {50000};
  // The inner points lie at a radius of the adjust value over 100000: 0.5 - 0.5 * cos 45 degrees =
  // 0.14645. The default result matches a radius of 0.125. A negative value is held at zero, which
  // puts the point at the centre.
  EXPECT_NEAR(drawingml::star4_outline(wide)[1].x, 0.14645, 1e-5);
  EXPECT_NEAR(drawingml::star4_outline({})[1].x, 0.41161, 1e-5);
  const double negative[] = {-5};
  EXPECT_EQ(drawingml::star4_outline(negative)[1], (model::Point{0.5, 0.5}));
  const double two[] = {19098, 3};
  EXPECT_EQ(drawingml::star5_outline(two), drawingml::star5_outline({}));
}

TEST(PresetOutlines, NonFiniteAdjustValuesFallBackToDefaults) {
  const double hostile[] = {std::numeric_limits<double>::infinity(), std::nan("")};
  EXPECT_EQ(drawingml::star5_outline(hostile), drawingml::star5_outline({}));
  EXPECT_EQ(drawingml::star6_outline(hostile), drawingml::star6_outline({}));
  EXPECT_EQ(drawingml::block_arrow_outline(1, 10, 10, hostile), drawingml::block_arrow_outline(1, 10, 10, {}));
  const auto star = drawingml::preset_polygon_outline("star5", 10, 10, hostile);
  ASSERT_TRUE(star);
  for (const auto& p : *star) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  EXPECT_FALSE(drawingml::preset_polygon_outline("star7", 10, 10, {}));
}

TEST(ThemeStyleLists, ItemsKeepTheirSourceText) {
  const char* theme = R"(<a:theme><a:fmtScheme><a:fillStyleLst>
      <a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
      <a:noFill/>
      <a:gradFill rotWithShape="1"><a:gsLst/></a:gradFill>
    </a:fillStyleLst><a:fillStyleLst><a:noFill/></a:fillStyleLst></a:fmtScheme></a:theme>)";
  // Items are the direct children of the list, without the white space between them. The nested
  // gsLst stays inside its parent, and the second fillStyleLst adds nothing.
  const auto items = drawingml::collect_style_list_items(theme, "fillStyleLst");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)");
  EXPECT_EQ(items[1], "<a:noFill/>");
  EXPECT_EQ(items[2], R"(<a:gradFill rotWithShape="1"><a:gsLst/></a:gradFill>)");
  EXPECT_TRUE(drawingml::collect_style_list_items(theme, "effectStyleLst").empty());
  // Only the first list counts, even when it is empty.
  EXPECT_TRUE(drawingml::collect_style_list_items("<a:fmtScheme><a:fillStyleLst/><a:fillStyleLst><a:noFill/></a:fillStyleLst></a:fmtScheme>",
                                       "fillStyleLst")
                  .empty());
}

TEST(PackageHelpers, RelationshipPathsAndIndex) {
  EXPECT_EQ(relationships_part_path("presentation.xml"), "_rels/presentation.xml.rels");
  EXPECT_EQ(relationships_part_path("ppt/slides/slide3.xml"), "ppt/slides/_rels/slide3.xml.rels");
  const auto map = drawingml::index_relationships(
      R"(<Relationships><Relationship Id="rId2" Target="a.png" Type="t/image"/><Relationship Id="rId2" Target="b.png"/></Relationships>)");
  ASSERT_EQ(map.size(), 1u);
  // A repeated Id replaces the earlier entry as a whole: the type of the first is not carried over
  // to the later target.
  EXPECT_EQ(map.at("rId2").target, "b.png");
  EXPECT_FALSE(map.at("rId2").type);
}

}  // namespace
}  // namespace kestrevane::parser

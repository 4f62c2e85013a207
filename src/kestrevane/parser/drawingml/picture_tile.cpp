/*
 * Turns a tile element and a picture's raw bytes into the size and position of a repeating tile,
 * in points. read_picture_tile takes the element's attributes, picture_natural_size derives the
 * picture's size from its pixel count and declared density, and lay_out_tiles joins the two with
 * the frame's size. The density readers work on header bytes directly and answer none for what
 * they do not recognise, which leads to the default resolution.
 */
#include "kestrevane/parser/drawingml/picture_tile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "image/decode.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/shape_elements.h"

namespace kestrevane::parser::drawingml {
namespace {

constexpr double kEmuPerPt = 12700.0;
constexpr double kDefaultDpi = 96.0;
// Tiles smaller than this are drawn at this size: a scale near zero would ask a viewer
// to paint millions of them.
constexpr double kMinTileSide = 1.0;

// Big-endian, as PNG stores its integers. Nothing is checked here: the caller must know that four
// bytes lie at `at`.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }

struct Resolution {
  double x = kDefaultDpi;
  double y = kDefaultDpi;
};

// pHYs before the first IDAT, in pixels per metre.
std::optional<Resolution> png_resolution(std::span<const std::uint8_t> b) {
  // Chunks follow the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data and a
  // 4-byte checksum, hence the 12 bytes counted around the data.
  std::size_t at = 8;
  while (at + 12 <= b.size()) {
    const std::uint32_t length = be32(b, at);
    const std::string_view type(reinterpret_cast<const char*>(b.data() + at + 4), 4);
    // The loop condition keeps this subtraction from wrapping. Past this test the chunk's data
    // lies wholly inside the buffer, which the reads below rely on.
    if (type == "IDAT" || length > b.size() - at - 12) return std::nullopt;
    // The data starts at `at + 8` with the two densities, then the unit byte. Unit 1 is the metre:
    // 3780 × 0.0254 is about 96 dpi.
    if (type == "pHYs" && length >= 9 && b[at + 16] == 1)
      return Resolution{be32(b, at + 8) * 0.0254, be32(b, at + 12) * 0.0254};
    at += 12 + length;
  }
  return std::nullopt;
}

// The JFIF segment's density, in dots per inch or per centimetre.
std::optional<Resolution> jpeg_resolution(std::span<const std::uint8_t> b) {
  // The segment has to follow the two-byte start marker directly. The five compared bytes include
  // the terminating zero, and 18 bytes reach just to the end of the vertical density.
  if (b.size() < 18 || b[2] != 0xFF || b[3] != 0xE0 || std::memcmp(b.data() + 6, "JFIF", 5) != 0) return std::nullopt;
  // A density of 38 per centimetre becomes 96.52 dpi. Unit 0 declares only a pixel ratio, so it
  // yields no resolution.
  const double per_inch = b[13] == 1 ? 1.0 : b[13] == 2 ? 2.54 : 0.0;
  if (per_inch == 0.0) return std::nullopt;
  return Resolution{be16(b, 14) * per_inch, be16(b, 16) * per_inch};
}

double usable_dpi(double dpi) { return std::isfinite(dpi) && dpi >= 1.0 && dpi <= 10000.0 ? dpi : kDefaultDpi; }

// The position in the table is the code, and lay_out_tiles splits it into column (code % 3) and
// row (code / 3), so the order must stay. "r" is 5: column 2, row 1. A missing or unknown name
// counts as top left.
std::uint8_t alignment_code(const std::optional<std::string>& algn) {
  static constexpr std::array<std::string_view, 9> kNames = {"tl", "t", "tr", "l", "ctr", "r", "bl", "b", "br"};
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (algn == kNames[i]) return static_cast<std::uint8_t>(i);
  return 0;
}

// Zero, negative and unreadable scales also become 1, since parse_rect_fraction answers 0 for text
// it cannot read.
double scale_of(const xml::Event& tag, std::string_view name) {
  if (!attr_value(tag, name)) return 1.0;
  const double scale = parse_rect_fraction(tag, name);
  return scale > 0.0 ? scale : 1.0;
}

}  // namespace

PictureTile read_picture_tile(const xml::Event& tag) {
  PictureTile tile;
  tile.offset_x = static_cast<double>(attr_i64(tag, "tx").value_or(0)) / kEmuPerPt;
  tile.offset_y = static_cast<double>(attr_i64(tag, "ty").value_or(0)) / kEmuPerPt;
  tile.scale_x = scale_of(tag, "sx");
  tile.scale_y = scale_of(tag, "sy");
  const auto flip = attr_value(tag, "flip");
  tile.flip = flip == "x" ? 1 : flip == "y" ? 2 : flip == "xy" ? 3 : 0;
  tile.alignment = alignment_code(attr_value(tag, "algn"));
  return tile;
}

std::optional<NaturalSize> picture_natural_size(std::span<const std::uint8_t> bytes) {
  namespace img = qv::image;
  const auto format = img::sniff_format(bytes);
  if (!format) return std::nullopt;
  const auto size = img::read_image_size(bytes, *format);
  if (!size || size->width == 0 || size->height == 0) return std::nullopt;
  std::optional<Resolution> resolution;
  if (*format == img::ImageFormat::Png) resolution = png_resolution(bytes);
  else if (*format == img::ImageFormat::Jpeg) resolution = jpeg_resolution(bytes);
  const Resolution dpi = resolution.value_or(Resolution{});
  // 300 pixels at 150 dpi give 300 × 72 / 150 = 144 pt.
  return NaturalSize{size->width * 72.0 / usable_dpi(dpi.x), size->height * 72.0 / usable_dpi(dpi.y)};
}

std::optional<model::ImageTile> lay_out_tiles(const PictureTile& tile, const NaturalSize& natural, double width,
                                              double height) {
  const double tile_width = std::max(natural.width * tile.scale_x, kMinTileSide);
  const double tile_height = std::max(natural.height * tile.scale_y, kMinTileSide);
  // A NaN size passes through std::max above unchanged, as the comparison with the minimum is
  // false, and is caught here.
  for (const double v : {tile_width, tile_height, width, height})
    if (!std::isfinite(v) || v <= 0.0) return std::nullopt;
  // The alignment puts the tile's own corner, side or centre on the frame's; the offset
  // moves it from there.
  const double column = tile.alignment % 3, row = static_cast<double>(tile.alignment / 3);
  // With a frame 300 wide and a tile 100 wide, columns 0, 1 and 2 start at 0, 100 and 200. A tile
  // wider than the frame gets a negative start when centred or set right.
  const double x = column * (width - tile_width) / 2.0 + tile.offset_x;
  const double y = row * (height - tile_height) / 2.0 + tile.offset_y;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return model::ImageTile{tile_width, tile_height, x, y, tile.flip};
}

}  // namespace kestrevane::parser::drawingml

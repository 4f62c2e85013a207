/*
 * Emits Typst markup that fills a picture's frame with repeated copies of it. The picture is
 * registered through write_image, and the returned name goes into a tiling paint that fills a
 * curve, an ellipse or a rectangle of the frame's size. Mirroring is settled before the engine
 * repeats anything: flipped tiles are built into a larger unit, and the cell is that unit's size.
 * Sizes and offsets are checked before the picture is registered.
 */
#include "kestrevane/typst_gen/images/tiled_image.h"

#include <algorithm>
#include <cmath>

#include "kestrevane/typst_gen/images/images.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/custom_geometry.h"

namespace kestrevane::typst_gen::images {
namespace {

bool positive(double v) { return std::isfinite(v) && v > 0; }

// One tile, mirrored across or down as `flip` says (1 across, 2 down, 3 both).
void write_tile(std::string& out, std::string_view name, double x, double y, double width, double height, int flip) {
  out += "#place(top + left, dx: " + pt(x) + ", dy: " + pt(y) + ")[";
  // Typst scales about the centre of the content, so a factor of -100% mirrors the tile without
  // moving it off its place.
  if (flip != 0)
    out += std::string("#scale(x: ") + ((flip & 1) ? "-100%" : "100%") + ", y: " + ((flip & 2) ? "-100%" : "100%") + ")[";
  out += "#image(\"" + std::string(name) + "\", width: " + pt(width) + ", height: " + pt(height) + ", fit: \"stretch\")";
  if (flip != 0) out += "]";
  out += "]";
}

// The repeating unit: the tile, and its mirror images where every other tile is flipped.
void write_unit(std::string& out, std::string_view name, double x, double y, const model::ImageTile& tile) {
  // With flip 1 and tiles 40 wide, the plain tile stands at 0 and its mirror at 40, a unit of 80;
  // flip 3 makes a unit of two by two tiles.
  out += "#place(top + left, dx: " + pt(x) + ", dy: " + pt(y) + ")[";
  write_tile(out, name, 0, 0, tile.width, tile.height, 0);
  if (tile.flip & 1) write_tile(out, name, tile.width, 0, tile.width, tile.height, 1);
  if (tile.flip & 2) write_tile(out, name, 0, tile.height, tile.width, tile.height, 2);
  if (tile.flip == 3) write_tile(out, name, tile.width, tile.height, tile.width, tile.height, 3);
  out += "]";
}

// The tiling's cells start at the frame's corner; the first tile may lie anywhere, so each
// cell shows the four units that can reach into it.
std::string tiling_paint(std::string_view name, const model::ImageTile& tile) {
  const double cell_width = tile.width * ((tile.flip & 1) ? 2 : 1);
  const double cell_height = tile.height * ((tile.flip & 2) ? 2 : 1);
  // fmod keeps the sign of the offset, so negative results are moved up by one cell. An offset of
  // -30 in a cell 40 wide becomes 10; units then start at -30 and 10 and together cover the cell
  // from 0 to 40.
  double x = std::fmod(tile.offset_x, cell_width), y = std::fmod(tile.offset_y, cell_height);
  if (x < 0) x += cell_width;
  if (y < 0) y += cell_height;
  std::string paint = "tiling(size: (" + pt(cell_width) + ", " + pt(cell_height) + "), relative: \"parent\")[#box(width: " +
                      pt(cell_width) + ", height: " + pt(cell_height) + ", clip: true)[";
  for (const double dy : {y - cell_height, y})
    for (const double dx : {x - cell_width, x}) write_unit(paint, name, dx, dy, tile);
  return paint + "]]";
}

}  // namespace

void write_tiled_image(std::string& out, const model::Image& image, double width, double height,
                       TypstGenContext& context) {
  const model::ImageTile& tile = *image.tile;
  // Tested before write_image runs, so a frame that cannot be tiled registers no file; a zero tile
  // size would also make the fmod in tiling_paint NaN.
  const bool sizes = positive(width) && positive(height) && positive(tile.width) && positive(tile.height) &&
                     std::isfinite(tile.offset_x) && std::isfinite(tile.offset_y);
  // Qualified: lookup by the arguments would also find the block writer's write_image.
  const auto name = sizes && !image.data.empty() ? images::write_image(context, image) : std::nullopt;
  out += "#box(width: " + pt(width) + ", height: " + pt(height) + ")[";
  if (!name) {
    out += "]\n";
    return;
  }
  const std::string paint = tiling_paint(*name, tile);
  // A custom clip path wins over the corner shape; a clip path of another kind falls through to
  // it.
  const auto* custom = image.clip_path ? std::get_if<model::clip_path::Custom>(&*image.clip_path) : nullptr;
  if (custom) {
    model::shape_geometry::Custom outline{custom->sub_paths};
    if (auto bounded = shapes::bounded_geometry(outline)) outline = std::get<model::shape_geometry::Custom>(*bounded);
    // Under even-odd filling a sub-path inside another cuts a hole, whichever way either is drawn.
    out += "#curve(fill: " + paint + ", fill-rule: \"even-odd\", stroke: none";
    for (const model::SubPath& sub_path : outline.sub_paths) shapes::write_curve_polyline(out, width, height, sub_path);
    out += ")";
  } else if (image.corner_shape == model::CornerShape::Ellipse) {
    out += "#ellipse(width: " + pt(width) + ", height: " + pt(height) + ", fill: " + paint + ", stroke: none)";
  } else {
    out += "#rect(width: " + pt(width) + ", height: " + pt(height) + ", fill: " + paint + ", stroke: none";
    if (image.corner_shape == model::CornerShape::RoundedRectangle) {
      // The corner radius is a fraction of the shorter side: 0.1 on a frame of 200 by 100 gives
      // 10pt.
      const double radius = std::min(width, height) * image.corner_radius;
      if (std::isfinite(radius)) out += ", radius: " + pt(radius);
    }
    out += ")";
  }
  out += "]\n";
}

}  // namespace kestrevane::typst_gen::images

// Picture placement, clip outlines and opacity, and the polygon outlines of the presets
// that slides draw as polygons.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/image.h"

namespace kestrevane::parser::drawingml {

// Fractions of a picture's width and height.
struct RectFractions {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  bool operator==(const RectFractions&) const = default;
};

// Where the whole, uncropped image lies, in fractions of the frame that clips it.
struct ImagePlacement {
  double x = 0.0;
  double y = 0.0;
  double width = 1.0;
  double height = 1.0;
  bool operator==(const ImagePlacement&) const = default;
};

// 0 PNG, 1 JPEG, 2 GIF, 3 BMP, 4 TIFF, 5 SVG; 255 not recognised.
using ImageKind = std::uint8_t;
inline constexpr ImageKind kUnknownImageKind = 255;

struct LoadedPicture {
  std::string path;
  std::vector<std::uint8_t> bytes;
  ImageKind kind = kUnknownImageKind;
  std::string failure;  // why a picture of the unknown kind cannot be shown
  bool operator==(const LoadedPicture&) const = default;
};

ImagePlacement picture_placement(const std::optional<RectFractions>& fill_rect,
                                 const std::optional<RectFractions>& crop);

// The clip a frame's preset gives; the radius is a fraction of the shorter side.
std::pair<model::CornerShape, double> clip_kind_for_preset(const std::optional<std::string>& preset,
                                                           std::optional<double> adjust);

// The pixels the whole picture covers where it is shown, at the page resolution the
// baked effects below are made for.
struct ShownPixels {
  double width = 0.0;
  double height = 0.0;
};
// PowerPoint's own default resolution for pictures in a deck.
inline constexpr double kBakedPictureDpi = 220.0;

// PNG bytes with every alpha scaled by `opacity`; none when the image is not decodable,
// larger than the program's picture limits, or cannot be encoded. A picture larger than
// `shown` is reduced to it first.
// PNG bytes of a picture smaller than `shown` enlarged to it (to 3000 pixels a side at
// most); none for a picture as large, or one that cannot be decoded or encoded.
std::optional<std::vector<std::uint8_t>> enlarge_image_to_shown(std::span<const std::uint8_t> bytes,
                                                                const ShownPixels& shown);
// Alpha falling to nothing towards the picture's edges and its see-through parts (an
// outline baked into it), over `fraction_x` of the width across and `fraction_y` of the
// height down. None, and `shown`, as for `apply_image_opacity`.
std::optional<std::vector<std::uint8_t>> apply_image_soft_edge(std::span<const std::uint8_t> bytes, double fraction_x,
                                                               double fraction_y,
                                                               const std::optional<ShownPixels>& shown);
std::optional<std::vector<std::uint8_t>> apply_image_opacity(std::span<const std::uint8_t> bytes, double opacity,
                                                             const std::optional<ShownPixels>& shown = std::nullopt);

// PNG bytes of the picture in grey: each pixel's luma (0.299 R + 0.587 G + 0.114 B) in all
// three channels, alpha kept. None, and `shown`, as for `apply_image_opacity`.
std::optional<std::vector<std::uint8_t>> apply_image_grayscale(std::span<const std::uint8_t> bytes,
                                                               const std::optional<ShownPixels>& shown = std::nullopt);

// PNG bytes of the picture in two tones: each pixel's luma (as above) blends from `dark`
// at black to `light` at white, alpha kept. None, and `shown`, as for `apply_image_opacity`.
std::optional<std::vector<std::uint8_t>> apply_image_duotone(std::span<const std::uint8_t> bytes, model::Rgb dark,
                                                             model::Rgb light,
                                                             const std::optional<ShownPixels>& shown = std::nullopt);

// PNG bytes whose pixels outside the ellipse inscribed in the frame are transparent;
// `placed` is where the whole image lies in the frame. None, and `shown`, as for
// `apply_image_opacity`.
std::optional<std::vector<std::uint8_t>> apply_ellipse_mask(std::span<const std::uint8_t> bytes,
                                                            const ImagePlacement& placed,
                                                            const std::optional<ShownPixels>& shown = std::nullopt);

// The same for the outline of closed sub-paths (fractions of the frame), inside by the
// even-odd rule; sub-paths of fewer than three points enclose nothing. None also when the
// outline is too detailed to test every row of the picture against.
std::optional<std::vector<std::uint8_t>> apply_path_mask(std::span<const std::uint8_t> bytes,
                                                         const ImagePlacement& placed,
                                                         std::span<const model::SubPath> sub_paths,
                                                         const std::optional<ShownPixels>& shown = std::nullopt);

std::string set_svg_root_length(std::string_view svg, std::string_view attribute, double length);
std::string format_short_number(double value);
std::string join_with_comma(const std::vector<std::string>& texts);

// Outlines as closed point lists in fractions of the shape's box. Adjust values are the
// raw guide numbers (100000 the full length); one that is not finite counts as absent.
std::vector<model::Point> regular_polygon_outline(std::size_t vertices);
// Direction 0 right, 1 left, 2 up, 3 down.
std::vector<model::Point> block_arrow_outline(std::uint8_t direction, double width, double height,
                                              std::span<const double> adjust);
std::vector<model::Point> star4_outline(std::span<const double> adjust);
std::vector<model::Point> star5_outline(std::span<const double> adjust);
std::vector<model::Point> star6_outline(std::span<const double> adjust);

// The outline of the presets drawn as polygons; none for every other preset.
std::optional<std::vector<model::Point>> preset_polygon_outline(std::string_view preset, double width,
                                                                double height, std::span<const double> adjust);

}  // namespace kestrevane::parser::drawingml

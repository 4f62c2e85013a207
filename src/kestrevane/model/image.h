#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/heap_optional.h"
#include "kestrevane/model/shape.h"

namespace kestrevane::model {

// Codes 6 to 11 are further formats that the picture writer converts or
// recognises by content; the enum holds them as plain values.
enum class ImageFormat : std::uint8_t { Png = 0, Jpeg = 1, Gif = 2, Bmp = 3, Tiff = 4, Svg = 5 };

// Fractions of the picture's width or height cut off each side.
struct CropRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  bool operator==(const CropRect&) const = default;
};

namespace clip_path {

// One of the predefined outlines: codes 0 to 2, code 1 carrying `value`.
struct Preset {
  std::uint8_t code = 0;
  double value = 0.0;
  bool operator==(const Preset&) const = default;
};
struct Custom {
  std::vector<SubPath> sub_paths;
  bool operator==(const Custom&) const = default;
};

}  // namespace clip_path

using ClipPath = std::variant<clip_path::Preset, clip_path::Custom>;

enum class CornerShape : std::uint8_t { RoundedRectangle = 0, Ellipse = 1, None = 2 };

// Space before and after a picture that stands as a block.
struct ImageSpacing {
  std::optional<double> before;
  std::optional<double> after;
  // A multiple of single spacing above 1 in the picture's paragraph: its excess of the
  // mark font's single line stands below the picture's line.
  double line_multiple = 1.0;
  std::optional<std::string> line_family;
  double line_size = 0.0;
  // The section's line pitch when the picture's paragraph snaps to its grid: the picture's
  // line takes whole pitches, the picture in their middle.
  std::optional<double> grid_pitch;
  bool operator==(const ImageSpacing&) const = default;
};

// Indents of the paragraph a block picture stands in, in points.
struct ImageIndent {
  double start = 0.0;
  double end = 0.0;
  double first_line = 0.0;  // negative: hanging
  bool operator==(const ImageIndent&) const = default;
};

// A picture repeated over its frame instead of stretched: each tile's size, and where the
// first tile's top-left corner lies from the frame's, in points. Flip 1 mirrors every
// other tile across, 2 every other one down, 3 both.
struct ImageTile {
  double width = 0.0;
  double height = 0.0;
  double offset_x = 0.0;
  double offset_y = 0.0;
  std::uint8_t flip = 0;
  bool operator==(const ImageTile&) const = default;
};

struct Image {
  std::vector<std::uint8_t> data;
  std::optional<double> rotation;  // clockwise degrees; 0 is ignored
  std::optional<double> width;
  std::optional<double> height;
  HeapOptional<std::array<double, 4>> view_rect;
  HeapOptional<CropRect> crop;
  HeapOptional<Shadow> shadow;
  HeapOptional<Shadow> inner_shadow;  // inside the clip outline, under the outline
  HeapOptional<std::array<double, 3>> glow;
  HeapOptional<ClipPath> clip_path;
  CornerShape corner_shape = CornerShape::None;
  double corner_radius = 0.0;  // fraction of the shorter side
  HeapOptional<ImageSpacing> spacing;
  HeapOptional<ImageIndent> indent;
  HeapOptional<LineStyle> outline;
  HeapOptional<ImageTile> tile;
  std::uint8_t flip_horizontal = 0;
  std::uint8_t flip_vertical = 0;
  std::uint8_t alignment = kCodeNotSet;
  ImageFormat format = ImageFormat::Png;
  std::vector<std::string> text_families;  // the fonts its own text is set in (a metafile's)
  bool operator==(const Image&) const = default;
};

}  // namespace kestrevane::model

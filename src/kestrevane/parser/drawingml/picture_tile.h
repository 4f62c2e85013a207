// Picture fills that repeat the picture (a:tile) instead of stretching it over the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kestrevane/model/image.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::drawingml {

struct PictureTile {
  double offset_x = 0.0;  // pt, added after the alignment
  double offset_y = 0.0;
  double scale_x = 1.0;  // of the picture's own size
  double scale_y = 1.0;
  std::uint8_t flip = 0;       // 1 across, 2 down, 3 both
  std::uint8_t alignment = 0;  // 0 to 8: rows top, middle, bottom of columns left, centre, right
  bool operator==(const PictureTile&) const = default;
};

PictureTile read_picture_tile(const xml::Event& tag);

// The picture's own size in points: its pixels at the resolution it declares (96 dpi when
// it declares none); none for data whose size cannot be read from its header.
struct NaturalSize {
  double width = 0.0;
  double height = 0.0;
};
std::optional<NaturalSize> picture_natural_size(std::span<const std::uint8_t> bytes);

// The tiles of a picture of `natural` size over a frame of `width` × `height` pt; none
// when a size is not a positive finite number.
std::optional<model::ImageTile> lay_out_tiles(const PictureTile& tile, const NaturalSize& natural, double width,
                                              double height);

}  // namespace kestrevane::parser::drawingml

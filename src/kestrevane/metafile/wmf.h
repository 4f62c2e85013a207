// Placeable Windows Metafiles to SVG: polygons filled and outlined with solid brushes
// and pens, and the bitmaps the metafile stretches into its window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrevane::metafile {

// None when the bytes are not a placeable metafile, a record fails, or nothing is drawn.
std::optional<std::string> convert_wmf_to_svg(std::span<const std::uint8_t> bytes);

}  // namespace kestrevane::metafile

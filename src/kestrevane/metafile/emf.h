// Enhanced Metafiles to SVG, in the metafile's logical units: filled and outlined
// polygons, polylines, Bézier paths, rectangles, ellipses, arcs, chords and pies, text,
// bitmaps, and the clip rectangles they are drawn in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrevane::metafile {

// None when the bytes are not a metafile, a record is malformed, or nothing is drawn.
std::optional<std::string> convert_emf_to_svg(std::span<const std::uint8_t> bytes);

}  // namespace kestrevane::metafile

// Enhanced Metafiles to SVG, in the metafile's logical units: filled and outlined
// polygons, polylines, Bézier paths, rectangles, ellipses, arcs, chords and pies, text,
// bitmaps, and the clip rectangles they are drawn in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrevane::metafile {

// The families a text of the metafile is set in, in the order to try them, from its face
// and its characters; none keeps the face alone.
using TextFamilies = std::function<std::vector<std::string>(std::string_view face, std::string_view text)>;

// None when the bytes are not a metafile, a record is malformed, or nothing is drawn.
std::optional<std::string> convert_emf_to_svg(std::span<const std::uint8_t> bytes,
                                              const TextFamilies& families = nullptr);

}  // namespace kestrevane::metafile

// Enhanced Metafiles to SVG: solid-filled and outlined polygons, polylines and Bézier
// paths, in the metafile's logical units.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrevane::metafile {

// None when the bytes are not a metafile, a record is malformed, or nothing is drawn.
std::optional<std::string> convert_emf_to_svg(std::span<const std::uint8_t> bytes);

}  // namespace kestrevane::metafile

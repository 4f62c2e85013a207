// Placeable Windows Metafiles to SVG: polygons filled and outlined with solid brushes
// and pens, lines, text in the fonts it selects, and the bitmaps the metafile stretches
// into its window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "kestrevane/metafile/emf.h"

namespace kestrevane::metafile {

// None when the bytes are not a placeable metafile, a record fails, or nothing is drawn.
// Text takes the families `families` gives for its face, when given.
std::optional<std::string> convert_wmf_to_svg(std::span<const std::uint8_t> bytes,
                                              const TextFamilies& families = nullptr);

}  // namespace kestrevane::metafile

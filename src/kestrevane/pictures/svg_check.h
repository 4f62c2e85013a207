// What an SVG may ask of the engine's SVG reader before it is handed over. The reader
// clones every <use> target and expands internal entities, follows links to files and
// decodes embedded pictures: a small file could ask for billions of elements or for a
// picture past the picture limits, and one failure there fails the whole compilation.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace kestrevane::pictures {

// Elements once every <use> is expanded, counted from the root.
inline constexpr std::uint64_t kMaxSvgExpandedElements = 1'000'000;
inline constexpr std::size_t kMaxSvgDepth = 256;
// Elements drawn through a filter once every <use> is expanded: the engine rasterises each
// over its filter region, and 200 blurred rectangles took minutes.
inline constexpr std::uint64_t kMaxSvgFilteredElements = 16;
// Bytes the internal entities of a document can add once expanded.
inline constexpr std::uint64_t kMaxSvgEntityBytes = 16ull * 1024 * 1024;

// Fails with the reason when the SVG nests or expands past the bounds above (filtered
// elements included), declares an
// external or nested entity, links a picture that is not embedded in it, or embeds a
// picture the picture limits refuse.
qv::base::Result<void> check_svg_for_engine(std::string_view svg);

}  // namespace kestrevane::pictures

// Filter effects the engine can draw in bounded time. The engine rasterises each filter at
// print size, and erode and dilate cost the square of their radius for every pixel: one
// dilation of a large radius took minutes. Those effects, and convolution kernels past
// 5 x 5, are drawn as their input instead; turbulence keeps the octaves that still show.
#pragma once

#include <string>
#include <string_view>

namespace kestrevane::pictures {

inline constexpr unsigned kMaxSvgConvolveEntries = 25;
inline constexpr unsigned kMaxSvgTurbulenceOctaves = 8;

// The SVG with those primitives bounded; the same bytes when it has none (or does not parse).
std::string bounded_svg_filters(std::string_view svg);

}  // namespace kestrevane::pictures

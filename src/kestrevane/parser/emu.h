/*
 * Converts lengths from whole EMU to points, keeping fractions of a point.
 */
#pragma once

#include <cstdint>

namespace kestrevane::parser {

inline constexpr double kEmuPerPoint = 12700.0;

constexpr double emu_to_points(std::int64_t emu) { return static_cast<double>(emu) / kEmuPerPoint; }

}  // namespace kestrevane::parser

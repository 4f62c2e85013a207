#pragma once

#include <cstdint>

namespace kestrevane::model {

// A colour of the model; transparency, where kept, is a separate opacity.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// A flag that one style can leave unset so that another style shows through.
enum class TriState : std::uint8_t { Off = 0, On = 1, NotSet = 2 };

// The "not set" value of the one-byte codes that have one.
inline constexpr std::uint8_t kCodeNotSet = 255;

struct Point {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const Point&) const = default;
};

// Four distances in the order the writers list them.
struct Insets {
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  double left = 0.0;
  bool operator==(const Insets&) const = default;
};

}  // namespace kestrevane::model

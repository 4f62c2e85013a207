/*
 * Composes the transform from logical units to device pixels. The setters keep the earlier state
 * when a number is out of range, so what is stored stays fit to divide by and to combine. The page
 * scales are worked out only when page_to_device() is called, from the mapping mode, extents,
 * origins and resolution then in force, so those setters can come in any order.
 */
#include "kestrevane/metafile/emf_space.h"

#include <algorithm>
#include <cmath>

namespace kestrevane::metafile {
namespace {

constexpr std::uint32_t kMapText = 1;
constexpr std::uint32_t kMapIsotropic = 7;
constexpr std::uint32_t kMapAnisotropic = 8;

constexpr std::uint32_t kWorldIdentity = 1;
constexpr std::uint32_t kWorldLeftMultiply = 2;
constexpr std::uint32_t kWorldRightMultiply = 3;
constexpr std::uint32_t kWorldSet = 4;

// Numbers past this make no drawing anyone meant, and would overflow once combined.
constexpr double kMaxMagnitude = 1e9;

bool space_usable(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxMagnitude; }

// A zero determinant means the plane collapses to a line or a point, and the transform cannot be
// undone.
bool space_usable(const Affine& m) {
  for (const double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
    if (!space_usable(v)) return false;
  }
  const double det = m.a * m.d - m.b * m.c;
  return std::isfinite(det) && det != 0;
}

// Millimetres per logical unit of the fixed mapping modes; 0 for the others.
double millimetres_per_unit(std::uint32_t mode) {
  switch (mode) {
    case 2: return 0.1;          // MM_LOMETRIC
    case 3: return 0.01;         // MM_HIMETRIC
    case 4: return 0.254;        // MM_LOENGLISH
    case 5: return 0.0254;       // MM_HIENGLISH
    case 6: return 25.4 / 1440;  // MM_TWIPS
    default: return 0;
  }
}

}  // namespace

// A matrix product, so the order counts: a doubling after a shift by 10 in x gives e = 20, while
// the shift after the doubling gives e = 10.
Affine Affine::after(const Affine& first) const {
  return Affine{a * first.a + c * first.b,     b * first.a + d * first.b,
                a * first.c + c * first.d,     b * first.c + d * first.d,
                a * first.e + c * first.f + e, b * first.e + d * first.f + f};
}

bool Affine::is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }

// Scales of 2 and 8 give 4.
double Affine::scale() const { return std::sqrt(std::fabs(a * d - b * c)); }

void EmfSpace::set_device_resolution(double pixels_per_mm_x, double pixels_per_mm_y) {
  if (space_usable(pixels_per_mm_x) && space_usable(pixels_per_mm_y) && pixels_per_mm_x > 0 && pixels_per_mm_y > 0) {
    pixels_per_mm_x_ = pixels_per_mm_x;
    pixels_per_mm_y_ = pixels_per_mm_y;
  }
}

void EmfSpace::set_map_mode(std::uint32_t mode) {
  if (mode >= kMapText && mode <= kMapAnisotropic) map_mode_ = mode;
}

void EmfSpace::set_window_origin(double x, double y) {
  if (!space_usable(x) || !space_usable(y)) return;
  window_x_ = x;
  window_y_ = y;
}

void EmfSpace::set_window_extent(double cx, double cy) {
  // A zero extent is refused because page_to_device() divides by the window's, and a zero viewport
  // extent would flatten the drawing.
  if (!space_usable(cx) || !space_usable(cy) || cx == 0 || cy == 0) return;
  window_cx_ = cx;
  window_cy_ = cy;
}

void EmfSpace::set_viewport_origin(double x, double y) {
  if (!space_usable(x) || !space_usable(y)) return;
  viewport_x_ = x;
  viewport_y_ = y;
}

void EmfSpace::set_viewport_extent(double cx, double cy) {
  if (!space_usable(cx) || !space_usable(cy) || cx == 0 || cy == 0) return;
  viewport_cx_ = cx;
  viewport_cy_ = cy;
}

bool EmfSpace::set_world(const Affine& world) {
  if (!space_usable(world)) return false;
  world_ = world;
  return true;
}

// Identity ignores `change`; the other known modes go through set_world(), so a product past the
// limits is refused and the old transform stays.
bool EmfSpace::modify_world(const Affine& change, std::uint32_t mode) {
  switch (mode) {
    case kWorldIdentity: world_ = Affine{}; return true;
    // The change comes first, then what was there; or the other way round.
    case kWorldLeftMultiply: return set_world(world_.after(change));
    case kWorldRightMultiply: return set_world(change.after(world_));
    case kWorldSet: return set_world(change);
    default: return false;
  }
}

Affine EmfSpace::page_to_device() const {
  double sx = 1, sy = 1;
  // In mode 2 at the default resolution, 254 units are 25.4 mm, or 96 pixels.
  if (const double mm = millimetres_per_unit(map_mode_); mm > 0) {
    // The fixed modes count up the page.
    sx = mm * pixels_per_mm_x_;
    sy = -mm * pixels_per_mm_y_;
  } else if (map_mode_ == kMapIsotropic || map_mode_ == kMapAnisotropic) {
    sx = viewport_cx_ / window_cx_;
    sy = viewport_cy_ / window_cy_;
    if (map_mode_ == kMapIsotropic) {
      // One unit is as long both ways: the smaller scale wins, each keeps its sign.
      const double both = std::min(std::fabs(sx), std::fabs(sy));
      // Scales of 2 and -0.5 become 0.5 and -0.5.
      sx = std::copysign(both, sx);
      sy = std::copysign(both, sy);
    }
  }
  // The offsets bring the window's origin onto the viewport's: with sx 0.5, window x 10 and
  // viewport x 0, the offset is -5 and x = 10 lands on 0.
  return Affine{sx, 0, 0, sy, viewport_x_ - sx * window_x_, viewport_y_ - sy * window_y_};
}

}  // namespace kestrevane::metafile

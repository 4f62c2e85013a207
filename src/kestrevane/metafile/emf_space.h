// The coordinate spaces of a metafile's device context: the world transform, then the
// mapping mode's window and viewport, from logical units to device pixels.
#pragma once

#include <cstdint>

namespace kestrevane::metafile {

// x' = a x + c y + e, y' = b x + d y + f, as SVG's matrix(a b c d e f).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  double x(double px, double py) const { return a * px + c * py + e; }
  double y(double px, double py) const { return b * px + d * py + f; }
  // This one applied after `first`.
  Affine after(const Affine& first) const;
  bool is_identity() const;
  // How much the transform scales lengths: the square root of its area scale.
  double scale() const;
};

class EmfSpace {
 public:
  // Device pixels per millimetre, from the metafile's header, for the metric and
  // English mapping modes.
  void set_device_resolution(double pixels_per_mm_x, double pixels_per_mm_y);
  void set_map_mode(std::uint32_t mode);
  void set_window_origin(double x, double y);
  void set_window_extent(double cx, double cy);
  void set_viewport_origin(double x, double y);
  void set_viewport_extent(double cx, double cy);
  // False, leaving the transform as it was, for one that is singular or not finite.
  bool set_world(const Affine& world);
  bool modify_world(const Affine& change, std::uint32_t mode);

  const Affine& world() const { return world_; }
  // Page space to device space.
  Affine page_to_device() const;
  Affine logical_to_device() const { return page_to_device().after(world_); }

 private:
  std::uint32_t map_mode_ = 1;
  double pixels_per_mm_x_ = 96 / 25.4, pixels_per_mm_y_ = 96 / 25.4;
  double window_x_ = 0, window_y_ = 0, window_cx_ = 1, window_cy_ = 1;
  double viewport_x_ = 0, viewport_y_ = 0, viewport_cx_ = 1, viewport_cy_ = 1;
  Affine world_;
};

}  // namespace kestrevane::metafile

/*
 * Resizes and moves the main window between its collapsed, expanded and tour forms, starts drags
 * and ends the program. The window commands do nothing and succeed when there is no window.
 * Expanding works in logical units, while the tour works in physical pixels and keeps the earlier
 * bounds in shared state behind a lock. Entering the tour saves those bounds and leaving it
 * restores them, so the two calls belong together. Failed size or position queries are mostly
 * returned, but failures to resize or move are ignored.
 */
#include "app/window_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/numeric_cast.h"

namespace qv::app {
namespace {

// A failed query counts as not minimised, so the command goes ahead.
bool minimized(Window& window) { return window.is_minimized().value_or(false); }

double scale_of(Window& window) { return window.scale_factor().value_or(1.0); }

std::int32_t to_i32(double value) { return base::saturating_cast<std::int32_t>(value); }
std::int32_t to_i32(std::int64_t value) { return base::saturating_cast<std::int32_t>(value); }
// Negative sizes become 0 instead of wrapping to huge ones.
std::uint32_t to_u32(std::int32_t value) { return base::saturating_cast<std::uint32_t>(value); }

// Centres the tour size on the widget and keeps it on the window's monitor.
PhysicalPosition tour_position(Window& window, PhysicalPosition pos, PhysicalSize size, std::int32_t tw,
                               std::int32_t th) {
  // Worked out in 64 bits so that the sums cannot overflow. A widget at x 1000, 120 wide, with a
  // tour 440 wide gives 1000 + 60 - 220 = 840.
  std::int64_t nx = std::int64_t{pos.x} + std::int64_t{size.width} / 2 - std::int64_t{tw} / 2;
  std::int64_t ny = std::int64_t{pos.y} + std::int64_t{size.height} / 2 - std::int64_t{th} / 2;
  if (auto monitor = window.current_monitor(); monitor && monitor->has_value()) {
    const Monitor& m = **monitor;
    const std::int64_t mx = m.position.x;
    const std::int64_t my = m.position.y;
    // std::clamp needs an upper bound no lower than the lower one. A monitor at 0 and 1920 wide
    // allows 0 to 1480 for a 440 tour; one only 400 wide would give -40, so max raises it to 0 and
    // the left edge stays visible.
    nx = std::clamp(nx, mx, std::max(mx, mx + std::int64_t{m.size.width} - tw));
    ny = std::clamp(ny, my, std::max(my, my + std::int64_t{m.size.height} - th));
  }
  return {to_i32(nx), to_i32(ny)};
}

base::Result<void> enter_tour(Window& window, TourBounds& saved) {
  const double s = scale_of(window);
  const auto pos = window.outer_position();
  if (!pos) return base::fail(pos.error());
  const auto size = window.inner_size();
  if (!size) return base::fail(size.error());
  const std::int32_t tw = to_i32(kTourWidth * s);
  const std::int32_t th = to_i32(kTourHeight * s);
  // Bounds are saved only on the first entry; a repeated call would otherwise overwrite them with
  // the tour's own. A repeat also leaves the window alone if it is already about tour width: at
  // scale 1.5 the tour is 660 wide, and 656 or more is enough.
  if (!saved.saved) {
    saved = TourBounds{true, pos->x, pos->y, size->width, size->height};
  } else if (std::int64_t{size->width} >= std::int64_t{tw} - 4) {
    return base::ok();
  }
  const PhysicalPosition target = tour_position(window, *pos, *size, tw, th);
  (void)window.set_physical_size(to_u32(tw), to_u32(th));
  (void)window.set_physical_position(target.x, target.y);
  return base::ok();
}

void leave_tour(Window& window, TourBounds& saved) {
  if (!saved.saved) return;
  // Cleared so that a second leave does nothing and the next entry saves new bounds.
  saved.saved = false;
  (void)window.set_physical_size(saved.width, saved.height);
  (void)window.set_physical_position(saved.x, saved.y);
}

}  // namespace

base::Result<void> set_window_expanded(App& app, bool expanded) {
  Window* window = app.shell().main_window();
  if (window == nullptr) return base::ok();
  // Only expanding is skipped while minimised; collapsing still goes through.
  if (expanded && minimized(*window)) return base::ok();
  const double s = scale_of(*window);
  const auto size = window->inner_size();
  if (!size) return base::fail(size.error());
  const double side = expanded ? kExpandedSide : kCollapsedSide;
  const double w = size->width / s;
  const double h = size->height / s;
  // The tolerance ignores small differences such as those left by pixel rounding. Growing from 120
  // to 320 moves the window by (120 - 320) * 0.5 = -100 on both axes.
  if (std::abs(w - side) > 2.0 || std::abs(h - side) > 2.0) {
    // Keeps the centre where it was, so the orb stays under the pointer.
    if (const auto pos = window->outer_position()) {
      (void)window->set_logical_position(pos->x / s + (w - side) * 0.5, pos->y / s + (h - side) * 0.5);
    }
    (void)window->set_logical_size(side, side);
  }
  return base::ok();
}

base::Result<void> set_tour_window(App& app, bool active) {
  Window* window = app.shell().main_window();
  if (window == nullptr) return base::ok();
  if (active && minimized(*window)) return base::ok();
  // Held until the command returns, so checking, saving and restoring the bounds cannot interleave
  // with another tour call.
  auto lock = app.tour_bounds().lock();
  if (lock.poisoned()) return base::fail("poisoned lock: another task failed inside");
  if (active) return enter_tour(*window, lock.value());
  leave_tour(*window, lock.value());
  return base::ok();
}

base::Result<void> start_drag(App& app) {
  Window* window = app.shell().main_window();
  if (window == nullptr) return base::ok();
  return window->start_dragging();
}

void quit_app(App& app) { app.shell().exit(0); }

}  // namespace qv::app

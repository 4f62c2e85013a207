// What the backend needs of the window shell. The window build implements these on GTK;
// tests and the headless driver use fakes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace qv::app {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct Monitor {
  PhysicalPosition position;
  PhysicalSize size;
};

// The widget window "main". Every query may fail with the shell's own text.
class Window {
 public:
  virtual ~Window() = default;
  virtual base::Result<bool> is_minimized() = 0;
  virtual base::Result<double> scale_factor() = 0;
  virtual base::Result<PhysicalSize> inner_size() = 0;
  virtual base::Result<PhysicalPosition> outer_position() = 0;
  // Nothing when the window is on no monitor.
  virtual base::Result<std::optional<Monitor>> current_monitor() = 0;
  virtual base::Result<void> set_logical_size(double width, double height) = 0;
  virtual base::Result<void> set_logical_position(double x, double y) = 0;
  virtual base::Result<void> set_physical_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual base::Result<void> set_physical_position(std::int32_t x, std::int32_t y) = 0;
  virtual base::Result<void> set_always_on_top(bool on_top) = 0;
  virtual base::Result<void> start_dragging() = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Nothing when the window does not exist.
  virtual Window* main_window() = 0;
  // Sends an event to every web view. Called on the main loop.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
  // Ends the event loop with `code`.
  virtual void exit(int code) = 0;
  // The native dialogs. Called on a blocking-pool thread; they wait for the user.
  virtual std::optional<std::filesystem::path> pick_folder() = 0;
  virtual std::optional<std::filesystem::path> pick_image_file() = 0;
};

// The desktop around the program: the file manager and the browser.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Shows `path` selected in the file manager; problems go to standard error only.
  virtual void reveal(const std::filesystem::path& path) = 0;
  // Opens a web address in the default browser; the error is the system's text.
  virtual base::Result<void> open_uri(const std::string& uri) = 0;
};

}  // namespace qv::app

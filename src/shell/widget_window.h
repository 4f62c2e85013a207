// The widget window "main": a frameless, transparent GTK window holding the web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/shell.h"
#include "ui/app_config.h"

namespace qv::shell {

class WidgetWindow final : public app::Window {
 public:
  // Creates the window and its web view from `config`; nothing is shown yet.
  WidgetWindow(const ui::WindowConfig& config, WebKitWebContext* context, WebKitUserContentManager* content);
  WidgetWindow(const WidgetWindow&) = delete;
  WidgetWindow& operator=(const WidgetWindow&) = delete;
  ~WidgetWindow() override;

  GtkWindow* gtk() const { return window_; }
  WebKitWebView* view() const { return view_; }
  void show();

  base::Result<bool> is_minimized() override;
  base::Result<double> scale_factor() override;
  base::Result<app::PhysicalSize> inner_size() override;
  base::Result<app::PhysicalPosition> outer_position() override;
  base::Result<std::optional<app::Monitor>> current_monitor() override;
  base::Result<void> set_logical_size(double width, double height) override;
  base::Result<void> set_logical_position(double x, double y) override;
  base::Result<void> set_physical_size(std::uint32_t width, std::uint32_t height) override;
  base::Result<void> set_physical_position(std::int32_t x, std::int32_t y) override;
  base::Result<void> set_always_on_top(bool on_top) override;
  base::Result<void> start_dragging() override;

 private:
  struct Press {
    int button = 0;
    int root_x = 0;
    int root_y = 0;
    std::uint32_t time = 0;
  };

  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
  int scale() const;
  void pin_size(int width, int height);

  GtkWindow* window_ = nullptr;  // owned: destroyed with this object
  WebKitWebView* view_ = nullptr;  // owned by window_
  bool resizable_ = false;
  std::optional<Press> press_;  // the pointer button held over the page, if any
};

}  // namespace qv::shell

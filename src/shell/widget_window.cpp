/*
 * Wraps a GTK window with a web view as its only child and converts between the logical units GTK
 * works in and the physical pixels callers may use. Physical setters divide by the scale factor
 * and go through the logical setters, which validate and round; getters multiply by the scale
 * instead. Queries that need the underlying GDK window fail until the widget is realised, which
 * show() brings about. Button handlers on the view remember the last press, because a window drag
 * can only be started from one.
 */
#include "shell/widget_window.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/numeric_cast.h"

namespace qv::shell {
namespace {

// Rounds halves away from zero, so 400.5 gives 401 and -7.5 gives -8; values beyond the int range
// are clamped to its ends.
int to_int(double value) { return base::saturating_cast<int>(std::round(value)); }

// Turns a missing GDK window into an error the callers pass on. The returned pointer is borrowed
// from the widget.
base::Result<GdkWindow*> realised(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr) return base::fail("the window is not realised");
  return gdk;
}

void make_transparent(GtkWindow* window, WebKitWebView* view) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  // The visual has to be chosen before the window is realised, so this runs from the constructor.
  // Without an RGBA visual on the screen the window keeps its default one.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), rgba);
  // Stops GTK from painting the theme's background behind the page, which would hide the
  // transparency.
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  const GdkRGBA clear{0.0, 0.0, 0.0, 0.0};
  webkit_web_view_set_background_color(view, &clear);
  // Drawn without compositing, the engine paints each change over the last frame and
  // never clears what a transparent page leaves: every animation frame, caption and
  // tab would stay behind as a ghost. Its compositor starts each frame clear, also
  // through a software rasteriser where the machine has no GPU; it needs GDK's GL and
  // the engine's DMA-BUF renderer, so neither is turned off.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
}

void configure_view(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
}

}  // namespace

WidgetWindow::WidgetWindow(const ui::WindowConfig& config, WebKitWebContext* context,
                           WebKitUserContentManager* content) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // GTK holds a reference of its own to a toplevel; this one keeps window_ valid until the
  // destructor drops it.
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_decorated(window_, config.decorations ? TRUE : FALSE);
  // GTK's own fixed size cannot shrink again once grown; equal minimum and maximum sizes
  // keep the user from resizing while the commands still can.
  resizable_ = config.resizable;
  if (!resizable_) pin_size(to_int(config.width), to_int(config.height));
  gtk_window_set_keep_above(window_, config.always_on_top ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_focus_on_map(window_, config.focused ? TRUE : FALSE);
  gtk_window_set_default_size(window_, to_int(config.width), to_int(config.height));

  // Both properties can only be given at construction, hence g_object_new. The view starts with a
  // floating reference, which the container takes over when it is added below.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       nullptr));
  configure_view(view_);
  if (config.transparent) make_transparent(window_, view_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(view_, "button-press-event", G_CALLBACK(&WidgetWindow::on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(&WidgetWindow::on_button_release), this);
}

WidgetWindow::~WidgetWindow() {
  // The handlers carry this object as their data, so they are disconnected before the destruction
  // of the window takes the view down with it.
  g_signal_handlers_disconnect_by_data(view_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
}

void WidgetWindow::pin_size(int width, int height) {
  GdkGeometry limits{};
  limits.min_width = limits.max_width = width;
  limits.min_height = limits.max_height = height;
  gtk_window_set_geometry_hints(window_, nullptr, &limits, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void WidgetWindow::show() { gtk_widget_show_all(GTK_WIDGET(window_)); }

gboolean WidgetWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<WidgetWindow*>(self);
  // A double click also delivers GDK_2BUTTON_PRESS after the ordinary press; only ordinary presses
  // are recorded. Returning FALSE lets the web view handle the event as well.
  if (event->type == GDK_BUTTON_PRESS) {
    window->press_ = Press{static_cast<int>(event->button), to_int(event->x_root), to_int(event->y_root), event->time};
  }
  return FALSE;
}

gboolean WidgetWindow::on_button_release(GtkWidget*, GdkEventButton*, gpointer self) {
  static_cast<WidgetWindow*>(self)->press_.reset();
  return FALSE;
}

int WidgetWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

base::Result<bool> WidgetWindow::is_minimized() {
  auto gdk = realised(window_);
  if (!gdk) return std::move(gdk).take_error();
  return (gdk_window_get_state(*gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

base::Result<double> WidgetWindow::scale_factor() { return static_cast<double>(scale()); }

base::Result<app::PhysicalSize> WidgetWindow::inner_size() {
  int w = 0;
  int h = 0;
  gtk_window_get_size(window_, &w, &h);
  // GTK reports logical units. The product is formed in 64 bits, so a large size is clamped by the
  // cast rather than overflowing: 400 x 300 at scale 2 gives 800 x 600.
  const int s = scale();
  return app::PhysicalSize{base::saturating_cast<std::uint32_t>(std::int64_t{w} * s),
                           base::saturating_cast<std::uint32_t>(std::int64_t{h} * s)};
}

base::Result<app::PhysicalPosition> WidgetWindow::outer_position() {
  auto gdk = realised(window_);
  if (!gdk) return std::move(gdk).take_error();
  int x = 0;
  int y = 0;
  gtk_window_get_position(window_, &x, &y);
  const int s = scale();
  return app::PhysicalPosition{base::saturating_cast<std::int32_t>(std::int64_t{x} * s),
                               base::saturating_cast<std::int32_t>(std::int64_t{y} * s)};
}

base::Result<std::optional<app::Monitor>> WidgetWindow::current_monitor() {
  auto gdk = realised(window_);
  if (!gdk) return std::move(gdk).take_error();
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(*gdk), *gdk);
  // An empty optional means no monitor was found, which is a successful answer, unlike the error
  // for an unrealised window.
  if (monitor == nullptr) return std::optional<app::Monitor>();
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // Uses the monitor's own scale, not the window's; the 64-bit type also widens the products
  // below.
  const std::int64_t s = std::max(1, gdk_monitor_get_scale_factor(monitor));
  app::Monitor m;
  m.position = {base::saturating_cast<std::int32_t>(area.x * s), base::saturating_cast<std::int32_t>(area.y * s)};
  m.size = {base::saturating_cast<std::uint32_t>(area.width * s), base::saturating_cast<std::uint32_t>(area.height * s)};
  return std::optional<app::Monitor>(m);
}

base::Result<void> WidgetWindow::set_logical_size(double width, double height) {
  // Written as negated comparisons so that NaN, for which every comparison is false, is refused
  // too.
  if (!(width >= 1.0) || !(height >= 1.0)) return base::fail("the window size must be at least 1 x 1");
  const int w = to_int(width);
  const int h = to_int(height);
  // The old limits would hold the window at its previous size, so they move to the new one before
  // the resize.
  if (!resizable_) pin_size(w, h);
  gtk_window_resize(window_, w, h);
  return base::ok();
}

base::Result<void> WidgetWindow::set_logical_position(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return base::fail("the window position is not a number");
  gtk_window_move(window_, to_int(x), to_int(y));
  return base::ok();
}

base::Result<void> WidgetWindow::set_physical_size(std::uint32_t width, std::uint32_t height) {
  const double s = scale();
  // Rounding can shift the result: 801 pixels at scale 2 become 400.5, then 401 logical units,
  // which inner_size reports as 802. One pixel at scale 2 is 0.5 and is refused.
  return set_logical_size(width / s, height / s);
}

base::Result<void> WidgetWindow::set_physical_position(std::int32_t x, std::int32_t y) {
  const double s = scale();
  return set_logical_position(x / s, y / s);
}

base::Result<void> WidgetWindow::set_always_on_top(bool on_top) {
  gtk_window_set_keep_above(window_, on_top ? TRUE : FALSE);
  return base::ok();
}

base::Result<void> WidgetWindow::start_dragging() {
  if (!press_) return base::fail("no pointer button is held on the window");
  gtk_window_begin_move_drag(window_, press_->button, press_->root_x, press_->root_y, press_->time);
  // The window manager takes over the pointer during the move, so the release may not reach the
  // view. Clearing the press here means another drag needs a new press.
  press_.reset();
  return base::ok();
}

}  // namespace qv::shell

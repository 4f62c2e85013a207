// Files dragged from the desktop onto the window reach the page as drop events (enter,
// over, drop with the paths, leave); other drags are left to the web view.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv::shell {

class Drops {
 public:
  // `send` runs a script in the page.
  Drops(GtkWidget* view, std::function<void(const std::string&)> send);
  Drops(const Drops&) = delete;
  Drops& operator=(const Drops&) = delete;
  ~Drops();

 private:
  enum class Waiting { nothing, enter, drop };

  static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext* context, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                      guint time, gpointer self);
  static gboolean flush_leave(gpointer self);

  GtkWidget* view_;
  std::function<void(const std::string&)> send_;
  bool inside_ = false;
  Waiting waiting_ = Waiting::nothing;
  bool leave_pending_ = false;
  unsigned leave_source_ = 0;
  int x_ = 0;
  int y_ = 0;
  std::vector<std::filesystem::path> paths_;
};

}  // namespace qv::shell

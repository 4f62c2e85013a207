/*
 * Turns GTK's drag signals on one widget into scripts for the page. The first motion of a file
 * drag asks for the URI list; when it arrives, the enter event goes out with the paths, and later
 * motions send over events. A drop asks for the list again and finishes the drag once that has
 * arrived. Because data comes asynchronously, waiting_ records which request is open, and a leave
 * is held back until an idle callback confirms it.
 */
#include "shell/drops.h"

#include "shell/protocol.h"

namespace qv::shell {
namespace {

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GdkDragContext* context) {
  for (GList* it = gdk_drag_context_list_targets(context); it != nullptr; it = it->next) {
    if (GDK_POINTER_TO_ATOM(it->data) == uri_list()) return true;
  }
  return false;
}

std::vector<std::filesystem::path> paths_of(GtkSelectionData* data) {
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(data)) {
    for (gchar** it = list; *it != nullptr; ++it) uris.emplace_back(*it);
    g_strfreev(list);
  }
  return paths_of_uri_list(uris);
}

}  // namespace

Drops::Drops(GtkWidget* view, std::function<void(const std::string&)> send) : view_(view), send_(std::move(send)) {
  // Connected before the web view's own handlers, which then never see a file drag.
  g_signal_connect(view_, "drag-motion", G_CALLBACK(&Drops::on_motion), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(&Drops::on_drop), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(&Drops::on_leave), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(&Drops::on_data), this);
}

Drops::~Drops() {
  // The idle callback holds a bare pointer to this object, so it must be removed before the object
  // goes.
  if (leave_source_ != 0) g_source_remove(leave_source_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

gboolean Drops::on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self) {
  auto* drops = static_cast<Drops*>(self);
  if (!offers_files(context)) return FALSE;
  // Motion means the pointer is still here, so a leave that has not been flushed is called off and
  // the drag goes on without a second enter.
  drops->leave_pending_ = false;
  drops->x_ = x;
  drops->y_ = y;
  if (!drops->inside_) {
    drops->inside_ = true;
    drops->paths_.clear();
    drops->waiting_ = Waiting::enter;
    gtk_drag_get_data(widget, context, uri_list(), time);
  } else if (drops->waiting_ == Waiting::nothing) {
    drops->send_(drop_script(DropKind::over, drops->paths_, x, y));
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean Drops::on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self) {
  auto* drops = static_cast<Drops*>(self);
  if (!offers_files(context)) return FALSE;
  // GTK reports the pointer leaving right before every drop; that leave is no leave.
  drops->leave_pending_ = false;
  drops->x_ = x;
  drops->y_ = y;
  drops->waiting_ = Waiting::drop;
  gtk_drag_get_data(widget, context, uri_list(), time);
  return TRUE;
}

void Drops::on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self) {
  auto* drops = static_cast<Drops*>(self);
  if (!offers_files(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // The leave is only noted here. If a drop follows at once, on_drop clears the mark and the idle
  // callback then finds nothing to send.
  drops->leave_pending_ = true;
  if (drops->leave_source_ == 0) drops->leave_source_ = g_idle_add(&Drops::flush_leave, drops);
}

gboolean Drops::flush_leave(gpointer self) {
  auto* drops = static_cast<Drops*>(self);
  // GLib drops the source when this returns, so the id is cleared first; otherwise the destructor
  // would remove a source already gone and a later leave would schedule none.
  drops->leave_source_ = 0;
  if (drops->leave_pending_) {
    drops->leave_pending_ = false;
    drops->inside_ = false;
    drops->waiting_ = Waiting::nothing;
    drops->send_(drop_script(DropKind::leave, {}, drops->x_, drops->y_));
  }
  return G_SOURCE_REMOVE;
}

void Drops::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                    guint time, gpointer self) {
  auto* drops = static_cast<Drops*>(self);
  // Data that no handler here is waiting for is passed on to the web view.
  if (drops->waiting_ == Waiting::nothing) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const Waiting waited = drops->waiting_;
  // Reset before sending, so that the next motion can report over again.
  drops->waiting_ = Waiting::nothing;
  if (waited == Waiting::enter) {
    drops->paths_ = paths_of(data);
    drops->send_(drop_script(DropKind::enter, drops->paths_, drops->x_, drops->y_));
    return;
  }
  const std::vector<std::filesystem::path> paths = paths_of(data);
  drops->inside_ = false;
  drops->send_(drop_script(DropKind::drop, paths, drops->x_, drops->y_));
  // A drop without local paths is still sent to the page but reported to the source as failed. The
  // second flag is FALSE so the source keeps its files: this is a copy, not a move.
  gtk_drag_finish(context, paths.empty() ? FALSE : TRUE, FALSE, time);
}

}  // namespace qv::shell

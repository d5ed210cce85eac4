#include "shell/gtk/file_drop.h"

#include <string>

#include "shell/dropped_files.h"

namespace kx::shell::gtk {
namespace {

struct DropTarget {
  EventSink& events;
  bool over = false;

  void set_over(bool now) {
    if (over == now) return;
    over = now;
    events.emit(kFileDragEvent, now ? R"({"over":true})" : R"({"over":false})");
  }
};

// Called only for drags that offer a URI list (GTK checks the targets first).
gboolean on_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self) {
  static_cast<DropTarget*>(self)->set_over(true);
  return TRUE;
}

// Also comes just before a drop.
void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  static_cast<DropTarget*>(self)->set_over(false);
}

void on_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer self) {
  auto* target = static_cast<DropTarget*>(self);
  target->set_over(false);
  const gint length = gtk_selection_data_get_length(data);
  if (length <= 0) return;
  const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
  const DroppedFiles files = paths_from_uri_list(std::string_view(bytes, static_cast<std::size_t>(length)));
  if (files.paths.empty() && files.refused == 0) return;
  target->events.emit(kFilesDroppedEvent, dropped_files_json(files));
}

}  // namespace

void accept_file_drops(GtkWidget* window, WebKitWebView* view, EventSink& events) {
  // The web view would otherwise take the drop itself and try to open the file.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  static const GtkTargetEntry kUriList[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  // GTK answers the drag, asks for the data on a drop and finishes the drop.
  gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, kUriList, 1, GDK_ACTION_COPY);
  auto* target = new DropTarget{events};
  g_signal_connect(window, "drag-motion", G_CALLBACK(on_motion), target);
  g_signal_connect(window, "drag-leave", G_CALLBACK(on_leave), target);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(on_data_received), target);
}

}  // namespace kx::shell::gtk

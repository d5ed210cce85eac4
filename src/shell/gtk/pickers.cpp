#include "shell/gtk/pickers.h"

#include <filesystem>

#include "platform/paths.h"

namespace kx::shell::gtk {

namespace {

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* done = static_cast<PickDone*>(data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = platform::path_text(std::filesystem::path(file));
      g_free(file);
    }
  }
  (*done)(std::move(path));
  delete done;
  g_object_unref(dialog);  // the reference taken at creation
}

void show(GtkFileChooserNative* chooser, PickDone done) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), new PickDone(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void pick_folder(GtkWindow* parent, const std::string& title, PickDone done) {
  auto* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  show(chooser, std::move(done));
}

void pick_file(GtkWindow* parent, const FilePickRequest& request, PickDone done) {
  auto* chooser =
      gtk_file_chooser_native_new(request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  for (const auto& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions)
      gtk_file_filter_add_pattern(gtk_filter, extension_glob(extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), gtk_filter);  // takes the floating reference
  }
  show(chooser, std::move(done));
}

}  // namespace kx::shell::gtk

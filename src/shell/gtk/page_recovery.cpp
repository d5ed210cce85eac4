#include "shell/gtk/page_recovery.h"

#include <cstdio>
#include <string>

#include "shell/protocol.h"

namespace kx::shell::gtk {

namespace {

enum Response { kReload = 1 };

struct Recovery {
  WebKitWebView* view;
  GtkWidget* bar;
  GtkWidget* message;
  GtkWidget* reload_button;
  bool reloading = false;  // a reload after a crash has not finished loading yet
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was terminated";
  }
  return "ended";
}

void show_notice(Recovery& recovery, const char* text, bool offer_reload) {
  gtk_label_set_text(GTK_LABEL(recovery.message), text);
  gtk_widget_set_visible(recovery.reload_button, offer_reload);
  gtk_widget_show(recovery.bar);
}

void load_page(Recovery& recovery) {
  recovery.reloading = true;
  // The start address rather than webkit_web_view_reload: the crashed document
  // may have been anywhere, and the page starts from its root.
  const std::string start(kStartUri);
  webkit_web_view_load_uri(recovery.view, start.c_str());
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& recovery = *static_cast<Recovery*>(data);
  if (recovery.reloading) {
    std::fprintf(stderr, "kestrix: the page's web process %s again while reloading; not reloading it again\n",
                 reason_text(reason));
    show_notice(recovery, "页面再次意外终止，未自动重新加载。", true);
    recovery.reloading = false;
    return;
  }
  std::fprintf(stderr, "kestrix: the page's web process %s; reloading the page\n", reason_text(reason));
  show_notice(recovery, "页面意外终止，已重新加载。", false);
  load_page(recovery);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<Recovery*>(data)->reloading = false;
}

void on_response(GtkInfoBar*, gint response, gpointer data) {
  auto& recovery = *static_cast<Recovery*>(data);
  gtk_widget_hide(recovery.bar);
  if (response == kReload) load_page(recovery);
}

}  // namespace

GtkWidget* recover_page_after_crashes(WebKitWebView* view) {
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_WARNING);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  GtkWidget* message = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_widget_show(message);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), message);
  GtkWidget* reload_button = gtk_info_bar_add_button(GTK_INFO_BAR(bar), "重新加载", kReload);
  // Shown only when there is something to say; show_all on the window must
  // not reveal it.
  gtk_widget_set_no_show_all(bar, TRUE);

  auto* recovery = new Recovery{view, bar, message, reload_button};  // as long as the view
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), recovery);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), recovery);
  g_signal_connect(bar, "response", G_CALLBACK(on_response), recovery);
  return bar;
}

}  // namespace kx::shell::gtk

// kx::shell::run on GTK 3 + WebKitGTK: the one window, the page's web view and
// the transport between page and backend.
//
// Deliberately no GtkApplication: even without uniqueness it publishes the
// application on the session bus, where any other process of the user could
// ask it for another window (which would then take this window's events).
// Kestrix uses nothing a bus registration offers, so every start is a
// separate instance with nothing to call into.
#include "shell/gtk/app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "shell/gtk/automation.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/file_drop.h"
#include "shell/gtk/web_view.h"
#include "shell/gtk/window.h"
#include "shell/protocol.h"
#include "shell/shell.h"

namespace kx::shell {

namespace {

struct Context {
  const WindowSettings& settings;
  const CommandTable& commands;
  AppState& state;
  EventQueue& events;
  const gtk::PageOpened& opened;
};

void open_window(Context& context) {
  GtkWindow* window = gtk::create_main_window(context.settings);
  // Closing the window ends the program.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  WebKitWebView* view = gtk::create_web_view(context.settings.automation);
  if (context.settings.automation) gtk::offer_to_automation(view, window);
  gtk::accept_file_drops(GTK_WIDGET(window), view, context.events);

  // These live as long as the process: closing the window ends it without
  // tearing anything down (a running command is not waited for).
  auto* bridge = new gtk::Bridge(view, window, context.commands, context.state, context.events);
  if (context.opened) context.opened(view, bridge->page());

  // Closing asks the page first when sessions run (the page host decides);
  // the window goes only when the host says so.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<gtk::Bridge*>(data)->page().request_close([widget] { gtk_widget_destroy(widget); });
                     return TRUE;
                   }),
                   bridge);

  // Loading first: the web process starts and reads the page while this
  // thread finishes the window.
  const std::string start(kStartUri);
  webkit_web_view_load_uri(view, start.c_str());
  gtk::apply_app_icon(window);
  // A notice bar above the page, shown only after the page had to be reloaded.
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), bridge->notice_bar(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

}  // namespace

namespace gtk {

int run_window(const WindowSettings& settings, const CommandTable& commands, AppState& state, EventQueue& events,
               const PageOpened& opened) {
  // Before GTK starts any thread of its own that could read the environment.
  gtk::prepare_web_view_environment();
  // The name the window system and the desktop know the program by.
  g_set_prgname("kestrix");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr,
                 "kestrix: running the application failed: cannot open a display (DISPLAY=%s, WAYLAND_DISPLAY=%s); "
                 "the window cannot be created\n",
                 display ? display : "(unset)", wayland ? wayland : "(unset)");
    return kStartFailure;
  }
  Context context{settings, commands, state, events, opened};
  open_window(context);
  gtk_main();
  return 0;
}

}  // namespace gtk

int run(const WindowSettings& settings, const CommandTable& commands, AppState& state, EventQueue& events) {
  return gtk::run_window(settings, commands, state, events, {});
}

}  // namespace kx::shell

#include "shell/gtk/automation.h"

#include <cstdio>

#ifndef KX_VERSION_MAJOR
#define KX_VERSION_MAJOR 0
#define KX_VERSION_MINOR 0
#define KX_VERSION_MICRO 0
#endif

namespace kx::shell::gtk {

namespace {

struct Target {
  WebKitWebView* view;
  GtkWindow* window;
};

// The session asks for a browsing context; the program has exactly one, the
// page's own view, so that is what is driven (no second window is opened).
WebKitWebView* hand_over_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Target*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Kestrix");
  webkit_application_info_set_version(info, KX_VERSION_MAJOR, KX_VERSION_MINOR, KX_VERSION_MICRO);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_view), data);
  std::fprintf(stderr, "kestrix: an automation session started: %s\n", webkit_automation_session_get_id(session));
}

// Ending the session closes its browsing context: the window goes, and with
// the last window the application's loop ends normally.
void on_close(WebKitWebView*, gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(static_cast<Target*>(data)->window));
}

}  // namespace

void offer_to_automation(WebKitWebView* view, GtkWindow* window) {
  auto* target = new Target{view, window};  // as long as the process
  g_signal_connect(webkit_web_view_get_context(view), "automation-started", G_CALLBACK(on_automation_started), target);
  g_signal_connect(view, "close", G_CALLBACK(on_close), target);
}

}  // namespace kx::shell::gtk

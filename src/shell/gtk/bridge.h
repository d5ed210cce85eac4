#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/command_pool.h"
#include "shell/gtk/event_pump.h"
#include "shell/protocol.h"

namespace kx::shell::gtk {

// The native half of the page transport. Takes the page's calls from the
// "kestrix" message handler, sends commands to the pool of command workers and
// serves shell functions itself, and settles every call on the UI thread.
class Bridge {
 public:
  Bridge(WebKitWebView* view, GtkWindow* window, const CommandTable& commands, AppState& state, EventPump& events);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Runs once, after the page has run the answer to its first call.
  void on_first_settle(std::function<void()> hook) { first_settle_ = std::move(hook); }

 private:
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_settled(GObject* view, GAsyncResult* result, gpointer self);

  void receive(std::string_view text);
  void call_shell_function(const Call& call);
  // Delivers a settle script, unless the page that made the call is gone.
  void settle(std::uint64_t page, const std::string& script);

  WebKitWebView* view_;
  GtkWindow* window_;
  EventPump& events_;
  CommandPool commands_;
  // Counts page loads: an answer meant for an earlier page must not settle a
  // call of the new one that happens to have the same id.
  std::uint64_t page_ = 0;
  // The address of the document the view last committed to.
  std::string document_;
  std::function<void()> first_settle_;
  bool settled_once_ = false;
};

}  // namespace kx::shell::gtk

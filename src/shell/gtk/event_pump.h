#pragma once
#include <webkit2/webkit2.h>

#include <cstddef>
#include <set>
#include <string>

#include "core/events.h"

namespace kx::shell::gtk {

// Carries backend events from the queue to the page: in batches, one script
// per batch, at most one script in flight, so a flood of console lines keeps
// the page responsive. The pump drops nothing but events the page never asked
// for, and keeps their order; the queue it drains keeps only the console
// lines the page could still show and counts the rest in a line of their own
// (see kWindowEventLimits). Lives on the UI thread for the rest of the run.
class EventPump {
 public:
  static constexpr std::size_t kBatch = 1000;

  EventPump(EventQueue& queue, WebKitWebView* view);
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // From now on, deliver events of this name.
  void listen(std::string event);
  // A new document replaced the page; it has subscribed to nothing yet.
  void forget_listeners();

 private:
  void schedule();
  void drain();
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer self);

  EventQueue& queue_;
  WebKitWebView* view_;
  std::set<std::string, std::less<>> listened_;
  bool in_flight_ = false;
};

}  // namespace kx::shell::gtk

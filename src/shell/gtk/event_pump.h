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
  // During a flood (a batch this large) from a queue that keeps only the
  // newest lines, the next batch starts no sooner than kFloodInterval after
  // this one did: the page shows the same log with a fraction of the work. A
  // calm stream of events still goes out at once.
  static constexpr std::size_t kFloodBatch = 200;
  static constexpr guint kFloodIntervalMs = 40;

  EventPump(EventQueue& queue, WebKitWebView* view);
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // From now on, deliver events of this name.
  void listen(std::string event);
  // A new document replaced the page; it has subscribed to nothing yet.
  void forget_listeners();

 private:
  void schedule();
  void schedule_after_flood();
  void drain();
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer self);

  EventQueue& queue_;
  WebKitWebView* view_;
  std::set<std::string, std::less<>> listened_;
  bool in_flight_ = false;
  bool flooding_ = false;
  guint pause_ = 0;        // the timer that ends the pause after a flood batch
  gint64 started_us_ = 0;  // when the batch in flight went out (monotonic)
};

}  // namespace kx::shell::gtk

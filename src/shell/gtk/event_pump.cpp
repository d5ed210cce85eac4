#include "shell/gtk/event_pump.h"

#include <vector>

#include "shell/gtk/ui_thread.h"
#include "shell/protocol.h"

namespace kx::shell::gtk {

EventPump::EventPump(EventQueue& queue, WebKitWebView* view) : queue_(queue), view_(view) {
  // Called by emitters on any thread when the queue stops being empty.
  queue_.set_wakeup([this] { schedule(); });
  // Events queued before now would otherwise wait for a wake-up that only
  // comes when the queue has been empty.
  schedule();
}

void EventPump::listen(std::string event) {
  listened_.insert(std::move(event));
}

void EventPump::forget_listeners() {
  listened_.clear();
}

void EventPump::schedule() {
  post_to_ui([this] { drain(); });
}

void EventPump::drain() {
  // The delivery in flight (or the pause after a flood batch) re-runs drain
  // when it ends; events queued in the meantime wait for it (the queue does
  // not wake us while non-empty).
  if (in_flight_ || pause_ != 0) return;
  EventBatch taken;
  std::vector<EventView> batch;
  while (batch.empty()) {
    taken = queue_.take(kBatch);
    if (taken.empty()) return;
    for (const EventView event : taken)
      if (listened_.contains(event.name)) batch.push_back(event);
  }
  in_flight_ = true;
  // Only a queue that drops its oldest lines may be paced: one that holds
  // every line back would slow the sessions down to the pace instead.
  flooding_ = batch.size() >= kFloodBatch && queue_.overflow() == EventQueue::Overflow::kKeepNewest;
  started_us_ = g_get_monotonic_time();
  const std::string script = events_script(batch);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, on_delivered, this);
}

void EventPump::on_delivered(GObject* view, GAsyncResult* result, gpointer self) {
  // A failed delivery (page reloading, no listener object yet) is dropped:
  // there is nobody to deliver to.
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
    g_object_unref(value);
  auto* pump = static_cast<EventPump*>(self);
  pump->in_flight_ = false;
  // Through the main loop rather than directly, so input and drawing get
  // their turn between two batches.
  if (pump->flooding_)
    pump->schedule_after_flood();
  else
    pump->schedule();
}

void EventPump::schedule_after_flood() {
  const gint64 elapsed_ms = (g_get_monotonic_time() - started_us_) / 1000;
  if (elapsed_ms >= kFloodIntervalMs) return schedule();
  pause_ = g_timeout_add(
      kFloodIntervalMs - static_cast<guint>(elapsed_ms),
      [](gpointer self) -> gboolean {
        auto* pump = static_cast<EventPump*>(self);
        pump->pause_ = 0;
        pump->drain();
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace kx::shell::gtk

#include "shell/host/page_host.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "core/json.h"
#include "platform/texts.h"
#include "shell/theme.h"

namespace kx::shell {

namespace {

std::string answer_script(std::uint64_t id, const std::string& cmd, std::optional<CommandResult> result) {
  if (!result) return settle_error_script(id, unknown_command_text(cmd));
  if (!*result) return settle_error_script(id, result->error());
  return settle_script(id, true, to_json_text(**result));
}

std::string pick_script(std::uint64_t id, const std::optional<std::string>& path) {
  return settle_script(id, true, path ? to_json_text(Json(*path)) : "null");
}

}  // namespace

PageHost::PageHost(HostPrimitives& host, const CommandTable& commands, AppState& state, EventQueue& events)
    : host_(host), state_(state), queue_(events), commands_(commands, state), wakeup_{events} {
  // Called by emitters on any thread when the queue stops being empty. It
  // reaches the host only through what outlives this object.
  queue_.set_wakeup([&host, alive = std::weak_ptr(alive_), this] {
    host.post_to_ui([alive, this] {
      if (alive.lock()) drain_events();
    });
  });
  // Events queued before now would otherwise wait for a wake-up that only
  // comes when the queue has been empty.
  schedule_events();
}

PageHost::WakeupRegistration::~WakeupRegistration() {
  queue.set_wakeup(nullptr);
}

std::function<void()> PageHost::while_alive(std::function<void()> task) {
  return [alive = std::weak_ptr(alive_), task = std::move(task)] {
    if (alive.lock()) task();
  };
}

// --- calls ---------------------------------------------------------------

void PageHost::message_received(std::string_view source, std::string_view text) {
  // Only the page's own documents may reach the backend. A toolkit that
  // cannot tell which frame posted passes the document last committed: the
  // page's CSP (frame-src 'none') and the navigation policy keep any other
  // document out of the view.
  if (!is_page_uri(source)) {
    const std::string from(source.empty() ? std::string_view("(no document)") : source);
    std::fprintf(stderr, "kestrix: ignored a message from %s\n", from.c_str());
    return;
  }
  auto call = parse_call(text);
  if (!call) {
    if (call.error().id)
      settle(page_, settle_error_script(*call.error().id, call.error().error));
    else
      std::fprintf(stderr, "kestrix: ignored a message: %s\n", call.error().error.c_str());
    return;
  }
  if (is_shell_function(call->cmd)) return call_shell_function(*call);

  const auto page = page_;
  commands_.submit(call->cmd, std::move(call->args),
                   [this, page, id = call->id, cmd = call->cmd](std::optional<CommandResult> result) {
                     // On a command worker: build the script here, deliver it on the UI thread.
                     host_.post_to_ui(while_alive(
                         [this, page, script = answer_script(id, cmd, std::move(result))] { settle(page, script); }));
                   });
}

void PageHost::call_shell_function(const Call& call) {
  const auto page = page_;
  const auto id = call.id;
  const auto reject = [&](const std::string& error) { settle(page, settle_error_script(id, error)); };
  if (call.cmd == "shell:listen") {
    auto event = listen_event_arg(call.args);
    if (!event) return reject(event.error());
    const bool exits = *event == kExitEvent;
    listened_.insert(std::move(*event));
    settle(page, settle_script(id, true, "null"));
    // Exit notices held for a listener go out now.
    if (exits && !held_exits_.empty()) schedule_events();
    return;
  }
  // Pickers answer later, from the dialog's response; the call waits till then.
  const auto answer_pick = [this, page, id, alive = std::weak_ptr(alive_)](std::optional<std::string> path) {
    if (alive.lock()) settle(page, pick_script(id, path));
  };
  if (call.cmd == "shell:pick_folder") {
    auto title = folder_pick_arg(call.args);
    if (!title) return reject(title.error());
    return host_.pick_folder(*title, answer_pick);
  }
  if (call.cmd == "shell:pick_file") {
    auto request = file_pick_args(call.args);
    if (!request) return reject(request.error());
    return host_.pick_file(*request, answer_pick);
  }
  if (call.cmd == "shell:theme") {
    auto dark = theme_dark_arg(call.args);
    if (!dark) return reject(dark.error());
    host_.apply_theme(*dark);
    remember_theme(*dark);
    return settle(page, settle_script(id, true, "null"));
  }
  if (call.cmd == "shell:close") {
    auto answer = close_answer_arg(call.args);
    if (!answer) return reject(answer.error());
    settle(page, settle_script(id, true, "null"));
    return close_answered(*answer);
  }
  reject(unknown_command_text(call.cmd));
}

// --- closing -------------------------------------------------------------

void PageHost::request_close(std::function<void()> close) {
  // Asked again while the page asks, the page is asked again too (it says
  // "asking" at once while its question stands), so a page that has hung
  // since it first answered still cannot keep the window open.
  if (!close_) {
    const auto sessions = list_sessions(state_.sessions);
    const bool running = std::ranges::any_of(sessions, &Session::running);
    if (!running || !listened_.contains(kCloseEvent)) return close();
  }
  close_ = std::move(close);
  close_asking_ = false;
  const auto question = ++close_question_;
  queue_.emit(kCloseEvent, "null");
  host_.run_after(kCloseAskLimit, while_alive([this, question] {
                    if (question != close_question_ || !close_ || close_asking_) return;
                    std::fprintf(stderr, "kestrix: the page did not answer the close request; closing\n");
                    close_answered(CloseAnswer::close);
                  }));
}

void PageHost::close_answered(CloseAnswer answer) {
  if (!close_) return;  // nothing asked (or asked by an earlier page load)
  switch (answer) {
    case CloseAnswer::asking:
      close_asking_ = true;
      return;
    case CloseAnswer::cancel:
      close_ = nullptr;
      return;
    case CloseAnswer::close:
      // Taken out first: closing may destroy this host.
      auto close = std::exchange(close_, nullptr);
      close();
      return;
  }
}

void PageHost::settle(std::uint64_t page, const std::string& script) {
  // An answer meant for an earlier page load must not settle a call of the
  // new one that happens to have the same id.
  if (page != page_) return;
  const bool first = !settled_once_;
  settled_once_ = true;
  host_.run_script(script, first ? while_alive([this] {
                     if (first_settle_) first_settle_();
                   })
                                 : std::function<void()>());
}

// --- the document --------------------------------------------------------

void PageHost::document_committed(std::string_view uri) {
  ++page_;
  // The new document has subscribed to nothing yet, and was asked nothing:
  // the next close asks it again.
  listened_.clear();
  close_ = nullptr;
  document_ = uri;
}

void PageHost::load_finished() {
  reloading_ = false;
}

void PageHost::renderer_failed(std::string_view reason) {
  const std::string why(reason);
  // Whatever the dead page was running did not reach it.
  if (in_flight_) sent_lost_ = true;
  if (reloading_) {
    // The reloaded page ended too: reloading again could loop for ever.
    std::fprintf(stderr, "kestrix: the page's web process %s again while reloading; not reloading it again\n",
                 why.c_str());
    host_.show_page_notice(platform::text(platform::Text::PageCrashedAgain), true);
    reloading_ = false;
    return;
  }
  std::fprintf(stderr, "kestrix: the page's web process %s; reloading the page\n", why.c_str());
  host_.show_page_notice(platform::text(platform::Text::PageReloaded), false);
  load_start_page();
}

void PageHost::reload_page() {
  host_.show_page_notice("", false);
  load_start_page();
}

void PageHost::load_start_page() {
  // The start address rather than a reload: the ended document may have been
  // anywhere, and the page starts from its root.
  reloading_ = true;
  host_.load_start_page();
}

// --- events --------------------------------------------------------------

void PageHost::schedule_events() {
  host_.post_to_ui(while_alive([this] { drain_events(); }));
}

void PageHost::hold_exit(std::string payload) {
  if (held_exits_.size() == kHeldExits) held_exits_.pop_front();
  held_exits_.push_back(std::move(payload));
}

void PageHost::drain_events() {
  // The delivery in flight (or the pause after a flood batch) drains again
  // when it ends; events queued in the meantime wait for it (the queue does
  // not wake us while non-empty).
  if (in_flight_ || paused_) return;
  EventBatch taken;
  std::vector<EventView> batch;
  // Held exit notices go first: they are older than anything queued.
  std::vector<std::string> held;
  if (listened_.contains(kExitEvent)) {
    held.assign(std::make_move_iterator(held_exits_.begin()), std::make_move_iterator(held_exits_.end()));
    held_exits_.clear();
    for (const auto& payload : held) batch.push_back({kExitEvent, payload});
  }
  while (batch.empty()) {
    taken = queue_.take(kBatch);
    if (taken.empty()) return;
    for (const EventView event : taken) {
      if (listened_.contains(event.name))
        batch.push_back(event);
      else if (event.name == kExitEvent)
        // Nobody listens yet (a page loading or reloading): an exit notice
        // is kept for the page that will, the rest is dropped.
        hold_exit(std::string(event.payload_json));
    }
  }
  in_flight_ = true;
  sent_exits_.clear();
  for (const EventView event : batch)
    if (event.name == kExitEvent) sent_exits_.emplace_back(event.payload_json);
  sent_page_ = page_;
  sent_lost_ = false;
  // Only a queue that drops its oldest lines may be paced: one that holds
  // every line back would slow the sessions down to the pace instead.
  flooding_ = batch.size() >= kFloodBatch && queue_.overflow() == EventQueue::Overflow::kKeepNewest;
  started_ = std::chrono::steady_clock::now();
  // A failed delivery (page reloading, no listener object yet) is dropped,
  // but for its exit notices: see events_delivered.
  host_.run_script(events_script(batch), while_alive([this] { events_delivered(); }));
}

void PageHost::events_delivered() {
  in_flight_ = false;
  // The document went away before the script completed: its exit notices
  // wait for the next one, ahead of any held since.
  if (sent_page_ != page_ || sent_lost_)
    held_exits_.insert(held_exits_.begin(), sent_exits_.begin(), sent_exits_.end());
  while (held_exits_.size() > kHeldExits) held_exits_.pop_front();
  sent_exits_.clear();
  if (!flooding_) {
    // Through the UI thread's queue rather than directly, so input and
    // drawing get their turn between two batches.
    schedule_events();
    return;
  }
  // The next flood batch starts kFloodInterval after this one did; through
  // the timer also when that time has already passed (a zero delay).
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  const auto wait = elapsed >= kFloodInterval ? std::chrono::milliseconds(0) : kFloodInterval - elapsed;
  paused_ = true;
  host_.run_after(wait, while_alive([this] {
                    paused_ = false;
                    drain_events();
                  }));
}

}  // namespace kx::shell

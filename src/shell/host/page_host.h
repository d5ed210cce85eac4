#pragma once
// The page's host, free of any toolkit: everything the window does between the
// page and the backend that does not depend on which web view shows the page.
// It checks where a message came from, parses calls, serves the shell's own
// functions (shell:*), hands every other call to the command workers, settles
// each call for the page load that made it, carries backend events to the page
// (batched, one script in flight) and reloads the page once after its renderer
// died. A toolkit (gtk/, win32/) supplies the primitives below and reports what
// its web view does; it keeps no logic of its own about any of it.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/command_pool.h"
#include "core/events.h"
#include "shell/protocol.h"
#include "shell/shell_args.h"

namespace kx::shell {

// The chosen path, or nullopt when the user cancelled.
using PickDone = std::function<void(std::optional<std::string>)>;

// What a toolkit gives the host. Every member is called on the UI thread,
// except post_to_ui, which may be called from any thread.
class HostPrimitives {
 public:
  virtual ~HostPrimitives() = default;
  // Runs `task` on the UI thread, soon, after what is already queued there.
  virtual void post_to_ui(std::function<void()> task) = 0;
  // Runs `script` in the page's main frame. `done` (may be empty) runs on the
  // UI thread once the script has run or failed; it runs exactly once, also
  // when the page went away meanwhile.
  virtual void run_script(const std::string& script, std::function<void()> done) = 0;
  // Runs `task` on the UI thread once, after `delay`.
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Loads the page's start address (kStartUri) into the view.
  virtual void load_start_page() = 0;
  // Native pickers, modal to the window; `done` runs on the UI thread.
  virtual void pick_folder(const std::string& title, PickDone done) = 0;
  virtual void pick_file(const FilePickRequest& request, PickDone done) = 0;
  // Paints what shows before and under the page in the theme's background.
  virtual void apply_theme(bool dark) = 0;
  // Shows (or, with an empty text, hides) the window's notice about the page,
  // with a button that asks for a reload (answered by PageHost::reload_page).
  virtual void show_page_notice(std::string_view text, bool offer_reload) = 0;
};

class PageHost {
 public:
  // Events go out in batches of at most kBatch, one script in flight. During a
  // flood (a batch of at least kFloodBatch) from a queue that keeps only the
  // newest lines, the next batch starts no sooner than kFloodInterval after
  // this one did; a calm stream goes out at once.
  static constexpr std::size_t kBatch = 1000;
  static constexpr std::size_t kFloodBatch = 200;
  static constexpr std::chrono::milliseconds kFloodInterval{40};
  // Exit notices are kept until a document that listens for them has taken
  // them: at most this many, the oldest given up first.
  static constexpr std::size_t kHeldExits = 256;

  // The event that asks the page about closing the window (see request_close).
  static constexpr const char* kCloseEvent = "close-requested";
  // How long the page has to say that it is asking the user before the window
  // closes without its answer: a page that hangs must not keep the window open.
  static constexpr std::chrono::milliseconds kCloseAskLimit{3000};

  PageHost(HostPrimitives& host, const CommandTable& commands, AppState& state, EventQueue& events);
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // --- what the toolkit reports (UI thread) ---
  // The page posted `text`. `source` is the address of the document that
  // posted it, as the web view reports it; a message from anywhere but the
  // page's own origin is dropped unanswered.
  void message_received(std::string_view source, std::string_view text);
  // The view committed to a new document (its address): a new page load,
  // which has subscribed to no event yet.
  void document_committed(std::string_view uri);
  // The document finished loading.
  void load_finished();
  // The page's renderer died; `reason` is a few words for the log.
  void renderer_failed(std::string_view reason);
  // The user asked for a reload from the page notice.
  void reload_page();

  // The user asked to close the window; `close` closes it. With no session
  // running, or a page that does not listen for kCloseEvent, it closes at
  // once. Otherwise the page is sent kCloseEvent and answers with
  // shell:close: "asking" (it shows the question; the window waits), then
  // "close" or "cancel". Without "asking" within kCloseAskLimit the window
  // closes anyway; a new page load forgets the question. Asked again while
  // the page asks, the page is asked again, under the same limit.
  void request_close(std::function<void()> close);

  // The address the view last committed to ("" before the first).
  const std::string& document() const { return document_; }
  // Runs once, after the page has run the answer to its first call.
  void on_first_settle(std::function<void()> hook) { first_settle_ = std::move(hook); }

 private:
  // (The members below are the implementation's own and may change.)
  // Clears the queue's wake-up when the host goes, so emitters stop posting.
  struct WakeupRegistration {
    EventQueue& queue;
    ~WakeupRegistration();
  };

  void call_shell_function(const Call& call);
  void close_answered(CloseAnswer answer);
  // Delivers a settle script, unless the page load that made the call is gone.
  void settle(std::uint64_t page, const std::string& script);
  void load_start_page();
  void schedule_events();
  void drain_events();
  void events_delivered();
  void hold_exit(std::string payload);
  // `task`, made to do nothing once this host is gone: what the toolkit runs
  // later (posted tasks, script completions, timers, pickers) goes through it.
  std::function<void()> while_alive(std::function<void()> task);

  // Declared first, gone last: the command workers still post while they stop.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  HostPrimitives& host_;
  AppState& state_;
  EventQueue& queue_;
  CommandPool commands_;
  WakeupRegistration wakeup_;
  // Counts page loads: an answer meant for an earlier page must not settle a
  // call of the new one.
  std::uint64_t page_ = 0;
  // The address of the document the view last committed to.
  std::string document_;
  // The events the current document asked for (shell:listen).
  std::set<std::string, std::less<>> listened_;
  // Exit notices that no document has taken yet (none listened to them, or
  // the one they were sent to went away before its script completed).
  std::deque<std::string> held_exits_;
  // The exit notices of the batch in flight and the page load it went to.
  std::vector<std::string> sent_exits_;
  std::uint64_t sent_page_ = 0;
  bool sent_lost_ = false;                           // the renderer died while they were in flight
  bool in_flight_ = false;                           // an event script has not completed yet
  bool flooding_ = false;                            // the batch in flight was a flood batch
  bool paused_ = false;                              // waiting out the pause after a flood batch
  bool reloading_ = false;                           // a reload after a crash has not finished loading yet
  std::chrono::steady_clock::time_point started_{};  // when the batch in flight went out
  std::function<void()> first_settle_;
  // A close the page has been asked about; the count tells one question's
  // time limit from a later one's.
  std::function<void()> close_;
  std::uint64_t close_question_ = 0;
  bool close_asking_ = false;
  bool settled_once_ = false;
};

}  // namespace kx::shell

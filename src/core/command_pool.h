#pragma once
#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/bridge/dispatch.h"

namespace kx {

// Runs commands concurrently on a small, fixed set of worker threads, so that
// whoever submits them (the window's UI thread, the CLI's reader) never waits
// for a child process, and one slow call (an `adb connect` that waits for an
// unreachable address) holds back no other. Each answer is handed back as soon
// as its call has finished, in whatever order the calls finish.
//
// A hung tool holds its worker until its limit, so the kinds that can hang
// for long have a budget: at most so many of them run at once, and together
// they always leave some general workers to the interactive calls. A call
// over its kind's budget waits in line (calls of other kinds pass it).
//
// Shared state is kept consistent by the core's own locks, not by running one
// call at a time.
class CommandPool {
 public:
  // Called on a worker thread with the answer; nullopt means "not handled".
  using Reply = std::function<void(std::optional<CommandResult>)>;

  // Enough for several slow tool runs at once while staying small: each
  // worker mostly sleeps in a wait for a child process.
  static constexpr std::size_t kWorkers = 8;

  // What the pool does with the calls still running when it goes.
  enum class Ending {
    // Kestrix ends: batches are cancelled and every adb still running is
    // ended (the window closes, say); what was submitted still gets its
    // answer, at once.
    end_tools,
    // Every call already submitted runs to its end (`kestrix-cli serve` when
    // its input ends: the answers are still awaited).
    finish_calls,
  };

  CommandPool(const CommandTable& table, AppState& state, std::size_t workers = kWorkers,
              Ending ending = Ending::end_tools);
  // Answers every call already submitted (see Ending), then stops.
  ~CommandPool();
  CommandPool(const CommandPool&) = delete;
  CommandPool& operator=(const CommandPool&) = delete;

  void submit(std::string name, nlohmann::json args, Reply reply);

  // How many calls of a kind may run at once, for this pool's size.
  std::size_t budget(WorkKind kind) const;

 private:
  struct Call {
    std::string name;
    nlohmann::json args;
    Reply reply;
    WorkKind kind = WorkKind::interactive;
  };
  // The reserved worker serves only calls whose table entry says instant; the others serve every
  // kind, instant ones first, then the oldest call whose kind has room.
  void run(bool reserved);
  struct Next {
    bool quick;
    std::deque<Call>::iterator at;
  };
  // Under the mutex: the next call this worker may take, if any.
  std::optional<Next> next_call(bool reserved);
  // How many budgeted calls may run at once, all kinds together.
  std::size_t shared_budget() const;

  const CommandTable& table_;
  AppState& state_;
  std::size_t workers_;
  Ending ending_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Call> quick_;
  std::deque<Call> general_;
  std::array<std::size_t, 5> running_{};  // per WorkKind, on the general workers
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kx

#pragma once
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

// True for the commands that never wait for a tool to finish (they read or
// change the session list, compose a command line, or answer a setting).
// They have a worker of their own, so a pool full of slow adb runs can never
// hold back a stop or the session list.
bool never_waits_on_a_tool(std::string_view command);

// Runs commands concurrently on a small, fixed set of worker threads, so that
// whoever submits them (the window's UI thread, the CLI's reader) never waits
// for a child process, and one slow call (an `adb connect` that waits for an
// unreachable address) holds back no other. Each answer is handed back as soon
// as its call has finished, in whatever order the calls finish.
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

  CommandPool(const CommandTable& table, AppState& state, std::size_t workers = kWorkers);
  // Finishes every call already submitted, then stops.
  ~CommandPool();
  CommandPool(const CommandPool&) = delete;
  CommandPool& operator=(const CommandPool&) = delete;

  void submit(std::string name, nlohmann::json args, Reply reply);

 private:
  struct Call {
    std::string name;
    nlohmann::json args;
    Reply reply;
  };
  // The reserved worker serves only calls that never wait on a tool; the
  // others serve both kinds, those first.
  void run(bool reserved);

  const CommandTable& table_;
  AppState& state_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Call> quick_;
  std::deque<Call> general_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kx

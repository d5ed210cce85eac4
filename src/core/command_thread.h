#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "core/bridge/dispatch.h"

namespace kx {

// Runs commands one at a time, in the order they were submitted, on one
// thread of its own, so that whoever submits them (the window's UI thread)
// never waits for a child process.
class CommandThread {
 public:
  // Called on the command thread with the answer; nullopt means "not handled".
  using Reply = std::function<void(std::optional<CommandResult>)>;

  CommandThread(const CommandTable& table, AppState& state);
  // Finishes the calls already submitted, then stops.
  ~CommandThread();
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  void submit(std::string name, nlohmann::json args, Reply reply);

 private:
  struct Call {
    std::string name;
    nlohmann::json args;
    Reply reply;
  };
  void run();

  const CommandTable& table_;
  AppState& state_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Call> calls_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kx

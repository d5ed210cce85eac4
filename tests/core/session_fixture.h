#pragma once
// A scrcpy folder holding a simulated scrcpy, set as the chosen folder, with
// every other input of the folder resolution pointing into a private folder;
// and a view of the events the sessions emit.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "core/sessions/registry.h"
#include "support/fake_tools.h"
#include "support/processes.h"

namespace kx::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Generous: the machine may be loaded; nothing waits this long when all is well.
inline constexpr auto kDeadline = 20s;

// The error text of a result, or a marker that it succeeded.
inline std::string error_of(const CommandResult& result) {
  return result ? "(succeeded)" : result.error();
}

// Polls the condition until it holds or the deadline passes.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Alive, and not merely a zombie waiting to be reaped.
inline bool alive(long pid) {
  return process_running(pid);
}

// A session printing "flood 1" … "flood 5000000" as fast as it can, then
// ending with code 3.
inline constexpr long kFloodLines = 5'000'000;
inline const nlohmann::json kFlood = {
    {"default",
     {{"repeat", {{"stream", "stdout"}, {"text", "flood"}, {"count", kFloodLines}, {"numbered", true}}}, {"exit", 3}}}};

// The number at the end of a flood line's payload.
long flood_line_number(std::string_view payload);

struct ParsedEvent {
  std::string name;
  std::string payload_text;
  nlohmann::json payload;
};

struct SessionFixture : ::testing::Test, PrivateEnvironment {
  fs::path folder = tmp.path() / "scrcpy dir";
  FakeTool scrcpy{folder, "scrcpy"};
  EventQueue queue;
  AppState state{queue};
  std::vector<ParsedEvent> seen;

  SessionFixture() { state.dir_override = folder; }

  // No simulated scrcpy may outlive its test.
  ~SessionFixture() override {
    for (const auto& session : list_sessions(state.sessions))
      if (session.running) (void)stop_session(state.sessions, session.id);
  }

  void answer(const nlohmann::json& scenario) const { scrcpy.scenario(scenario); }

  CommandResult call(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    return *command_table().dispatch(name, args, state);
  }

  // Launches and answers the new session's id (failing the test otherwise).
  std::uint32_t launch(const std::string& serial = "", const std::vector<std::string>& args = {},
                       const std::string& title = "t") {
    const auto result = call("launch_scrcpy", {{"serial", serial}, {"args", args}, {"title", title}});
    EXPECT_TRUE(result.has_value()) << result.error();
    return result ? (*result)["id"].get<std::uint32_t>() : 0;
  }

  // Every event emitted so far, in emission order.
  const std::vector<ParsedEvent>& events() {
    for (const EventView e : queue.take(100000))
      seen.push_back({std::string(e.name), std::string(e.payload_json), nlohmann::json::parse(e.payload_json)});
    return seen;
  }

  std::vector<ParsedEvent> exits(std::uint32_t id) {
    std::vector<ParsedEvent> out;
    for (const auto& e : events())
      if (e.name == "scrcpy-exit" && e.payload["session_id"] == id) out.push_back(e);
    return out;
  }

  // The texts of one stream of one session, in order.
  std::vector<std::string> lines(std::uint32_t id, const std::string& stream) {
    std::vector<std::string> out;
    for (const auto& e : events())
      if (e.name == "scrcpy-log" && e.payload["session_id"] == id && e.payload["stream"] == stream)
        out.push_back(e.payload["text"].get<std::string>());
    return out;
  }

  bool wait_exit(std::uint32_t id) {
    return eventually([&] { return !exits(id).empty(); });
  }

  std::vector<Session> sessions() { return list_sessions(state.sessions); }
};

}  // namespace kx::test

// Sessions served by the one I/O thread while the event queue applies
// back-pressure: a session the queue holds back holds back no other.
#include <mutex>

#include "core/sessions/registry.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

// Forwards to a queue and notes each exit notice the moment it is emitted,
// whether or not anyone takes events from the queue.
class NoticeWatcher final : public EventSink {
 public:
  explicit NoticeWatcher(EventQueue& queue) : queue_(queue) {}
  void emit(std::string event, std::string payload_json) override {
    if (event == kExitEvent) {
      std::lock_guard lock(mutex_);
      notices_.push_back(nlohmann::json::parse(payload_json));
    }
    queue_.emit(std::move(event), std::move(payload_json));
  }
  void emit_lines(LogLines lines, const std::atomic<bool>* abandon) override {
    queue_.emit_lines(std::move(lines), abandon);
  }
  bool try_emit_lines(LogLines& lines, std::function<void()> on_room) override {
    return queue_.try_emit_lines(lines, std::move(on_room));
  }
  void wake_waiting() override { queue_.wake_waiting(); }

  bool noticed(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(notices_, [&](const nlohmann::json& n) { return n["session_id"] == id; });
  }

 private:
  EventQueue& queue_;
  std::mutex mutex_;
  std::vector<nlohmann::json> notices_;
};

struct FullQueueFixture : ::testing::Test, PrivateEnvironment {
  fs::path folder = tmp.path() / "scrcpy";
  FakeTool scrcpy{folder, "scrcpy"};
  // Back-pressure, as for a program reading `serve`, with little room.
  EventQueue queue{EventQueue::Overflow::kBackPressure, {.lines = 200, .bytes = 1u << 20}};
  NoticeWatcher sink{queue};
  AppState state{sink};

  FullQueueFixture() { state.dir_override = folder; }
  ~FullQueueFixture() override {
    for (const auto& session : list_sessions(state.sessions))
      if (session.running) (void)stop_session(state.sessions, session.id);
    // Stopped sessions that are held back are let go.
    queue.close();
  }

  std::uint32_t launch(const std::vector<std::string>& args) {
    const auto result =
        command_table().dispatch("launch_scrcpy", {{"serial", ""}, {"args", args}, {"title", ""}}, state);
    EXPECT_TRUE(result && result->has_value());
    return result && *result ? (**result)["id"].get<std::uint32_t>() : 0;
  }
};

TEST_F(FullQueueFixture, ASessionHeldBackByAFullQueueHoldsBackNoOther) {
  const nlohmann::json flood_rule = {
      {"args", {"flood"}},
      {"repeat", {{"stream", "stdout"}, {"text", "flood"}, {"count", kFloodLines}, {"numbered", true}}}};
  const nlohmann::json quiet_rule = {{"args", {"quiet"}}, {"exit", 7}};
  const nlohmann::json talk_rule = {
      {"args", {"talk"}},
      {"lines", {{{"stream", "stdout"}, {"text", "hello\n"}}, {{"stream", "stdout"}, {"text", "bye\n"}}}},
      {"exit", 8}};
  scrcpy.scenario({{"rules", {flood_rule, quiet_rule, talk_rule}}});
  const std::uint32_t flood = launch({"flood"});
  // Nobody takes anything: the flood fills the queue and is held back.
  std::this_thread::sleep_for(300ms);
  const std::uint32_t quiet = launch({"quiet"});
  const std::uint32_t talk = launch({"talk"});
  // A session with nothing to hand over ends at once, full queue or not.
  EXPECT_TRUE(eventually([&] { return sink.noticed(quiet); }, 10s)) << "a full queue held back another's notice";
  // One whose lines wait for room waits with them: its notice never
  // overtakes them.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(sink.noticed(talk));

  // Taken at a reader's pace, the flood goes on and the other session's
  // lines and notice still come through, long before the flood ends.
  std::vector<std::string> talked;
  bool talk_ended = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!talk_ended && std::chrono::steady_clock::now() < deadline) {
    for (const EventView e : queue.take(50)) {
      const auto payload = nlohmann::json::parse(e.payload_json);
      if (payload["session_id"] != talk) continue;
      if (e.name == kExitEvent) {
        EXPECT_EQ(talked, (std::vector<std::string>{"hello", "bye"})) << "the notice overtook the lines";
        talk_ended = true;
      } else {
        talked.push_back(payload["text"]);
      }
    }
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(talk_ended) << "the flood starved another session; its lines: " << talked.size();
  EXPECT_FALSE(sink.noticed(flood)) << "the flood should still be held back";
}

}  // namespace
}  // namespace kx::test

// Console lines under a flood: the event queue's bounds, what it says when it
// leaves lines out, and a session printing millions of lines into each kind of
// queue.
#include <atomic>
#include <charconv>
#include <thread>

#include "core/bridge/records.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

Event log_event(std::uint32_t session, const std::string& stream, const std::string& text) {
  return {"scrcpy-log", log_line_json_text(LogLine{session, stream, text}),
          LogSource{session, stream == "stdout" ? LogSource::kStdout : LogSource::kStderr}};
}

Event exit_event(std::uint32_t session) {
  return {"scrcpy-exit", R"({"code":0,"session_id":)" + std::to_string(session) + "}", {}};
}

std::vector<std::string> payloads(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.payload_json);
  return out;
}

struct KeepNewestCase {
  const char* name;
  EventQueue::Limits limits;
};

class KeepNewest : public ::testing::TestWithParam<KeepNewestCase> {};

// Two lines too many, by count or by bytes: the two oldest lines go, one line
// per session stream says so, first; the exit notice between them stays.
TEST_P(KeepNewest, DropsTheOldestLinesUnderOneCountedLine) {
  EventQueue queue(EventQueue::Overflow::kKeepNewest, GetParam().limits);
  std::vector<Event> batch;
  batch.push_back(log_event(1, "stdout", "a1"));
  batch.push_back(log_event(2, "stderr", "b1"));
  batch.push_back(exit_event(2));
  batch.push_back(log_event(1, "stdout", "a2"));
  batch.push_back(log_event(1, "stdout", "a3"));
  queue.emit_batch(batch, nullptr);
  queue.emit("scrcpy-exit", R"({"code":1,"session_id":1})");

  const auto taken = queue.take(100);
  EXPECT_EQ(payloads(taken), (std::vector<std::string>{
                                 R"({"session_id":1,"stream":"stdout","text":"… 已省略 1 行"})",
                                 R"({"session_id":2,"stream":"stderr","text":"… 已省略 1 行"})",
                                 R"({"code":0,"session_id":2})",
                                 R"({"session_id":1,"stream":"stdout","text":"a2"})",
                                 R"({"session_id":1,"stream":"stdout","text":"a3"})",
                                 R"({"code":1,"session_id":1})",
                             }));
  EXPECT_EQ(taken[0].name, "scrcpy-log");
  // Counted once: the next lines come without a count.
  queue.emit_batch(batch = {log_event(1, "stdout", "a4")}, nullptr);
  EXPECT_EQ(payloads(queue.take(100)), (std::vector<std::string>{R"({"session_id":1,"stream":"stdout","text":"a4"})"}));
}

INSTANTIATE_TEST_SUITE_P(Table, KeepNewest,
                         ::testing::Values(KeepNewestCase{"ByCount", {.lines = 2, .bytes = 1u << 20}},
                                           // Each payload here is 46 bytes: room for two, not three.
                                           KeepNewestCase{"ByBytes", {.lines = 1000, .bytes = 2 * 46 + 1}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BackPressure, EmitterWaitsForRoomAndNothingIsLost) {
  EventQueue queue(EventQueue::Overflow::kBackPressure, {.lines = 2, .bytes = 1u << 20});
  std::atomic<int> emitted{0};
  std::thread emitter([&] {
    for (int i = 0; i < 5; ++i) {
      std::vector<Event> batch{log_event(1, "stdout", std::to_string(2 * i)),
                               log_event(1, "stdout", std::to_string(2 * i + 1))};
      queue.emit_batch(batch, nullptr);
      emitted.fetch_add(1);
    }
  });
  ASSERT_TRUE(eventually([&] { return emitted.load() == 1; }));
  // An exit notice is never held back, not even by a full queue.
  queue.emit("scrcpy-exit", "{}");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(emitted.load(), 1) << "the second batch went in while the queue was full";

  std::vector<std::string> texts;
  while (texts.size() < 10) {
    for (const auto& e : queue.wait_take(3))
      if (e.is_log()) texts.push_back(nlohmann::json::parse(e.payload_json)["text"]);
  }
  emitter.join();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(texts[i], std::to_string(i));
}

TEST(BackPressure, AWaitingEmitterGivesUpWhenAbandonedOrClosed) {
  for (const bool by_close : {false, true}) {
    SCOPED_TRACE(by_close ? "close" : "abandon");
    EventQueue queue(EventQueue::Overflow::kBackPressure, {.lines = 1, .bytes = 1u << 20});
    std::vector<Event> first{log_event(1, "stdout", "kept")};
    queue.emit_batch(first, nullptr);
    std::atomic<bool> abandon{false};
    std::atomic<bool> returned{false};
    std::thread emitter([&] {
      std::vector<Event> batch{log_event(1, "stdout", "dropped")};
      queue.emit_batch(batch, &abandon);
      returned = true;
    });
    std::this_thread::sleep_for(50ms);
    if (by_close) {
      queue.close();
    } else {
      abandon = true;
      queue.wake_waiting();
    }
    EXPECT_TRUE(eventually([&] { return returned.load(); }, 5s)) << "the emitter still waits";
    emitter.join();
    const auto left = queue.take(10);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].payload_json.find("kept"), std::string::npos);
  }
}

}  // namespace

// The number at the end of a flood line ("flood 123"), from its payload.
long flood_line_number(std::string_view payload) {
  const auto end = payload.rfind('"');
  const auto start = payload.rfind(' ', end);
  long n = -1;
  std::from_chars(payload.data() + start + 1, payload.data() + end, n);
  return n;
}

namespace {

// A view that shows only the newest lines, and is slow to take them: every
// line reaches it or is counted, in order, and the last ones and the exit
// notice arrive.
TEST(FloodIntoAView, EveryLineIsShownOrCountedAndTheEndArrives) {
  PrivateEnvironment env;
  FakeTool scrcpy(env.tmp.path(), "scrcpy");
  scrcpy.scenario(kFlood);
  EventQueue queue(EventQueue::Overflow::kKeepNewest, {.lines = 800, .bytes = 4u << 20});
  AppState state(queue);
  state.dir_override = env.tmp.path();
  const auto launched = command_table().dispatch(
      "launch_scrcpy", {{"serial", ""}, {"args", nlohmann::json::array()}, {"title", ""}}, state);
  ASSERT_TRUE(launched && *launched);

  long shown = 0, counted = 0, last = 0;
  bool in_order = true, exited = false;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!exited || last != kFloodLines) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "shown " << shown << ", counted " << counted;
    for (const auto& e : queue.take(1000)) {
      if (e.name == "scrcpy-exit") {
        EXPECT_EQ(e.payload_json, R"({"code":3,"session_id":1})");
        exited = true;
        continue;
      }
      const auto text = nlohmann::json::parse(e.payload_json)["text"].get<std::string>();
      if (text.starts_with("\u2026 已省略 ")) {
        counted += std::stol(text.substr(std::string("\u2026 已省略 ").size()));
        continue;
      }
      const long n = flood_line_number(e.payload_json);
      in_order = in_order && n > last;
      last = n;
      ++shown;
    }
    std::this_thread::sleep_for(2ms);  // a page busy rendering
  }
  EXPECT_TRUE(in_order);
  EXPECT_EQ(shown + counted, kFloodLines) << "lines lost without a word";
  EXPECT_GT(counted, 0) << "the view kept up; the flood tested nothing";
}

}  // namespace
}  // namespace kx::test

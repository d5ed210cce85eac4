// Console lines under a flood: the event queue's bounds, what it says when it
// leaves lines out, and a session printing millions of lines into each kind of
// queue.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <deque>
#include <random>
#include <thread>

#include "core/bridge/records.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

LogSource source_of(std::uint32_t session, const std::string& stream) {
  return {session, stream == "stdout" ? LogSource::kStdout : LogSource::kStderr};
}

// Lines of one session stream, as a session emits the lines of one read.
LogLines log_lines(std::uint32_t session, const std::string& stream, const std::vector<std::string>& texts) {
  LogLines lines(source_of(session, stream));
  for (const auto& text : texts) lines.add(log_line_json_text(LogLine{session, stream, text}));
  return lines;
}

std::vector<std::string> payloads(const EventBatch& events) {
  std::vector<std::string> out;
  for (const EventView e : events) out.push_back(std::string(e.payload_json));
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
  queue.emit_lines(log_lines(1, "stdout", {"a1"}), nullptr);
  queue.emit_lines(log_lines(2, "stderr", {"b1"}), nullptr);
  queue.emit("scrcpy-exit", R"({"code":0,"session_id":2})");
  queue.emit_lines(log_lines(1, "stdout", {"a2", "a3"}), nullptr);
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
  EXPECT_EQ((*taken.begin()).name, "scrcpy-log");
  // Counted once: the next lines come without a count.
  queue.emit_lines(log_lines(1, "stdout", {"a4"}), nullptr);
  EXPECT_EQ(payloads(queue.take(100)), (std::vector<std::string>{R"({"session_id":1,"stream":"stdout","text":"a4"})"}));
}

INSTANTIATE_TEST_SUITE_P(Table, KeepNewest,
                         ::testing::Values(KeepNewestCase{"ByCount", {.lines = 2, .bytes = 1u << 20}},
                                           // Each payload here is 46 bytes: room for two, not three.
                                           KeepNewestCase{"ByBytes", {.lines = 1000, .bytes = 2 * 46 + 1}}),
                         [](const auto& row) { return std::string(row.param.name); });

// The queue against a plain model of it, one event per entry: runs of lines
// of two streams, exit notices between them, takes of every size cutting the
// runs anywhere and, when keeping the newest, dropping parts of runs. Every
// take must give exactly what the model gives.
struct ModelCase {
  const char* name;
  EventQueue::Overflow overflow;
  std::size_t line_limit;
};

class QueueModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(QueueModel, TakesEveryEventOnceInOrderWhereverBatchesCutTheRuns) {
  const auto [name, overflow, line_limit] = GetParam();
  EventQueue queue(overflow, {.lines = line_limit, .bytes = 1u << 30});
  struct Entry {
    std::string name, payload;
    int source = -1;  // index into kSources for console lines
  };
  const std::pair<std::uint32_t, const char*> kSources[] = {{1, "stdout"}, {2, "stderr"}};
  std::deque<Entry> model;
  std::vector<std::pair<int, long>> omitted;  // source, lines, in the order first left out
  const auto model_lines = [&] { return std::ranges::count_if(model, [](const Entry& e) { return e.source >= 0; }); };

  std::mt19937 random(12345);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  long next_line = 0, next_exit = 0;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int what = below(10);
    if (what < 5) {
      const int source = below(2);
      const auto [session, stream] = kSources[source];
      std::vector<std::string> texts(1 + below(7));
      for (auto& text : texts) text = "line " + std::to_string(++next_line);
      auto lines = log_lines(session, stream, texts);
      for (std::size_t i = 0; i < lines.size(); ++i)
        model.push_back({"scrcpy-log", std::string(lines.payload(i)), source});
      queue.emit_lines(std::move(lines), nullptr);
      if (overflow == EventQueue::Overflow::kKeepNewest) {
        while (model_lines() > static_cast<long>(line_limit)) {
          const auto oldest = std::ranges::find_if(model, [](const Entry& e) { return e.source >= 0; });
          const auto counted = std::ranges::find_if(omitted, [&](const auto& o) { return o.first == oldest->source; });
          if (counted == omitted.end())
            omitted.push_back({oldest->source, 1});
          else
            ++counted->second;
          model.erase(oldest);
        }
      }
    } else if (what < 7) {
      const std::string payload = R"({"code":0,"session_id":)" + std::to_string(++next_exit) + "}";
      model.push_back({"scrcpy-exit", payload});
      queue.emit("scrcpy-exit", payload);
    } else {
      const std::size_t max = 1 + below(what == 9 ? 40 : 5);
      std::vector<std::pair<std::string, std::string>> expected;
      for (const auto& [source, count] : omitted) {
        const auto [session, stream] = kSources[source];
        expected.emplace_back("scrcpy-log", log_line_json_text(LogLine{session, stream, omitted_lines_text(count)}));
      }
      omitted.clear();
      // The count lines are part of the batch.
      while (expected.size() < max && !model.empty()) {
        expected.emplace_back(model.front().name, model.front().payload);
        model.pop_front();
      }
      const auto batch = queue.take(max);
      std::vector<std::pair<std::string, std::string>> got;
      for (const EventView e : batch) got.emplace_back(std::string(e.name), std::string(e.payload_json));
      ASSERT_EQ(got, expected);
      ASSERT_EQ(batch.size(), got.size());
    }
  }
  // Whatever is still queued comes out too.
  std::size_t left = 0;
  for (EventBatch batch; !(batch = queue.take(1000)).empty();) left += batch.size();
  EXPECT_EQ(left, model.size() + omitted.size());
}

INSTANTIATE_TEST_SUITE_P(Table, QueueModel,
                         ::testing::Values(ModelCase{"BackPressure", EventQueue::Overflow::kBackPressure, 1u << 20},
                                           ModelCase{"KeepNewest", EventQueue::Overflow::kKeepNewest, 9}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BackPressure, EmitterWaitsForRoomAndNothingIsLost) {
  EventQueue queue(EventQueue::Overflow::kBackPressure, {.lines = 2, .bytes = 1u << 20});
  std::atomic<int> emitted{0};
  std::thread emitter([&] {
    for (int i = 0; i < 5; ++i) {
      queue.emit_lines(log_lines(1, "stdout", {std::to_string(2 * i), std::to_string(2 * i + 1)}), nullptr);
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
    for (const EventView e : queue.wait_take(3))
      if (e.is_log()) texts.push_back(nlohmann::json::parse(e.payload_json)["text"]);
  }
  emitter.join();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(texts[i], std::to_string(i));
}

TEST(BackPressure, AWaitingEmitterGivesUpWhenAbandonedOrClosed) {
  for (const bool by_close : {false, true}) {
    SCOPED_TRACE(by_close ? "close" : "abandon");
    EventQueue queue(EventQueue::Overflow::kBackPressure, {.lines = 1, .bytes = 1u << 20});
    queue.emit_lines(log_lines(1, "stdout", {"kept"}), nullptr);
    std::atomic<bool> abandon{false};
    std::atomic<bool> returned{false};
    std::thread emitter([&] {
      queue.emit_lines(log_lines(1, "stdout", {"dropped"}), &abandon);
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
    const auto left = payloads(queue.take(10));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].find("kept"), std::string::npos);
  }
}

// An emitter that must not wait (the I/O thread serving every session) is
// refused by a full queue, keeps its lines, and is called back exactly once:
// when a take makes room, when waiting emitters are woken, or when the queue
// closes. Only then does it try again.
TEST(BackPressure, ARefusedEmitterIsCalledBackOnceWhateverEndsTheWait) {
  for (const std::string how : {"take", "wake", "close"}) {
    SCOPED_TRACE(how);
    EventQueue queue(EventQueue::Overflow::kBackPressure, {.lines = 2, .bytes = 1u << 20});
    // A whole run goes in while there is room at all: the queue is then over its bound.
    for (const auto& texts : {std::vector<std::string>{"a"}, std::vector<std::string>{"b", "c", "d"}}) {
      LogLines run = log_lines(1, "stdout", texts);
      ASSERT_TRUE(queue.try_emit_lines(run, [] { FAIL() << "called back though taken"; }));
    }
    LogLines second = log_lines(1, "stdout", {"e"});
    std::atomic<int> called{0};
    EXPECT_FALSE(queue.try_emit_lines(second, [&] { called.fetch_add(1); }));
    EXPECT_EQ(second.size(), 1u) << "refused lines stay with the emitter";
    // An exit notice still goes in, and calls nobody back.
    queue.emit("scrcpy-exit", "{}");
    EXPECT_EQ(called.load(), 0);
    if (how == "take") {
      EXPECT_EQ(queue.take(1).size(), 1u);  // three lines left: still full
      EXPECT_EQ(called.load(), 0);
      EXPECT_EQ(queue.take(10).size(), 4u);
    } else if (how == "wake") {
      queue.wake_waiting();
    } else {
      queue.close();
    }
    EXPECT_EQ(called.load(), 1);
    (void)queue.take(10);
    EXPECT_EQ(called.load(), 1) << "called back twice";
    if (how == "take") {
      EXPECT_TRUE(queue.try_emit_lines(second, [] {}));
      EXPECT_EQ(payloads(queue.take(10)),
                (std::vector<std::string>{R"({"session_id":1,"stream":"stdout","text":"e"})"}));
    }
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
    for (const EventView e : queue.take(1000)) {
      if (e.name == "scrcpy-exit") {
        EXPECT_EQ(e.payload_json, R"({"code":3,"session_id":1,"reason":"exited","signal":null})");
        // The newest lines are kept, so the last one is in before the notice.
        EXPECT_EQ(last, kFloodLines) << "the exit notice overtook the session's lines";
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

// Many sessions served by the one I/O thread: each keeps its own lines in
// order and its one notice after them, and the threads do not grow with the
// sessions (counted in /proc; the processes are ended with kill()).
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/sessions/registry.h"
#include "platform/child_io.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// What one session sent, in the order it came.
struct Seen {
  std::vector<std::string> out, err;
  int notices = 0;
  std::size_t lines_after_notice = 0;
  nlohmann::json notice;
};

std::map<std::uint32_t, Seen> by_session(const std::vector<ParsedEvent>& events) {
  std::map<std::uint32_t, Seen> seen;
  for (const auto& e : events) {
    Seen& s = seen[e.payload["session_id"].get<std::uint32_t>()];
    if (e.name == "scrcpy-exit") {
      ++s.notices;
      s.notice = e.payload;
    } else {
      if (s.notices > 0) ++s.lines_after_notice;
      (e.payload["stream"] == "stdout" ? s.out : s.err).push_back(e.payload["text"]);
    }
  }
  return seen;
}

TEST_F(SessionFixture, ThreeHundredSessionsShareOneThreadAndEachEndsAfterItsLines) {
  constexpr int kSessions = 300;
  answer({{"default",
           {{"lines",
             {{{"stream", "stdout"}, {"text", "out 1\n"}},
              {{"stream", "stderr"}, {"text", "err 1\n"}},
              {{"stream", "stdout"}, {"text", "out 2\n"}},
              {{"stream", "stdout"}, {"text", "out 3 without a line feed"}}}},
            {"wait", true}}}});
  // The I/O thread is there after the first session.
  const std::uint32_t first = launch();
  ASSERT_NE(first, 0u);
  const std::size_t threads_with_one = thread_count();
  std::vector<std::uint32_t> pids{static_cast<std::uint32_t>(sessions()[0].pid)};
  for (int i = 1; i < kSessions; ++i) {
    ASSERT_NE(launch(), 0u);
  }
  for (const auto& session : sessions())
    if (session.id != first) pids.push_back(session.pid);
  ASSERT_EQ(pids.size(), static_cast<std::size_t>(kSessions));
  // Every session has printed its first lines and now waits.
  ASSERT_TRUE(eventually([&] {
    const auto so_far = by_session(events());
    return so_far.size() == kSessions && std::ranges::all_of(so_far, [](const auto& s) {
             return s.second.out.size() == 2 && s.second.err.size() == 1;
           });
  })) << "not every session's first lines arrived";
  EXPECT_LE(thread_count(), threads_with_one) << "threads grew with the sessions";
  EXPECT_EQ(platform::watched_children(), static_cast<std::size_t>(kSessions));

  // Ended from outside, not stopped: no grace thread, and the end is theirs.
  for (const auto pid : pids) ::kill(static_cast<pid_t>(pid), SIGTERM);
  ASSERT_TRUE(eventually([&] {
    const auto so_far = by_session(events());
    return std::ranges::all_of(so_far, [](const auto& s) { return s.second.notices > 0; });
  })) << "not every exit notice arrived";
  for (const auto& [id, s] : by_session(events())) {
    SCOPED_TRACE("session " + std::to_string(id));
    EXPECT_EQ(s.notices, 1);
    EXPECT_EQ(s.out, (std::vector<std::string>{"out 1", "out 2", "out 3 without a line feed"}));
    EXPECT_EQ(s.err, std::vector<std::string>{"err 1"});
    EXPECT_EQ(s.lines_after_notice, 0u) << "the notice overtook the session's lines";
    EXPECT_EQ(s.notice["reason"], "killed");
    EXPECT_EQ(s.notice["signal"], SIGTERM);
  }
  // Nothing is left to watch once every session has ended.
  EXPECT_TRUE(eventually([] { return platform::watched_children() == 0; }));
  // The ends were seen without a list call: no session was reaped by one.
  EXPECT_TRUE(std::ranges::none_of(sessions(), [](const Session& s) { return s.running; }));
}

// Each stop's grace is a timer of the I/O thread: stopping many sessions
// that ignore the request starts no thread, and each is still killed once
// its grace has passed, not before.
TEST_F(SessionFixture, GracesOfManyStopsRunOnTheIoThread) {
  constexpr int kSessions = 20;
  state.sessions.stop_grace = 800ms;
  // The line comes after the request is ignored: once it is there, a stop
  // can only end the session by force.
  answer({{"default", {{"ignore_term", true}, {"echo_args", true}, {"wait", true}}}});
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < kSessions; ++i) ids.push_back(launch("", {"ready"}));
  ASSERT_TRUE(eventually([&] {
    return std::ranges::all_of(ids, [&](std::uint32_t id) { return !lines(id, "stdout").empty(); });
  })) << "not every session said it was ready";
  const std::size_t threads_before = thread_count();

  const auto stopped_at = std::chrono::steady_clock::now();
  for (const auto id : ids) ASSERT_TRUE(call("stop_session", {{"id", id}}));
  EXPECT_LE(thread_count(), threads_before) << "the stops started threads";
  for (const auto& session : sessions()) EXPECT_TRUE(alive(session.pid)) << "killed before its grace";

  ASSERT_TRUE(eventually([&] {
    return std::ranges::all_of(ids, [&](std::uint32_t id) { return !exits(id).empty(); });
  })) << "not every stopped session ended";
  EXPECT_GE(std::chrono::steady_clock::now() - stopped_at, state.sessions.stop_grace);
  for (const auto id : ids) {
    const auto notices = exits(id);
    ASSERT_EQ(notices.size(), 1u) << "session " << id;
    EXPECT_EQ(notices[0].payload["code"], 128 + SIGKILL) << "session " << id;
    EXPECT_EQ(notices[0].payload["reason"], "stopped") << "session " << id;
  }
  EXPECT_TRUE(eventually([&] { return *call("clear_sessions") == kSessions; })) << "a killed session stayed";
}

}  // namespace
}  // namespace kx::test

// The I/O thread's timers and its watch on processes that are not children
// of the watch: their end is reported once, and a process that merely took
// over a recorded id is never taken for the one recorded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_io.h"
#include "platform/process.h"
#include "platform/process_identity.h"
#include "support/fake_tools.h"
#include "support/processes.h"

namespace kx::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits at most `limit` for `done`.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct ProcessWatchTest : ::testing::Test {
  test::TempDir tmp;
  test::FakeTool tool{tmp.path(), "tool"};

  // A process that runs until it is ended, and its identity.
  std::unique_ptr<Child> start_waiting() {
    tool.scenario({{"default", {{"wait", true}}}});
    auto child = spawn({.program = tool.path()});
    EXPECT_TRUE(child) << child.error();
    return child ? std::move(*child) : nullptr;
  }
};

TEST_F(ProcessWatchTest, TheEndIsReportedOnceOnTheIoThread) {
  struct Case {
    const char* name;
    EndCheck how;
  };
  for (const auto& c : {Case{"through the system", EndCheck::kSystem}, Case{"by looking", EndCheck::kLook}}) {
    SCOPED_TRACE(c.name);
    auto child = start_waiting();
    ASSERT_TRUE(child);
    const auto identity = process_identity(child->pid());
    ASSERT_TRUE(identity);
    std::atomic<int> ends{0};
    std::atomic<std::thread::id> where;
    auto watch = watch_process(
        child->pid(), *identity,
        [&] {
          where = std::this_thread::get_id();
          ++ends;
        },
        c.how, 20ms);
    ASSERT_TRUE(watch) << watch.error();
    // Running: nothing to report, however long it runs.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ends.load(), 0);

    test::end_process(child->pid());
    EXPECT_TRUE(within(5s, [&] { return ends.load() > 0; })) << "waited for the end of " << child->pid();
    // The same thread that runs the loop's timers.
    std::atomic<std::thread::id> timer_thread;
    ASSERT_TRUE(run_at(Clock::now(), [&] { timer_thread = std::this_thread::get_id(); }));
    ASSERT_TRUE(within(5s, [&] { return timer_thread.load() != std::thread::id(); }));
    EXPECT_EQ(where.load(), timer_thread.load());
    EXPECT_EQ(ends.load(), 1);
    (void)child->wait();
  }
}

// A recorded id whose process is gone, or belongs to another process now:
// reported ended at once, and the process behind the id is left alone.
TEST_F(ProcessWatchTest, AnotherProcessUnderTheIdIsNeverWatched) {
  auto child = start_waiting();
  ASSERT_TRUE(child);
  const auto identity = process_identity(child->pid());
  ASSERT_TRUE(identity);
  const std::size_t before = watched_processes();
  struct Case {
    const char* name;
    ProcessIdentity recorded;
    EndCheck how;
  };
  const Case cases[] = {
      {"started at another time", {identity->start_time + 1, identity->program}, EndCheck::kSystem},
      {"runs another program", {identity->start_time, identity->program + "-other"}, EndCheck::kSystem},
      {"started at another time, looked at", {identity->start_time + 1, identity->program}, EndCheck::kLook},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> ends{0};
    // A long interval: the end must come from the check at the start.
    auto watch = watch_process(
        child->pid(), c.recorded, [&] { ++ends; }, c.how, 1h);
    ASSERT_TRUE(watch) << watch.error();
    EXPECT_TRUE(within(5s, [&] { return ends.load() == 1; })) << "the newcomer was taken for the recorded process";
    EXPECT_TRUE(within(5s, [&] { return watched_processes() == before; })) << "a watch stayed on the newcomer";
  }
  EXPECT_TRUE(test::process_running(child->pid()));
  EXPECT_EQ(child->try_wait().value(), std::nullopt);
  test::end_process(child->pid());
  (void)child->wait();
}

TEST_F(ProcessWatchTest, LettingGoEndsTheWatch) {
  auto child = start_waiting();
  ASSERT_TRUE(child);
  const auto identity = process_identity(child->pid());
  ASSERT_TRUE(identity);
  const std::size_t before = watched_processes();
  std::atomic<int> ends{0};
  auto watch = watch_process(child->pid(), *identity, [&] { ++ends; });
  ASSERT_TRUE(watch) << watch.error();
  ASSERT_TRUE(within(5s, [&] { return watched_processes() == before + 1; }));
  watch->reset();
  EXPECT_TRUE(within(5s, [&] { return watched_processes() == before; })) << "the watch outlived its holder";

  test::end_process(child->pid());
  (void)child->wait();
  // Whatever the end could still have set off on the loop has run by the
  // time work posted after it does.
  std::atomic<bool> marker{false};
  ASSERT_TRUE(run_at(Clock::now(), [&] { marker = true; }));
  ASSERT_TRUE(within(5s, [&] { return marker.load(); }));
  EXPECT_EQ(ends.load(), 0);
}

TEST(IoLoopTimers, WorkRunsInTheOrderOfItsTimesAndNeverEarly) {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::pair<int, Clock::time_point>> ran;
  const auto start = Clock::now();
  const std::chrono::milliseconds delays[] = {150ms, 0ms, 60ms};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(run_at(start + delays[i], [&, i] {
      std::lock_guard lock(mutex);
      ran.emplace_back(i, Clock::now());
      done.notify_all();
    }));
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, 5s, [&] { return ran.size() == 3; })) << "waited for three timers";
  EXPECT_EQ(ran[0].first, 1);
  EXPECT_EQ(ran[1].first, 2);
  EXPECT_EQ(ran[2].first, 0);
  for (const auto& [i, at] : ran) EXPECT_GE(at, start + delays[i]) << "timer " << i << " ran early";
}

}  // namespace
}  // namespace kx::platform

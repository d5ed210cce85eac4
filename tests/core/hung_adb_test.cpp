// A hung adb holds nothing else: batches have limits that fit their work and
// a budget of workers, they can be cancelled, and what they started ends
// with them.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adb_fixture.h"
#include "core/adb/batch.h"
#include "core/command_pool.h"
#include "core/json.h"
#include "core/tool_limits.h"
#include "support/processes.h"

namespace kx {
namespace {

using namespace std::chrono_literals;
using test::AdbTest;
using test::rule;

using Answer = std::future<std::optional<CommandResult>>;

Answer submit(CommandPool& pool, const std::string& name, nlohmann::json args) {
  auto promise = std::make_shared<std::promise<std::optional<CommandResult>>>();
  auto future = promise->get_future();
  pool.submit(name, std::move(args),
              [promise](std::optional<CommandResult> result) { promise->set_value(std::move(result)); });
  return future;
}

// Polls until the condition holds or the bound passes (only a fault takes it).
bool within(std::chrono::milliseconds bound, const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The pids the simulated adb logged, one per run.
std::vector<long> logged_pids(const fs::path& adb) {
  std::vector<long> pids;
  const std::string text = test::read_text(fs::path(adb) += ".pids");
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line still being written
    pids.push_back(std::stol(text.substr(at, end - at)));
    at = end + 1;
  }
  return pids;
}

struct HungAdb : AdbTest {
  ToolLimits saved = tool_limits();
  HungAdb() {
    // Long enough that only a cancel or the pool's end can stop a run here.
    ToolLimits limits = saved;
    limits.device_action = 120s;
    set_tool_limits(limits);
    // Every device run hangs and ignores the polite stop; the listing and
    // scrcpy answer at once.
    answer({rule({"devices", "-l"}, {{"stdout", "List of devices attached\nA device model:Pixel_8\n"}}),
            rule({"start-server"}, nlohmann::json::object())},
           {{"pid_log", true}, {"ignore_term", true}, {"wait", true}});
    scrcpy.scenario({{"rules", {rule({"--version"}, {{"stdout", "scrcpy 3.1\n"}})}}, {"default", {{"wait", true}}}});
  }
  ~HungAdb() override {
    set_tool_limits(saved);
    // Nothing a test started may outlive it.
    for (long pid : logged_pids(adb.path())) test::end_process(pid);
    for (const auto& session : list_sessions(state.sessions))
      if (session.running) (void)stop_session(state.sessions, session.id);
  }

  static nlohmann::json key_event(const std::string& job) {
    return {{"serials", {"A", "B"}}, {"args", {"shell", "input", "keyevent", "KEYCODE_WAKEUP"}}, {"job", job}};
  }
};

TEST_F(HungAdb, EightHungBatchesLeaveListingsPathsAndLaunchesAWorker) {
  CommandPool pool(command_table(), state);
  std::vector<Answer> batches;
  for (int i = 0; i < 8; ++i) batches.push_back(submit(pool, "adb_batch", key_event("job" + std::to_string(i))));
  // The batches' budget is taken: as many batches as it allows hang, each
  // with both its devices' runs at once.
  const std::size_t budget = pool.budget(WorkKind::batch) * 2;
  ASSERT_TRUE(within(20s, [&] { return logged_pids(adb.path()).size() >= budget; }))
      << "waited for " << budget << " hung adb runs";

  // Each answers within its own limit (20 s for a listing; in fact at once).
  auto devices = submit(pool, "list_devices", nlohmann::json::object());
  auto paths = submit(pool, "get_paths", nlohmann::json::object());
  auto launch = submit(pool, "launch_scrcpy", {{"serial", "A"}, {"args", nlohmann::json::array()}, {"title", "t"}});
  const auto limit = tool_limits().listing;
  ASSERT_EQ(devices.wait_for(limit), std::future_status::ready) << "list_devices waited behind the batches";
  ASSERT_EQ(paths.wait_for(limit), std::future_status::ready) << "get_paths waited behind the batches";
  ASSERT_EQ(launch.wait_for(limit), std::future_status::ready) << "launch_scrcpy waited behind the batches";
  const auto listed = devices.get();
  ASSERT_TRUE(listed && *listed) << (listed ? listed->error() : "not handled");
  EXPECT_EQ((**listed)[0]["serial"], "A");
  EXPECT_EQ((**paths.get())["version"], "scrcpy 3.1");
  const auto session = launch.get();
  ASSERT_TRUE(session && *session) << (session ? session->error() : "not handled");
  EXPECT_EQ(logged_pids(adb.path()).size(), budget) << "a batch ran beyond its budget";

  // Each batch is cancelled by its name, running or still waiting: all of
  // them answer, every device cancelled, and no adb is left. The waiting
  // ones (the last in line) are cancelled first: cancelling a running one
  // lets the next in line start, and one that started before its cancel
  // came rightly runs its adb.
  for (int i = 7; i >= 0; --i) {
    const auto cancelled = submit(pool, "cancel_batch", {{"job", "job" + std::to_string(i)}});
    ASSERT_EQ(cancelled.wait_for(limit), std::future_status::ready);
  }
  for (auto& batch : batches) {
    ASSERT_EQ(batch.wait_for(limit), std::future_status::ready) << "a cancelled batch did not answer";
    EXPECT_EQ(
        to_json_text(**batch.get()),
        R"([{"serial":"A","ok":false,"output":"已取消","reason":"已取消"},{"serial":"B","ok":false,"output":"已取消","reason":"已取消"}])");
  }
  const auto pids = logged_pids(adb.path());
  EXPECT_EQ(pids.size(), budget) << "a cancelled batch still started adb";
  for (long pid : pids) EXPECT_TRUE(within(10s, [&] { return test::process_gone(pid); })) << "adb " << pid << " left";
}

TEST_F(HungAdb, CancellingEveryBatchEndsTheRunningOnesAndOnlyThose) {
  CommandPool pool(command_table(), state);
  auto batch = submit(pool, "adb_batch", {{"serials", {"A"}}, {"args", {"shell", "am", "force-stop", "x"}}});
  ASSERT_TRUE(within(20s, [&] { return logged_pids(adb.path()).size() == 1; })) << "waited for adb to start";
  // A named job that never runs is not counted.
  EXPECT_EQ(**submit(pool, "cancel_batch", {{"job", "nobody"}}).get(), Json(0));
  EXPECT_EQ(**submit(pool, "cancel_batch", nlohmann::json::object()).get(), Json(1));
  ASSERT_EQ(batch.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(to_json_text(**batch.get()), R"([{"serial":"A","ok":false,"output":"已取消","reason":"已取消"}])");
  // A later batch runs as usual.
  answer({}, {{"stdout", "ok\n"}});
  EXPECT_EQ(
      to_json_text(**submit(pool, "adb_batch", key_event("later")).get()),
      R"([{"serial":"A","ok":true,"output":"ok","reason":""},{"serial":"B","ok":true,"output":"ok","reason":""}])");
  EXPECT_TRUE(within(10s, [&] { return test::process_gone(logged_pids(adb.path())[0]); }));
}

TEST_F(HungAdb, EndingThePoolEndsEveryHungAdbAndAnswersAtOnce) {
  std::vector<Answer> answers;
  {
    CommandPool pool(command_table(), state);
    answers.push_back(submit(pool, "adb_batch", key_event("x")));
    answers.push_back(submit(pool, "adb_connect", {{"addr", "10.0.0.9:5555"}}));
    // The batch runs its two devices at once.
    ASSERT_TRUE(within(20s, [&] { return logged_pids(adb.path()).size() == 3; })) << "waited for all three runs";
  }  // the window closes
  for (auto& answer : answers) ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(
      to_json_text(**answers[0].get()),
      R"([{"serial":"A","ok":false,"output":"已取消","reason":"已取消"},{"serial":"B","ok":false,"output":"已取消","reason":"已取消"}])");
  EXPECT_EQ(answers[1].get()->error(), "已取消");
  for (long pid : logged_pids(adb.path()))
    EXPECT_TRUE(within(10s, [&] { return test::process_gone(pid); })) << "adb " << pid << " left";
}

struct KindCase {
  std::vector<std::string> args;
  AdbRun kind;
};

TEST(BatchRunKind, KeyEventsGetSecondsAndTransfersMinutes) {
  const KindCase cases[] = {
      {{"shell", "input", "keyevent", "KEYCODE_WAKEUP"}, AdbRun::device_action},
      {{"shell", "am", "force-stop", "com.example"}, AdbRun::device_action},
      {{"shell", "input keyevent 26"}, AdbRun::device_action},
      {{"shell", "settings", "put", "global", "x", "1"}, AdbRun::device_action},
      {{"reboot"}, AdbRun::device_action},
      {{"-d", "shell", "wm", "size"}, AdbRun::device_action},
      {{"install", "-r", "/a.apk"}, AdbRun::long_run},
      {{"install-multiple", "/a.apk", "/b.apk"}, AdbRun::long_run},
      {{"push", "--", "/a", "/sdcard/Download/"}, AdbRun::long_run},
      {{"pull", "/sdcard/x"}, AdbRun::long_run},
      {{"shell", "pm", "install", "/data/local/tmp/a.apk"}, AdbRun::long_run},
      {{"shell", "cmd package install-existing x"}, AdbRun::long_run},
      {{"wait-for-device"}, AdbRun::long_run},
      {{"shell", "dumpsys", "battery"}, AdbRun::device_command},
      {{"shell"}, AdbRun::device_command},
      {{}, AdbRun::device_command},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(batch_run_kind(c.args), c.kind) << joined;
  }
}

TEST(WorkKinds, ListingsFactsAndLaunchesAreInteractive) {
  for (const char* name : {"list_devices", "device_info", "get_paths", "set_dir", "launch_scrcpy", "open_dir"})
    EXPECT_EQ(command_table().kind_of(name), WorkKind::interactive) << name;
  for (const char* name : {"adb_batch", "install_apk", "adb_push"})
    EXPECT_EQ(command_table().kind_of(name), WorkKind::batch);
  EXPECT_EQ(command_table().kind_of("cancel_batch"), WorkKind::instant);
}

}  // namespace
}  // namespace kx

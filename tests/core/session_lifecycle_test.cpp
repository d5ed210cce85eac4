// How a session's processes end: a stop reaches everything the session
// started and ends what ignores it, clear never forgets a live process, and a
// launch that cannot start its threads leaves nothing behind.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "core/sessions/exit_notice.h"
#include "platform/process.h"
#include "platform/texts.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

// The pid a simulated process wrote into a file, once it is there.
pid_t pid_in(const fs::path& file) {
  pid_t pid = 0;
  eventually([&] {
    const auto text = fs::exists(file) ? read_text(file) : "";
    if (text.empty() || text.back() != '\n') return false;
    pid = std::stoi(text);
    return true;
  });
  return pid;
}

struct LifecycleFixture : SessionFixture {
  std::vector<pid_t> started;

  // Nothing a test started may outlive it, whatever failed.
  ~LifecycleFixture() override {
    for (pid_t pid : started) end_process(pid);
  }

  // scrcpy as a shell script, as some installations have it. The search path
  // is private here: commands go by full path.
  void script(const std::string& body) {
    write_text(scrcpy.path(), "#!/bin/sh\n" + body);
    fs::permissions(scrcpy.path(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    fs::perm_options::replace);
  }

  pid_t track(pid_t pid) {
    started.push_back(pid);
    return pid;
  }
};

TEST_F(LifecycleFixture, StopEndsAWrapperScriptAndWhatItStarted) {
  // The wrapper waits for its child, which prints for ever.
  script("/bin/sh -c 'echo $$ > child.pid; while :; do echo busy; /bin/sleep 0.05; done'\n");
  const auto id = launch();
  const pid_t wrapper = track(static_cast<pid_t>(sessions()[0].pid));
  const pid_t child = track(pid_in(folder / "child.pid"));
  ASSERT_GT(child, 0);
  ASSERT_TRUE(eventually([&] { return !lines(id, "stdout").empty(); }));

  ASSERT_TRUE(call("stop_session", {{"id", id}}));
  ASSERT_TRUE(wait_exit(id));
  EXPECT_TRUE(eventually([&] { return !alive(child); })) << "the wrapper's child " << child << " still runs";
  EXPECT_FALSE(alive(wrapper));
}

TEST_F(LifecycleFixture, WhatIgnoresTheStopIsKilledAfterTheGraceWithoutHoldingTheCaller) {
  state.sessions.stop_grace = 1500ms;
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* pid_file;
    // Whether the session's own process is the one that ignores the stop. A
    // wrapper itself ends at once, so its session may be cleared while the
    // grace still has its child to kill.
    bool own_process_survives;
  };
  const Case cases[] = {
      {"scrcpy itself",
       [&] {
         answer({{"default", {{"ignore_term", true}, {"pid_file", true}, {"wait", true}}}});
       },
       "scrcpy.pid", true},
      // The wrapper ends at once; its child ignores the request.
      {"a wrapper's child",
       [&] { script("/bin/sh -c 'trap \"\" TERM; echo $$ > child.pid; while :; do /bin/sleep 0.05; done'\n"); },
       "child.pid", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / c.pid_file);
    c.prepare();
    const auto id = launch();
    const pid_t pid = track(pid_in(folder / c.pid_file));
    ASSERT_GT(pid, 0);

    ASSERT_TRUE(call("stop_session", {{"id", id}}));
    // The stop answered before the kill: the caller never waits out the grace.
    EXPECT_TRUE(alive(pid));
    if (c.own_process_survives) {
      // Still running, so still kept, though the stop marked it ended.
      EXPECT_EQ(*call("clear_sessions"), 0);
      ASSERT_FALSE(sessions().empty());
      ASSERT_EQ(sessions().back().id, id);
    }

    EXPECT_TRUE(eventually([&] { return !alive(pid); })) << "pid " << pid << " survived the stop";
    ASSERT_TRUE(wait_exit(id));
    EXPECT_TRUE(eventually([&] { return *call("clear_sessions") == 1; }));
  }
}

TEST_F(LifecycleFixture, AProcessThatLeftTheGroupIsNamedAtTheStopAndSilencedByTheClear) {
  state.sessions.stop_grace = 200ms;
  // The wrapper starts a grandchild in a session of its own (out of reach of
  // a stop) that prints numbered lines until its output has no reader.
  script(
      "/usr/bin/setsid /bin/sh -c 'echo $$ > escaped.pid; i=0; while :; do i=$((i+1)); echo escaped $i || exit 0; "
      "/bin/sleep 0.02; done' &\nwhile :; do /bin/sleep 1; done\n");
  const auto id = launch();
  const pid_t escaped = track(pid_in(folder / "escaped.pid"));
  ASSERT_GT(escaped, 0);
  ASSERT_TRUE(eventually([&] { return lines(id, "stdout").size() >= 3; })) << "waited for the grandchild's lines";

  ASSERT_TRUE(call("stop_session", {{"id", id}}));
  ASSERT_TRUE(wait_exit(id));
  // The stop could not end it, and the session says so.
  ASSERT_TRUE(eventually([&] {
    const auto errors = lines(id, "stderr");
    return std::ranges::find(errors, std::string(kx::platform::text(kx::platform::Text::LeftoverNote))) != errors.end();
  })) << "waited for the note on what the stop could not end";
  EXPECT_TRUE(alive(escaped));
  EXPECT_TRUE(eventually([&] { return lines(id, "stdout").size() >= 10; })) << "it still prints into the session";

  // Clearing closes the session's pipes: the grandchild's next line finds no
  // reader (it ends on that), and nothing more of it is read.
  ASSERT_EQ(*call("clear_sessions"), 1);
  EXPECT_TRUE(eventually([&] { return !alive(escaped); })) << "the session's pipes were left open";
}

// Why a session ended is decided where the process is known: a stop, an end
// of its own (whatever its code) and a signal from elsewhere never look alike.
TEST_F(LifecycleFixture, ANoticeSaysWhetherTheSessionWasStoppedExitedOrKilled) {
  answer({{"rules", {{{"args", {"--fail"}}, {"stderr", "ERROR: no device\n"}, {"exit", 1}}}},
          {"default", {{"stdout", "up\n"}, {"wait", true}}}});
  const auto stopped = launch();
  const auto failed = launch("", {"--fail"});
  const auto killed = launch();
  for (const auto id : {stopped, killed})
    ASSERT_TRUE(eventually([&] { return !lines(id, "stdout").empty(); })) << "session " << id << " never started";
  ASSERT_TRUE(call("stop_session", {{"id", stopped}}));
  ASSERT_EQ(::kill(static_cast<pid_t>(sessions()[killed - 1].pid), SIGKILL), 0);
  for (const auto id : {stopped, failed, killed}) ASSERT_TRUE(wait_exit(id)) << "no notice for session " << id;

  const auto notice = [&](std::uint32_t id) { return exits(id).at(0).payload; };
  EXPECT_EQ(notice(stopped)["reason"], "stopped");
  EXPECT_EQ(notice(failed)["reason"], "exited");
  EXPECT_EQ(notice(failed)["code"], 1);
  EXPECT_EQ(notice(failed)["signal"], nullptr);
  EXPECT_EQ(notice(killed)["reason"], "killed");
  EXPECT_EQ(notice(killed)["signal"], SIGKILL);
  EXPECT_EQ(notice(killed)["code"], 128 + SIGKILL);
}

// Every child process of this test program, zombies included.
std::set<pid_t> our_children() {
  std::set<pid_t> pids;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t pid; list >> pid;) pids.insert(pid);
  }
  return pids;
}

TEST_F(LifecycleFixture, LaunchWhoseOutputCannotBeWatchedLeavesNoProcessAndTakesNoId) {
  answer({{"default", {{"tick_ms", 20}}}});
  const auto real_watch = state.sessions.watch_child;
  state.sessions.watch_child =
      [](std::shared_ptr<platform::Child>,
         std::shared_ptr<platform::ChildIoHandler>) -> std::expected<std::shared_ptr<platform::ChildIo>, std::string> {
    return std::unexpected(std::string("Resource temporarily unavailable"));
  };
  const auto before = our_children();
  const auto result = call("launch_scrcpy", {{"serial", ""}, {"args", nlohmann::json::array()}, {"title", "t"}});
  // The process was started (the failure is the watch's), then ended and
  // reaped before the answer.
  EXPECT_EQ(error_of(result), "启动失败: Resource temporarily unavailable");
  for (pid_t pid : our_children()) EXPECT_TRUE(before.contains(pid)) << "pid " << pid << " left behind";
  EXPECT_TRUE(sessions().empty());
  state.sessions.watch_child = real_watch;
  EXPECT_EQ(launch(), 1u);
}

}  // namespace
}  // namespace kx::test

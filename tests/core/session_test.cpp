// The session registry: launch, listing, stop, clear, and the exit notices.
#include <sys/stat.h>

#include <climits>

#include "core/sessions/exit_notice.h"
#include "core/tools/locator.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

using Argv = std::vector<std::string>;

struct LaunchCase {
  const char* name;
  std::string serial;
  Argv args;
  Argv expected_argv;
};

class LaunchArguments : public SessionFixture, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchArguments, ReachScrcpyExactlyInItsFolder) {
  const auto& c = GetParam();
  const std::string title = "窗口 \"one\"";
  const auto result = call("launch_scrcpy", {{"serial", c.serial}, {"args", c.args}, {"title", title}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["id"], 1);
  EXPECT_EQ((*result)["serial"], c.serial);
  EXPECT_EQ((*result)["title"], title);
  EXPECT_EQ((*result)["args"], c.args);
  EXPECT_GT((*result)["pid"].get<std::uint32_t>(), 0u);
  EXPECT_EQ((*result)["running"], true);

  ASSERT_TRUE(wait_exit(1));
  const auto calls = scrcpy.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, c.expected_argv);
  EXPECT_EQ(fs::path(calls[0].cwd), fs::canonical(folder));
}

INSTANTIATE_TEST_SUITE_P(Table, LaunchArguments,
                         ::testing::Values(LaunchCase{"SerialAndTwoOptions",
                                                      "R58M",
                                                      {"--window-title=My phone", "--no-audio"},
                                                      {"-s", "R58M", "--window-title=My phone", "--no-audio"}},
                                           LaunchCase{"EmptySerialGivesNoDashS", "", {"--no-audio"}, {"--no-audio"}},
                                           LaunchCase{"NothingAtAll", "", {}, {}},
                                           LaunchCase{"OddElementsUnchanged",
                                                      "10.0.0.2:5555",
                                                      {"", "a\"b", "--x=y z", "中文"},
                                                      {"-s", "10.0.0.2:5555", "", "a\"b", "--x=y z", "中文"}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SessionFixture, RelativeFolderStillStartsTheProgram) {
  // The child starts inside the folder, so the program path must not stay
  // relative to our own working directory.
  state.dir_override = fs::relative(folder, fs::current_path());
  ASSERT_TRUE(state.dir_override->is_relative());
  launch("", {"--rel"});
  ASSERT_TRUE(wait_exit(1));
  ASSERT_EQ(scrcpy.calls().size(), 1u);
  EXPECT_EQ(scrcpy.calls()[0].args, Argv{"--rel"});
}

TEST_F(SessionFixture, FailedLaunchesTakeNoIdAndRegisterNothing) {
  EXPECT_EQ(launch(), 1u);

  const auto launch_error = [&](const std::string& serial, const Argv& args) {
    return error_of(call("launch_scrcpy", {{"serial", serial}, {"args", args}, {"title", "t"}}));
  };
  EXPECT_EQ(launch_error("a\0b"s, {}), "启动失败: nul byte found in provided data");
  EXPECT_EQ(launch_error("", {"--x\0"s}), "启动失败: nul byte found in provided data");

  fs::permissions(scrcpy.path(), fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);  // present, but the system refuses to run it
  const auto refused = launch_error("", {});
  EXPECT_TRUE(refused.starts_with("启动失败: ") && refused.ends_with("(os error 13)")) << refused;

  fs::remove(scrcpy.path());
  EXPECT_EQ(launch_error("", {}), "未找到 scrcpy");
  EXPECT_EQ(launch_error("", {}), no_scrcpy_exe_text());

  state.dir_override.reset();  // and nothing else can be found
  EXPECT_EQ(launch_error("", {}), "未找到 scrcpy，请先设置目录");

  state.dir_override = folder;
  FakeTool again(folder, "scrcpy");
  EXPECT_EQ(launch(), 2u);
  std::vector<std::uint32_t> ids;
  for (const auto& s : sessions()) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(SessionFixture, ListsAscendingAndMarksEndedSessions) {
  EXPECT_EQ(to_json_text(*call("list_sessions")), "[]");
  answer({{"rules", {{{"args", {"--quick"}}, {"exit", 7}}}}, {"default", {{"wait", true}}}});
  for (int i = 0; i < 5; ++i) launch();
  const auto quick = launch("", {"--quick"});

  ASSERT_TRUE(eventually([&] { return !sessions().back().running; }));
  const auto listed = *call("list_sessions");
  ASSERT_EQ(listed.size(), 6u);
  for (std::uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(listed[i]["id"], i + 1);
    EXPECT_EQ(listed[i]["running"], i + 1 != quick);
  }

  // The listing may have reaped the process first; the notice still has its code.
  ASSERT_TRUE(wait_exit(quick));
  EXPECT_EQ(exits(quick)[0].payload_text, R"({"code":7,"session_id":6,"reason":"exited","signal":null})");
}

TEST_F(SessionFixture, StopEndsTheProcessAndTheNoticeSaysItWasStopped) {
  answer({{"default", {{"wait", true}}}});
  const auto id = launch("X");
  ASSERT_EQ(to_json_text(*call("stop_session", {{"id", id}})), "null");
  EXPECT_FALSE(sessions()[0].running);

  ASSERT_TRUE(wait_exit(id));
  // SIGTERM: 128 + 15, asked for by Kestrix.
  EXPECT_EQ(exits(id)[0].payload_text, R"({"code":143,"session_id":1,"reason":"stopped","signal":15})");

  // Stopping an ended session succeeds and changes nothing; never a second notice.
  EXPECT_TRUE(call("stop_session", {{"id", id}}));
  EXPECT_FALSE(sessions()[0].running);
  const auto other = launch("", {"--other"});
  call("stop_session", {{"id", other}});
  ASSERT_TRUE(wait_exit(other));
  EXPECT_EQ(exits(id).size(), 1u);
}

// However soon a clear follows an end, the session's notice is sent, once,
// and its process is reaped.
TEST_F(SessionFixture, AClearRightAfterTheEndNeverSwallowsTheNotice) {
  answer({{"rules", {{{"args", {"--quick"}}, {"exit", 2}}}}, {"default", {{"wait", true}}}});
  struct Case {
    const char* name;
    Argv args;
    bool stop;
    const char* reason;
  };
  const Case cases[] = {{"stopped", {}, true, "stopped"}, {"ended by itself", {"--quick"}, false, "exited"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cleared;  // id, pid
    for (int round = 0; round < 20; ++round) {
      const auto id = launch("", c.args);
      const auto pid = sessions().back().pid;
      if (c.stop) {
        ASSERT_TRUE(call("stop_session", {{"id", id}}));
      }
      // As the page's clear button does: again and again until it is gone.
      ASSERT_TRUE(eventually([&] { return *call("clear_sessions") == 1; })) << "round " << round;
      cleared.emplace_back(id, pid);
    }
    for (const auto& [id, pid] : cleared) {
      ASSERT_TRUE(wait_exit(id)) << "session " << id << " got no notice";
      EXPECT_EQ(exits(id).size(), 1u) << "session " << id;
      EXPECT_EQ(exits(id)[0].payload["reason"], c.reason) << "session " << id;
      EXPECT_TRUE(eventually([&] { return process_gone(pid); })) << "pid " << pid << " left as a zombie";
    }
  }
  EXPECT_EQ(to_json_text(*call("list_sessions")), "[]");
}

TEST_F(SessionFixture, ClearRemovesOnlyEndedSessions) {
  answer({{"rules", {{{"args", {"--quick"}}, {"exit", 0}}}}, {"default", {{"wait", true}}}});
  EXPECT_EQ(*call("clear_sessions"), 0);
  const auto running = launch();
  const auto ended = launch("", {"--quick"});
  ASSERT_TRUE(wait_exit(ended));
  EXPECT_EQ(*call("clear_sessions"), 1);
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(sessions()[0].id, running);
  EXPECT_EQ(*call("clear_sessions"), 0);
}

TEST_F(SessionFixture, UnknownAndClearedIdsAreNoSession) {
  EXPECT_EQ(error_of(call("stop_session", {{"id", 1}})), "会话不存在");
  const auto id = launch();
  ASSERT_TRUE(wait_exit(id));
  EXPECT_EQ(*call("clear_sessions"), 1);
  EXPECT_EQ(error_of(call("stop_session", {{"id", id}})), "会话不存在");
  EXPECT_EQ(error_of(call("stop_session", {{"id", 4294967295u}})), "会话不存在");
}

TEST(ExitCode, IsReadAsSigned32Bit) {
  // On Linux a process cannot end with a code above 255; the conversion is
  // what the page relies on for Windows codes such as 0xFFFFFFFF.
  EXPECT_EQ(signed_exit_code(0), 0);
  EXPECT_EQ(signed_exit_code(143), 143);
  EXPECT_EQ(signed_exit_code(0x7FFFFFFFu), INT_MAX);
  EXPECT_EQ(signed_exit_code(0x80000000u), INT_MIN);
  EXPECT_EQ(signed_exit_code(0xC0000005u), -1073741819);
  EXPECT_EQ(signed_exit_code(0xFFFFFFFFu), -1);
}

TEST(SessionRegistryLifetime, WatchesOutlivingTheStateReachNothing) {
  TempDir tmp;
  FakeTool fake(tmp.path(), "scrcpy");
  fake.scenario({{"default", {{"lines", {{{"delay_ms", 300}, {"text", "late\n"}}}}}}});
  std::uint32_t pid = 0;
  {
    EventQueue queue;
    AppState state(queue);
    state.dir_override = tmp.path();
    const auto r = command_table().dispatch("launch_scrcpy",
                                            {{"serial", ""}, {"args", nlohmann::json::array()}, {"title", ""}}, state);
    ASSERT_TRUE(r && *r);
    pid = (**r)["pid"].get<std::uint32_t>();
  }  // the session is still watched here
  // Under a sanitizer a touch of the destroyed queue or table would show.
  EXPECT_TRUE(eventually([&] { return !process_running(pid); }));
  std::this_thread::sleep_for(200ms);  // the I/O thread may still be handing on "late"
}

}  // namespace
}  // namespace kx::test

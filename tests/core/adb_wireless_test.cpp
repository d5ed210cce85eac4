// The wireless commands and the adb server restart, through the bridge.
#include <gtest/gtest.h>

#include "adb_fixture.h"
#include "core/json.h"
#include "core/tools/locator.h"

namespace kx {
namespace {

using test::AdbTest;
using test::rule;

struct WirelessCase {
  const char* command;
  const char* args;
  test::ArgList adb_args;
};

TEST_F(AdbTest, WirelessCommandsPassArgumentsUnchangedAndAnswerTheReply) {
  const WirelessCase cases[] = {
      {"adb_connect", R"({"addr":"192.168.1.5"})", {"connect", "192.168.1.5"}},  // no default port added
      {"adb_connect", R"({"addr":" 10.0.0.2:5555 "})", {"connect", " 10.0.0.2:5555 "}},
      {"adb_disconnect", R"({"addr":""})", {"disconnect", ""}},
      {"adb_tcpip", R"({"serial":"R58M"})", {"-s", "R58M", "tcpip", "5555"}},
      {"adb_tcpip", R"({"serial":"R58M","port":null})", {"-s", "R58M", "tcpip", "5555"}},
      {"adb_tcpip", R"({"serial":"R58M","port":5037})", {"-s", "R58M", "tcpip", "5037"}},
      {"adb_tcpip", R"({"serial":"R58M","port":0})", {"-s", "R58M", "tcpip", "0"}},
      {"adb_pair", R"({"addr":"192.168.1.5:37099","code":"123 456"})", {"pair", "192.168.1.5:37099", "123 456"}},
      {"adb_reconnect_offline", "{}", {"reconnect", "offline"}},
  };
  answer({}, {{"stdout", " reply \n"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    adb.clear_calls();
    const auto result = call(c.command, nlohmann::json::parse(c.args));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, Json(" reply \n"));  // untrimmed
    EXPECT_EQ(adb_calls(), (test::CallList{c.adb_args}));
  }
}

TEST_F(AdbTest, ARefusedConnectionIsAReplyNotAnError) {
  answer({rule({"connect", "10.9.9.9:5555"},
               {{"stdout", "failed to connect to '10.9.9.9:5555': Connection refused\n"}, {"exit", 1}})});
  EXPECT_EQ(call("adb_connect", {{"addr", "10.9.9.9:5555"}}),
            CommandResult(Json("failed to connect to '10.9.9.9:5555': Connection refused\n")));
}

TEST_F(AdbTest, BadPortStartsNoAdb) {
  for (const char* args :
       {R"({"serial":"X","port":70000})", R"({"serial":"X","port":-1})", R"({"serial":"X","port":"5555"})"}) {
    EXPECT_FALSE(call("adb_tcpip", nlohmann::json::parse(args)).has_value()) << args;
  }
  EXPECT_TRUE(adb.calls().empty());
}

struct KillServerCase {
  const char* name;
  nlohmann::json kill;
  nlohmann::json start;
  const char* expected;
};

TEST_F(AdbTest, KillServerJoinsBothRepliesTrimmed) {
  const KillServerCase cases[] = {
      {"both silent", nlohmann::json::object(), nlohmann::json::object(), "\n"},
      {"ok with a trailing space", {{"stdout", "ok "}}, nlohmann::json::object(), "ok\n"},
      {"replies on either stream",
       {{"stderr", "cannot connect to daemon at tcp:5037: Connection refused\n"}},
       {{"stderr", "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"}},
       "cannot connect to daemon at tcp:5037: Connection refused\n"
       "* daemon not running; starting now at tcp:5037\n* daemon started successfully"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    adb.clear_calls();
    answer({rule({"kill-server"}, c.kill), rule({"start-server"}, c.start)});
    EXPECT_EQ(call("adb_kill_server"), CommandResult(Json(c.expected)));
    EXPECT_EQ(adb_calls(), (test::CallList{{"kill-server"}, {"start-server"}}));
  }
}

TEST_F(AdbTest, WirelessCommandsFailOnlyWithTheRunnerErrors) {
  fs::remove(adb.path());
  for (const char* command : {"adb_kill_server", "adb_reconnect_offline"})
    EXPECT_EQ(call(command), std::unexpected(no_adb_text())) << command;
  test::ScopedEnv no_folder("SCRCPY_DIR", nullptr);
  EXPECT_EQ(call("adb_connect", {{"addr", "a"}}), std::unexpected(std::string("未找到 scrcpy，请先设置目录")));
  EXPECT_TRUE(adb.calls().empty());
}

}  // namespace
}  // namespace kx

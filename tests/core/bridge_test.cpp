// The command bridge: names, argument decoding and the records' exact JSON.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/bridge/records.h"
#include "core/events.h"
#include "support/fake_tools.h"

namespace kx {
namespace {

struct Bridge : ::testing::Test {
  EventQueue events;
  AppState state{events};
  // An empty scrcpy folder: accepted calls fail for want of tools and can
  // never reach a real adb or scrcpy on this machine.
  test::TempDir empty;
  void SetUp() override { state.dir_override = empty.path(); }

  std::optional<CommandResult> call(std::string_view name, const char* args) {
    return command_table().dispatch(name, nlohmann::json::parse(args), state);
  }
};

TEST_F(Bridge, HandlesExactlyTheTwentyTwoCommands) {
  std::vector<std::string> expected = {
      "get_paths",       "set_dir",         "open_dir",       "list_devices",    "device_info",
      "adb_connect",     "adb_disconnect",  "adb_tcpip",      "adb_pair",        "adb_reconnect_offline",
      "adb_kill_server", "adb_batch",       "install_apk",    "take_screenshot", "launch_scrcpy",
      "list_sessions",   "stop_session",    "clear_sessions", "build_command",   "scrcpy_query",
      "report_ready",    "selftest_enabled"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(command_table().names(), expected);
}

TEST_F(Bridge, NamesDifferingOnlyInCaseAreNotHandled) {
  EXPECT_FALSE(call("Get_Paths", "{}").has_value());
  EXPECT_FALSE(call("get_paths ", "{}").has_value());
  EXPECT_FALSE(call("", "{}").has_value());
}

// Each row: command, arguments, the key the rejection must name (empty: accepted).
struct ArgCase {
  const char* command;
  const char* args;
  const char* rejected_key;
};

class ArgumentDecoding : public Bridge, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgumentDecoding, RejectsNamingCommandAndKeyOrAccepts) {
  const auto& c = GetParam();
  const auto result = call(c.command, c.args);
  ASSERT_TRUE(result.has_value());
  const std::string marker = std::string("`") + c.rejected_key + "`";
  if (*c.rejected_key == '\0') {
    if (!result->has_value()) {
      EXPECT_EQ(result->error().find("invalid args"), std::string::npos) << result->error();
    }
  } else {
    ASSERT_FALSE(result->has_value());
    EXPECT_NE(result->error().find(marker), std::string::npos) << result->error();
    EXPECT_NE(result->error().find(std::string("`") + c.command + "`"), std::string::npos) << result->error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentDecoding,
    ::testing::Values(
        // strings
        ArgCase{"set_dir", R"({})", "dir"}, ArgCase{"set_dir", R"({"dir":null})", "dir"},
        ArgCase{"set_dir", R"({"dir":5})", "dir"}, ArgCase{"set_dir", R"({"dir":["a"]})", "dir"},
        ArgCase{"set_dir", R"({"dir":""})", ""}, ArgCase{"set_dir", R"([])", "dir"},
        // the mixed-case key is spelled exactly
        ArgCase{"take_screenshot", R"({"serial":"x","outdir":""})", "outDir"},
        ArgCase{"take_screenshot", R"({"serial":"x","out_dir":""})", "outDir"},
        // the first bad argument in listed order is the one reported
        ArgCase{"adb_pair", R"({})", "addr"}, ArgCase{"adb_pair", R"({"addr":"a"})", "code"},
        // arrays of strings
        ArgCase{"adb_batch", R"({"serials":[],"args":[]})", ""},
        ArgCase{"adb_batch", R"({"serials":["a",1],"args":[]})", "serials"},
        ArgCase{"adb_batch", R"({"serials":null,"args":[]})", "serials"},
        ArgCase{"adb_batch", R"({"serials":"a","args":[]})", "serials"},
        ArgCase{"adb_batch", R"({"serials":[],"args":[null]})", "args"},
        // unsigned 32-bit integers
        ArgCase{"stop_session", R"({"id":3})", ""}, ArgCase{"stop_session", R"({"id":0})", ""},
        ArgCase{"stop_session", R"({"id":4294967295})", ""}, ArgCase{"stop_session", R"({"id":4294967296})", "id"},
        ArgCase{"stop_session", R"({"id":3.0})", "id"}, ArgCase{"stop_session", R"({"id":3e0})", "id"},
        ArgCase{"stop_session", R"({"id":-1})", "id"}, ArgCase{"stop_session", R"({"id":"3"})", "id"},
        ArgCase{"stop_session", R"({"id":null})", "id"},
        // the optional port
        ArgCase{"adb_tcpip", R"({"serial":"X"})", ""}, ArgCase{"adb_tcpip", R"({"serial":"X","port":null})", ""},
        ArgCase{"adb_tcpip", R"({"serial":"X","port":65535})", ""},
        ArgCase{"adb_tcpip", R"({"serial":"X","port":70000})", "port"},
        ArgCase{"adb_tcpip", R"({"serial":"X","port":-1})", "port"},
        ArgCase{"adb_tcpip", R"({"serial":"X","port":"5555"})", "port"},
        ArgCase{"adb_tcpip", R"({"serial":"X","port":5555.5})", "port"}));

TEST(Records, AreCompactWithKeysInOrderAndRawUtf8) {
  Session s{.id = 7, .serial = "设备\"1\"", .title = "我的手机", .args = {"--a", "b c"}, .pid = 42, .running = true};
  EXPECT_EQ(to_json_text(to_json(s)),
            R"({"id":7,"serial":"设备\"1\"","title":"我的手机","args":["--a","b c"],"pid":42,"running":true})");

  EXPECT_EQ(to_json_text(to_json(ToolPaths{})), R"({"dir":null,"scrcpy":null,"adb":null,"version":null})");

  Device d{.serial = "emulator-5554", .state = "unauthorized", .transport_id = "11"};
  EXPECT_EQ(
      to_json_text(to_json(d)),
      R"({"serial":"emulator-5554","state":"unauthorized","model":"","product":"","device":"","transport_id":"11","is_tcpip":false})");

  DeviceInfo info;
  info.model = "Pixel 7";
  info.battery = "78%";
  EXPECT_EQ(
      to_json_text(to_json(info)),
      R"({"model":"Pixel 7","brand":null,"android":null,"sdk":null,"resolution":null,"density":null,"battery":"78%","ip":null,"abi":null})");

  EXPECT_EQ(to_json_text(to_json(BatchResult{"a", true, "Success"})), R"({"serial":"a","ok":true,"output":"Success"})");
  EXPECT_EQ(to_json_text(to_json(LogLine{1, "stderr", "tab\there\x01"})),
            R"({"session_id":1,"stream":"stderr","text":"tab\there\u0001"})");
  EXPECT_EQ(to_json_text(to_json(ExitNotice{-1, 1})), R"({"code":-1,"session_id":1})");
  EXPECT_EQ(to_json_text(to_json(ExitNotice{0, 1})), R"({"code":0,"session_id":1})");
}

TEST(Records, ConsoleLinesAreWrittenAsTheGeneralWriterWouldWriteThem) {
  std::string every_control;
  for (char c = 1; c < 0x20; ++c) every_control.push_back(c);
  for (const std::string& text : {std::string(), std::string("plain"), std::string("中文 \"引号\" \\ /"),
                                  every_control + "\x7F", std::string("\xEF\xBF\xBD tail\r")}) {
    const LogLine line{4294967295u, "stdout", text};
    EXPECT_EQ(log_line_json_text(line), to_json_text(to_json(line))) << text;
  }
}

}  // namespace
}  // namespace kx

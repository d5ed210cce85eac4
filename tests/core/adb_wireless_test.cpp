// The wireless commands and the adb server restart: adb's real answers judged
// as adb means them, and the commands through the bridge.
#include <gtest/gtest.h>

#include "adb_fixture.h"
#include "core/adb/wireless.h"
#include "core/json.h"
#include "core/tools/locator.h"
#include "platform/texts.h"

namespace kx {
namespace {

using test::AdbTest;
using test::rule;

// One answer of adb as it prints it. `adb` names the release that prints the
// text (from its client and server source, or "run" where Debian's adb 29 was
// run here); `error` is empty for a success and otherwise the lead-in the
// error starts with (adb's meaningful line follows it).
struct ReplyCase {
  const char* adb;
  WirelessStep step;
  const char* out;
  const char* err;
  std::uint32_t exit;
  const char* error;        // nullptr: success
  const char* reason = "";  // the line of adb's shown after the lead-in
};

constexpr auto connect = WirelessStep::connect;
constexpr auto disconnect = WirelessStep::disconnect;
constexpr auto tcpip = WirelessStep::tcpip;
constexpr auto pair = WirelessStep::pair;
constexpr auto offline = WirelessStep::reconnect_offline;
constexpr auto kill = WirelessStep::kill_server;
constexpr auto start = WirelessStep::start_server;

const ReplyCase kReplies[] = {
    // connect: the server answers on standard output with exit code 0, success or not.
    {"29 run", connect, "connected to 127.0.0.1:40001\n", "", 0, nullptr},
    {"29 run", connect, "already connected to 127.0.0.1:40001\n", "", 0, nullptr},
    {"29 run", connect, "failed to connect to '127.0.0.1:1': Connection refused\n", "", 0, "连接失败",
     "failed to connect to '127.0.0.1:1': Connection refused"},
    {"29 run (an offline phone)", connect, "failed to connect to 127.0.0.1:40004\n", "", 0, "连接失败",
     "failed to connect to 127.0.0.1:40004"},
    {"29 run", connect, "bad port number '99999' in '1.2.3.4:99999'\n", "", 0, "连接失败",
     "bad port number '99999' in '1.2.3.4:99999'"},
    {"29 run", connect, "empty address\n", "", 0, "连接失败", "empty address"},
    {"29 run", connect, "no host in ':5555'\n", "", 0, "连接失败", "no host in ':5555'"},
    {"29 run", connect, "bad IPv6 address '[::1'\n", "", 0, "连接失败", "bad IPv6 address '[::1'"},
    {"29 run", connect, "failed to resolve host: 'nosuch.invalid': Name or service not known\n", "", 0, "连接失败",
     "failed to resolve host: 'nosuch.invalid': Name or service not known"},
    {"29 run (the phone asks the user)", connect, "failed to authenticate to 127.0.0.1:40003\n", "", 0,
     kx::platform::text(kx::platform::Text::ConnectNeedsApproval), "failed to authenticate to 127.0.0.1:40003"},
    {"29+ Windows (sysdeps_win32)", connect,
     "cannot connect to 10.0.0.2:5555: 由于目标计算机积极拒绝，无法连接。 (10061)\r\n", "", 0, "连接失败",
     "cannot connect to 10.0.0.2:5555: 由于目标计算机积极拒绝，无法连接。 (10061)"},
    {"29+ Windows (sysdeps_win32)", connect,
     "cannot resolve host 'phone.lan' and port 5555: 不知道这样的主机。 (11001)\r\n", "", 0, "连接失败",
     "cannot resolve host 'phone.lan' and port 5555: 不知道这样的主机。 (11001)"},
    {"29 run (no server could start)", connect, "",
     "* daemon not running; starting now at tcp:5037\n* failed to start daemon\nerror: cannot connect to daemon\n", 1,
     "连接失败", "* failed to start daemon"},
    {"all, Linux", connect, "", "adb: usage: adb connect HOST[:PORT]\n", 1, "连接失败",
     "adb: usage: adb connect HOST[:PORT]"},
    {"all, Windows", connect, "", "adb.exe: usage: adb connect HOST[:PORT]\r\n", 1, "连接失败",
     "adb.exe: usage: adb connect HOST[:PORT]"},
    {"a connect that printed nothing", connect, "", "", 0, "连接失败", "adb 没有回答"},

    // disconnect
    {"29 run", disconnect, "disconnected 127.0.0.1:40001\n", "", 0, nullptr},
    {"29 run", disconnect, "", "error: no such device '1.2.3.4:5555'\n", 1, "断开失败",
     "error: no such device '1.2.3.4:5555'"},

    // tcpip: adbd's answer, or adb's complaint on standard error with exit 1.
    {"29 run", tcpip, "restarting in TCP mode port: 5555\n", "", 0, nullptr},
    {"29 run", tcpip, "", "error: device 'nosuch' not found\n", 1, "开启无线调试失败",
     "error: device 'nosuch' not found"},
    {"29 run (unauthorized)", tcpip, "",
     "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb kill-server' if that "
     "seems wrong.\nOtherwise check for a confirmation dialog on your device.\n",
     1, "开启无线调试失败", "error: device unauthorized."},
    {"29 run", tcpip, "", "adb: tcpip: invalid port: abc\n", 1, "开启无线调试失败", "adb: tcpip: invalid port: abc"},
    {"29 run (offline)", tcpip, "", "error: device offline\n", 1, "开启无线调试失败", "error: device offline"},

    // pair
    {"30 and later", pair, "Successfully paired to 192.168.1.20:37011 [guid=adb-R58M30ABCDE-AbCdEf]\n", "", 0, nullptr},
    {"29 run", pair, "", "adb: unknown command pair\n", 1, kx::platform::text(kx::platform::Text::PairTooOld),
     "adb: unknown command pair"},
    {"29, Windows", pair, "", "adb.exe: unknown command pair\r\n", 1,
     kx::platform::text(kx::platform::Text::PairTooOld), "adb.exe: unknown command pair"},
    {"30-34", pair, "Failed: Wrong password or connection was dropped.\n", "", 0,
     kx::platform::text(kx::platform::Text::PairWrongCode), "Failed: Wrong password or connection was dropped."},
    {"35 and later", pair, "", "error: protocol fault (couldn't read status message): Success\n", 1,
     kx::platform::text(kx::platform::Text::PairWrongCode),
     "error: protocol fault (couldn't read status message): Success"},
    {"30-34", pair, "Failed to parse address for pairing: no host in ':37011'\n", "", 0, "配对失败",
     "Failed to parse address for pairing: no host in ':37011'"},
    {"30-34", pair, "Invalid port while parsing address [192.168.1.20:0]\n", "", 0, "配对失败",
     "Invalid port while parsing address [192.168.1.20:0]"},
    {"30 and later", pair, "Failed: Unable to start pairing client.\n", "", 0, "配对失败",
     "Failed: Unable to start pairing client."},

    // reconnect offline
    {"29 run", offline, "\n", "", 0, nullptr},
    {"30 and later", offline, "reconnecting 127.0.0.1:40001 [offline]\n", "", 0, nullptr},
    {"29 run (no server could start)", offline, "", "* failed to start daemon\nerror: cannot connect to daemon\n", 1,
     "重连离线设备失败", "* failed to start daemon"},

    // kill-server and start-server
    {"29 run", kill, "", "", 0, nullptr},
    {"29 run (none running)", kill, "", "cannot connect to daemon at tcp:15911: Connection refused\n", 0, nullptr},
    {"all", kill, "", "error: failed to read response from server\n", 1, "停止 adb 服务失败",
     "error: failed to read response from server"},
    {"29 run", start, "", "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n", 0,
     nullptr},
    {"29 run (running)", start, "", "", 0, nullptr},
    {"all (adb_client.cpp)", start, "",
     "* daemon not running; starting now at tcp:5037\n* failed to start daemon\nerror: cannot connect to daemon\n", 255,
     "启动 adb 服务失败", "* failed to start daemon"},
    {"all: the port is taken by another program", start, "",
     "* daemon not running; starting now at tcp:5037\nADB server didn't ACK\n* failed to start daemon\n", 0,
     "启动 adb 服务失败", "* failed to start daemon"},
};

TEST(WirelessReplies, EveryTextAdbPrintsIsJudgedAsAdbMeansIt) {
  for (const auto& c : kReplies) {
    SCOPED_TRACE(std::string("adb ") + c.adb + ", step " + std::to_string(static_cast<int>(c.step)) + ": " + c.out +
                 c.err);
    const platform::Captured captured{.out = c.out, .err = c.err, .exit_code = c.exit};
    const auto reply = judge_reply(c.step, captured);
    if (!c.error) {
      ASSERT_TRUE(reply.has_value()) << reply.error();
      // A success is adb's text as it was: standard output, else standard error.
      EXPECT_EQ(*reply, std::string(c.out).find_first_not_of(" \r\n\t") != std::string::npos ? c.out : c.err);
    } else {
      ASSERT_FALSE(reply.has_value()) << *reply;
      EXPECT_EQ(reply.error(), std::string(c.error) + "\n" + c.reason);
    }
  }
}

TEST(WirelessReplies, AdbVersion) {
  const std::tuple<const char*, std::optional<std::string>, std::optional<int>, bool> cases[] = {
      {"Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\nInstalled as "
       "/usr/lib/android-sdk/platform-tools/adb\n",
       "29.0.6-debian", 29, false},
      {"Android Debug Bridge version 1.0.41\r\nVersion 34.0.5-10900879\r\nInstalled as C:\\platform-tools\\adb.exe\r\n",
       "34.0.5-10900879", 34, true},
      {"Android Debug Bridge version 1.0.41\nVersion 30.0.0-6374843\n", "30.0.0-6374843", 30, true},
      // adb before 28 prints no release line.
      {"Android Debug Bridge version 1.0.39\nRevision 3db08f2c6889-android\n", std::nullopt, std::nullopt, false},
      {"", std::nullopt, std::nullopt, false},
  };
  for (const auto& [text, version, major, can_pair] : cases) {
    const auto parsed = parse_adb_version(text);
    EXPECT_EQ(parsed.version, version) << text;
    EXPECT_EQ(parsed.major, major) << text;
    EXPECT_EQ(parsed.can_pair(), can_pair) << text;
  }
}

struct WirelessCase {
  const char* command;
  const char* args;
  test::ArgList adb_args;
  const char* reply;
};

TEST_F(AdbTest, WirelessCommandsPassArgumentsUnchangedAndAnswerTheReply) {
  const WirelessCase cases[] = {
      {"adb_connect", R"({"addr":"192.168.1.5"})", {"connect", "192.168.1.5"}, "connected to 192.168.1.5:5555\n"},
      {"adb_connect", R"({"addr":" 10.0.0.2:5555 "})", {"connect", " 10.0.0.2:5555 "}, "connected to 10.0.0.2:5555\n"},
      {"adb_disconnect", R"({"addr":""})", {"disconnect", ""}, "disconnected everything\n"},
      {"adb_tcpip", R"({"serial":"R58M"})", {"-s", "R58M", "tcpip", "5555"}, "restarting in TCP mode port: 5555\n"},
      {"adb_tcpip",
       R"({"serial":"R58M","port":null})",
       {"-s", "R58M", "tcpip", "5555"},
       "restarting in TCP mode port: 5555\n"},
      {"adb_tcpip",
       R"({"serial":"R58M","port":5037})",
       {"-s", "R58M", "tcpip", "5037"},
       "restarting in TCP mode port: 5037\n"},
      {"adb_tcpip", R"({"serial":"R58M","port":0})", {"-s", "R58M", "tcpip", "0"}, "restarting in TCP mode port: 0\n"},
      {"adb_reconnect_offline", "{}", {"reconnect", "offline"}, "reconnecting 10.0.0.2:5555 [offline]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    adb.clear_calls();
    answer({}, {{"stdout", c.reply}});
    const auto result = call(c.command, nlohmann::json::parse(c.args));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, Json(c.reply));  // untrimmed
    EXPECT_EQ(adb_calls(), (test::CallList{c.adb_args}));
  }
}

TEST_F(AdbTest, TcpipOnAWirelessDeviceIsRefusedWithoutRunningAdb) {
  for (const char* serial : {"192.168.1.5:5555", "adb-4c753791-lL2him (2)._adb-tls-connect._tcp"}) {
    SCOPED_TRACE(serial);
    adb.clear_calls();
    answer({}, {{"stdout", "restarting in TCP mode port: 5555\n"}});
    EXPECT_EQ(call("adb_tcpip", {{"serial", serial}}),
              std::unexpected(std::string(kx::platform::text(kx::platform::Text::AlreadyWireless)) + ": " + serial));
    EXPECT_TRUE(adb_calls().empty());
  }
}

TEST_F(AdbTest, ARefusedConnectionIsAnError) {
  answer(
      {rule({"connect", "10.9.9.9:5555"}, {{"stdout", "failed to connect to '10.9.9.9:5555': Connection refused\n"}})});
  EXPECT_EQ(call("adb_connect", {{"addr", "10.9.9.9:5555"}}),
            std::unexpected(std::string("连接失败\nfailed to connect to '10.9.9.9:5555': Connection refused")));
}

TEST_F(AdbTest, PairingAsksTheVersionFirst) {
  const char* adb29 = "Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\n";
  const char* adb34 = "Android Debug Bridge version 1.0.41\nVersion 34.0.5-10900879\n";
  const test::ArgList pair_args = {"pair", "192.168.1.5:37099", "123 456"};
  answer({rule({"version"}, {{"stdout", adb29}})}, {{"stdout", "never asked\n"}});
  EXPECT_EQ(call("adb_pair", {{"addr", "192.168.1.5:37099"}, {"code", "123 456"}}),
            std::unexpected(std::string(kx::platform::text(kx::platform::Text::PairTooOld)) + "\nadb 29.0.6-debian"));
  EXPECT_EQ(adb_calls(), (test::CallList{{"version"}}));

  adb.clear_calls();
  answer({rule({"version"}, {{"stdout", adb34}}),
          rule(pair_args, {{"stdout", "Successfully paired to 192.168.1.5:37099 [guid=adb-X-1]\n"}})});
  EXPECT_EQ(call("adb_pair", {{"addr", "192.168.1.5:37099"}, {"code", "123 456"}}),
            CommandResult(Json("Successfully paired to 192.168.1.5:37099 [guid=adb-X-1]\n")));
  // The code goes to adb as its own argument, unchanged.
  EXPECT_EQ(adb_calls(), (test::CallList{{"version"}, pair_args}));

  const auto version = call("adb_version");
  ASSERT_TRUE(version.has_value()) << version.error();
  EXPECT_EQ(to_json_text(*version), R"({"version":"34.0.5-10900879","major":34,"can_pair":true})");
}

TEST_F(AdbTest, ReconnectDropsTheLinkFirst) {
  answer({rule({"disconnect", "10.0.0.2:5555"}, {{"stderr", "error: no such device '10.0.0.2:5555'\n"}, {"exit", 1}}),
          rule({"connect", "10.0.0.2:5555"}, {{"stdout", "connected to 10.0.0.2:5555\n"}})});
  EXPECT_EQ(call("adb_reconnect", {{"serial", "10.0.0.2:5555"}}), CommandResult(Json("connected to 10.0.0.2:5555\n")));
  EXPECT_EQ(adb_calls(), (test::CallList{{"disconnect", "10.0.0.2:5555"}, {"connect", "10.0.0.2:5555"}}));

  answer(
      {rule({"disconnect", "10.0.0.2:5555"}, {{"stdout", "disconnected 10.0.0.2:5555\n"}}),
       rule({"connect", "10.0.0.2:5555"}, {{"stdout", "failed to connect to '10.0.0.2:5555': No route to host\n"}})});
  EXPECT_EQ(call("adb_reconnect", {{"serial", "10.0.0.2:5555"}}),
            std::unexpected(std::string("连接失败\nfailed to connect to '10.0.0.2:5555': No route to host")));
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
    answer({rule({"devices", "-l"}, {{"stdout", "List of devices attached\n\n"}}), rule({"kill-server"}, c.kill),
            rule({"start-server"}, c.start)});
    EXPECT_EQ(call("adb_kill_server"), CommandResult(Json(c.expected)));
    EXPECT_EQ(adb_calls(), (test::CallList{{"devices", "-l"}, {"kill-server"}, {"start-server"}}));
  }
}

TEST_F(AdbTest, KillServerReconnectsTheNetworkDevicesAndSaysWhichCameBack) {
  answer(
      {rule({"devices", "-l"}, {{"stdout",
                                 "List of devices attached\n"
                                 "10.0.0.2:5555          device product:a model:A device:a transport_id:1\n"
                                 "10.0.0.3:5555          offline transport_id:2\n"
                                 "R58M                   device usb:1-1 transport_id:3\n"
                                 "adb-R58M-x1._adb-tls-connect._tcp device transport_id:4\n"}}),
       rule({"kill-server"}, nlohmann::json::object()),
       rule({"start-server"}, {{"stderr",
                                "* daemon not running; starting now at tcp:5037\n* daemon started "
                                "successfully\n"}}),
       rule({"connect", "10.0.0.2:5555"}, {{"stdout", "connected to 10.0.0.2:5555\n"}}),
       rule({"connect", "10.0.0.3:5555"}, {{"stdout", "failed to connect to '10.0.0.3:5555': No route to host\n"}})});
  EXPECT_EQ(call("adb_kill_server"),
            CommandResult(Json("\n* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
                               "已重连 10.0.0.2:5555\n"
                               "未能重连 10.0.0.3:5555：failed to connect to '10.0.0.3:5555': No route to host")));
  // USB devices come back by themselves, and so do phones adb found by mDNS.
  EXPECT_EQ(adb_calls(), (test::CallList{{"devices", "-l"},
                                         {"kill-server"},
                                         {"start-server"},
                                         {"connect", "10.0.0.2:5555"},
                                         {"connect", "10.0.0.3:5555"}}));
}

TEST_F(AdbTest, AFailedServerStartIsAnError) {
  answer({rule({"start-server"}, {{"stderr",
                                   "* daemon not running; starting now at tcp:5037\n* failed to start daemon\n"
                                   "error: cannot connect to daemon\n"},
                                  {"exit", 255}})},
         nlohmann::json::object());
  EXPECT_EQ(call("adb_kill_server"), std::unexpected(std::string("启动 adb 服务失败\n* failed to start daemon")));
}

TEST_F(AdbTest, WirelessCommandsFailWithTheRunnerErrors) {
  fs::remove(adb.path());
  for (const char* command : {"adb_kill_server", "adb_reconnect_offline", "adb_version"})
    EXPECT_EQ(call(command), std::unexpected(no_adb_text())) << command;
  test::ScopedEnv no_folder("SCRCPY_DIR", nullptr);
  EXPECT_EQ(call("adb_connect", {{"addr", "a"}}), std::unexpected(std::string("未找到 scrcpy，请先设置目录")));
  EXPECT_TRUE(adb.calls().empty());
}

}  // namespace
}  // namespace kx

// What the real adb client prints, read by our parsers. Each test talks to its
// own adb server on a private port and with a private home, and stops that
// server again, so nothing of the machine's own adb is touched or left over.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "adb_fixture.h"
#include "core/adb/devices.h"
#include "core/adb/runner.h"
#include "core/adb/wireless.h"
#include "platform/texts.h"

namespace kx {
namespace {

const fs::path kRealAdb = "/usr/bin/adb";

int private_port() {
  std::random_device seed;
  return std::uniform_int_distribution<int>(15037, 15999)(seed);
}

// Whether something accepts connections on the loopback port (an adb server).
bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

struct RealAdb : ::testing::Test {
  test::TempDir tmp;
  fs::path home = tmp.path() / "home";
  fs::path temp = tmp.path() / "temp";
  fs::path tools = tmp.path() / "tools";
  int port = private_port();
  std::string port_text = std::to_string(port);
  test::ScopedEnv env_home{"HOME", (fs::create_directories(home), home.c_str())};
  test::ScopedEnv env_xdg{"XDG_CONFIG_HOME", (tmp.path() / "config").c_str()};
  // The server writes its log under TMPDIR.
  test::ScopedEnv env_tmp{"TMPDIR", (fs::create_directories(temp), temp.c_str())};
  test::ScopedEnv env_port{"ANDROID_ADB_SERVER_PORT", port_text.c_str()};
  test::ScopedEnv env_scrcpy{"SCRCPY_DIR", tools.c_str()};
  EventQueue events;
  AppState state{events};
  bool have_adb = false;

  void SetUp() override {
    if (!fs::exists(kRealAdb)) GTEST_SKIP() << kRealAdb << " is absent (Debian package adb); real-adb checks skipped";
    have_adb = true;
    // The locator wants a folder with both tools; adb is the real one, reached
    // through a link that resolves to a regular file.
    test::FakeTool(tools, "scrcpy");
    fs::create_symlink(kRealAdb, tools / "adb");
  }

  void TearDown() override {
    if (!have_adb) return;
    (void)platform::run_captured({.program = kRealAdb, .args = {"kill-server"}, .cwd = {}});
    // kill-server may answer before the server has closed its socket.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (listening(port) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(listening(port)) << "an adb server is still running on port " << port;
  }
};

TEST_F(RealAdb, NoDeviceListsAsEmpty) {
  // The first call also starts the server, whose notices go to standard error.
  const auto text = run_adb(state, {"devices", "-l"}, AdbRun::listing);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_TRUE(text->starts_with("List of devices attached")) << *text;

  const auto devices = list_devices(state);
  ASSERT_TRUE(devices.has_value()) << devices.error();
  EXPECT_TRUE(devices->empty()) << "devices seen: " << devices->size() << ", first: " << devices->front().serial;
}

TEST_F(RealAdb, KillThenStartServerReturnsWhileTheServerRuns) {
  ASSERT_TRUE(run_adb(state, {"start-server"}, AdbRun::connection).has_value());
  // The server that start-server leaves behind must not keep us waiting:
  // reaching the checks below at all while it listens is the point.
  const auto reply = adb_kill_server(state);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_NE(reply->find('\n'), std::string::npos) << *reply;
  EXPECT_TRUE(listening(port)) << "start-server left no server on port " << port << "; reply: " << *reply;

  const auto devices = list_devices(state);
  ASSERT_TRUE(devices.has_value()) << devices.error();
  EXPECT_TRUE(devices->empty());
}

TEST_F(RealAdb, UnknownSerialIsNoFactButAFailedSwitch) {
  const auto info = device_info(state, "kx-no-such-device");
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_FALSE(info->model.has_value()) << *info->model;
  EXPECT_FALSE(info->resolution.has_value()) << *info->resolution;
  EXPECT_FALSE(info->ip.has_value()) << *info->ip;
  // "error: device 'kx-no-such-device' not found" on standard error, exit 1.
  const auto reply = adb_tcpip(state, "kx-no-such-device", 5555);
  ASSERT_FALSE(reply.has_value()) << *reply;
  EXPECT_EQ(reply.error(), "开启无线调试失败\nerror: device 'kx-no-such-device' not found");
}

TEST_F(RealAdb, WirelessFailuresThatAdbPrintsAsSuccessAreErrors) {
  // Each of these is printed on standard output with exit code 0 by adb 29.
  const std::pair<const char*, const char*> refused[] = {
      {"1.2.3.4:99999", "连接失败\nbad port number '99999' in '1.2.3.4:99999'"},
      {"", "连接失败\nempty address"},
      {":5555", "连接失败\nno host in ':5555'"},
      {"[::1", "连接失败\nbad IPv6 address '[::1'"},
      {"127.0.0.1:1", "连接失败\nfailed to connect to '127.0.0.1:1': Connection refused"},
  };
  for (const auto& [addr, error] : refused) EXPECT_EQ(adb_connect(state, addr), std::unexpected(std::string(error)));
  EXPECT_EQ(adb_disconnect(state, "127.0.0.1:1"),
            std::unexpected(std::string("断开失败\nerror: no such device '127.0.0.1:1'")));
  // adb 29 does not know pairing: said before it is tried.
  const auto version = adb_version(state);
  ASSERT_TRUE(version.has_value()) << version.error();
  ASSERT_TRUE(version->major.has_value());
  if (!version->can_pair()) {
    const auto paired = adb_pair(state, "127.0.0.1:1", "123456");
    ASSERT_FALSE(paired.has_value()) << *paired;
    EXPECT_TRUE(paired.error().starts_with(kx::platform::text(kx::platform::Text::PairTooOld))) << paired.error();
  }
}

}  // namespace
}  // namespace kx

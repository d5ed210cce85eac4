// What the real adb client prints, read by our parsers. Each test talks to its
// own adb server on a private port and with a private home, and stops that
// server again, so nothing of the machine's own adb is touched or left over.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "adb_fixture.h"
#include "core/adb/devices.h"
#include "core/adb/runner.h"
#include "core/adb/wireless.h"
#include "platform/texts.h"
#include "real_adb_server.h"

namespace kx {
namespace {

using RealAdb = test::RealAdbServer;
using test::listening;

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

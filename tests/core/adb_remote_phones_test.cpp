// A phone of another adb server, reached through that server by every
// operation on one device: Debian's real adb, two private servers on loopback
// ports and simulated phones, one of them attached to both.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/adb/devices.h"
#include "core/adb/push.h"
#include "core/adb/screenshot.h"
#include "core/adb/server_list.h"
#include "core/adb/wireless.h"
#include "core/sessions/launch.h"
#include "core/sessions/query.h"
#include "core/sessions/registry.h"
#include "phone_farm.h"

namespace kx {
namespace {

using test::FakePhones;
using test::RealAdbTest;

// How the devices of a listing are told apart: server and serial, in the
// servers' order (within one server, adb's order).
std::vector<std::pair<std::string, std::string>> listed(const std::vector<Device>& devices) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& d : devices) out.emplace_back(d.server, d.serial);
  std::ranges::stable_sort(out, {}, [](const auto& entry) { return entry.first; });
  return out;
}

struct RemoteServer : RealAdbTest {
  int other = test::private_server_port();
  AdbServer b{"127.0.0.1", static_cast<std::uint16_t>(other)};
  // On both servers (the same serial twice), and on B alone.
  FakePhones shared{{"pixel7"}};
  FakePhones far{{"galaxy_a54"}};

  void SetUp() override {
    RealAdbTest::SetUp();
    if (IsSkipped()) return;
    while (other == port) other = test::private_server_port();
    b.port = static_cast<std::uint16_t>(other);
    servers.push_back(other);
    ASSERT_NO_FATAL_FAILURE(test::attach(port, shared));
    ASSERT_NO_FATAL_FAILURE(test::attach(other, shared));
    ASSERT_NO_FATAL_FAILURE(test::attach(other, far));
  }
};

TEST_F(RemoteServer, TheListHoldsTheSameSerialOncePerServer) {
  ASSERT_TRUE(add_server(state, b.text()).has_value());
  const auto devices = list_devices(state);
  ASSERT_TRUE(devices.has_value()) << devices.error();
  const std::string shared_serial = shared.serials.at(0);
  auto seen = listed(*devices);
  // The local server's first; B's two in whatever order B lists them.
  ASSERT_EQ(seen.size(), 3u);
  std::ranges::sort(seen.begin() + 1, seen.end());
  auto expected = std::vector<std::pair<std::string, std::string>>{
      {"", shared_serial}, {b.text(), shared_serial}, {b.text(), far.serials.at(0)}};
  std::ranges::sort(expected.begin() + 1, expected.end());
  EXPECT_EQ(seen, expected);
}

TEST_F(RemoteServer, AScreenshotAndACopyOfBsPhoneReachB) {
  const std::string theirs = far.serials.at(0);
  const auto out = tmp.path() / "shots";
  // The local server does not know the phone: a call that went there fails.
  EXPECT_FALSE(take_screenshot(state, theirs, out.string()).has_value());
  const auto shot = take_screenshot(state, theirs, out.string(), b);
  ASSERT_TRUE(shot.has_value()) << shot.error();
  std::ifstream png(*shot, std::ios::binary);
  std::string head(8, '\0');
  png.read(head.data(), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");

  const auto file = tmp.path() / "note.txt";
  test::write_text(file, "hello");
  const auto pushed = push_files(state, {theirs}, {file.string()}, kPushTarget, nullptr, {.servers = {b}});
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_TRUE(pushed[0].ok) << pushed[0].output;
  EXPECT_NE(test::real_adb(other, {"-s", theirs, "shell", "ls", "/sdcard/Download/"}).find("note.txt"),
            std::string::npos);
}

TEST_F(RemoteServer, ASessionAndAListingOfBsPhoneAreToldToUseB) {
  const std::string theirs = far.serials.at(0);
  const test::FakeTool scrcpy(tools, "scrcpy");
  auto session = launch_scrcpy(state, theirs, {"--no-audio"}, "t", b);
  ASSERT_TRUE(session.has_value()) << session.error();
  EXPECT_EQ(session->server, b.text());
  ASSERT_TRUE(scrcpy_query(state, theirs, "--list-encoders", b).has_value());

  // The session's scrcpy notes its call once it runs, after the launch answered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (scrcpy.calls().size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto calls = scrcpy.calls();
  ASSERT_EQ(calls.size(), 2u) << "waited 10 s for the session's scrcpy to start";
  std::ranges::sort(calls, {}, [](const test::Call& c) { return c.args.back(); });
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"-s", theirs, "--tunnel-host=127.0.0.1", "--no-audio"}));
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-s", theirs, "--list-encoders"}));
  // What scrcpy was given leads its own adb to B, where the phone is.
  for (const auto& call : calls) {
    ASSERT_TRUE(call.env.contains("ADB_SERVER_SOCKET"));
    const auto socket = call.env.at("ADB_SERVER_SOCKET");
    EXPECT_EQ(socket, "tcp:127.0.0.1:" + std::to_string(other));
    const auto seen = platform::run_captured(
        {.program = test::kRealAdb, .args = {"devices"}, .env = {{"ADB_SERVER_SOCKET", socket}}});
    ASSERT_TRUE(seen.has_value()) << seen.error();
    EXPECT_NE(seen->out.find(theirs + "\tdevice"), std::string::npos) << seen->out;
  }
}

TEST_F(RemoteServer, AWirelessStepForBChangesOnlyB) {
  const std::string serial = shared.serials.at(0);
  const auto dropped = adb_disconnect(state, serial, b);
  ASSERT_TRUE(dropped.has_value()) << dropped.error();
  EXPECT_EQ(test::real_adb(other, {"devices"}).find(serial), std::string::npos);
  EXPECT_NE(test::real_adb(port, {"devices"}).find(serial + "\tdevice"), std::string::npos);
  const auto back = adb_reconnect(state, serial, b);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_NE(test::real_adb(other, {"devices"}).find(serial), std::string::npos);
}

}  // namespace
}  // namespace kx

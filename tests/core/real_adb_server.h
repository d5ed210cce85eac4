#pragma once
// A private server of Debian's real adb for a test: its own port, home (adb's
// keys), temporary folder (the server's log) and a scrcpy folder whose adb is
// the real one; every server the test used is stopped at its end, so nothing
// of the machine's own adb is touched or left over.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/events.h"
#include "platform/process.h"
#include "support/fake_tools.h"

namespace kx::test {

inline const std::filesystem::path kRealAdb = "/usr/bin/adb";

// A port for an adb server of a test's own, away from the machine's 5037.
inline int private_server_port() {
  std::random_device seed;
  return std::uniform_int_distribution<int>(16000, 29999)(seed);
}

// Whether something accepts connections on the loopback port (an adb server).
inline bool listening(int port) {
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

// `adb -P PORT ARGS...` with the real client; standard output and error joined.
inline std::string real_adb(int server_port, std::vector<std::string> args) {
  args.insert(args.begin(), {"-P", std::to_string(server_port)});
  auto captured = platform::run_captured({.program = kRealAdb, .args = std::move(args), .cwd = {}},
                                         {.time_limit = std::chrono::seconds(30)});
  if (!captured) return "run failed: " + captured.error();
  return captured->out + captured->err;
}

// The surroundings above, with `port` as the server the commands reach
// (ANDROID_ADB_SERVER_PORT); the first adb call starts it.
struct RealAdbServer : ::testing::Test {
  TempDir tmp;
  std::filesystem::path home = tmp.path() / "home";
  std::filesystem::path temp = tmp.path() / "temp";
  std::filesystem::path tools = tmp.path() / "tools";
  int port = private_server_port();
  std::string port_text = std::to_string(port);
  ScopedEnv env_home{"HOME", (std::filesystem::create_directories(home), home.c_str())};
  ScopedEnv env_xdg{"XDG_CONFIG_HOME", (tmp.path() / "config").c_str()};
  // The server writes its log under TMPDIR.
  ScopedEnv env_tmp{"TMPDIR", (std::filesystem::create_directories(temp), temp.c_str())};
  ScopedEnv env_port{"ANDROID_ADB_SERVER_PORT", port_text.c_str()};
  ScopedEnv env_scrcpy{"SCRCPY_DIR", tools.c_str()};
  EventQueue events;
  AppState state{events};
  // Every server port the test used; each is stopped at its end.
  std::vector<int> servers{port};

  void SetUp() override {
    if (!std::filesystem::exists(kRealAdb)) GTEST_SKIP() << "needs " << kRealAdb << " (Debian package adb)";
    // The locator wants a folder with both tools; adb is the real one, reached
    // through a link that resolves to a regular file.
    FakeTool(tools, "scrcpy");
    std::filesystem::create_symlink(kRealAdb, tools / "adb");
  }

  void TearDown() override {
    if (!std::filesystem::exists(kRealAdb)) return;
    for (const int server : servers) {
      (void)real_adb(server, {"kill-server"});
      // kill-server may answer before the server has closed its socket.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (listening(server) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(listening(server)) << "an adb server is still running on port " << server;
    }
  }
};

}  // namespace kx::test

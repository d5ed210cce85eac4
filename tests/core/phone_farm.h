#pragma once
// Simulated phones that the real adb client talks to: one fake_adbd process
// serving every phone on a loopback port the system picks, and a private adb
// server (its own port, home and temporary folder) that connects them. Each
// test gets its own of both and stops them again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/events.h"
#include "platform/process.h"
#include "platform/text.h"
#include "support/fake_tools.h"

namespace kx::test {

inline const std::filesystem::path kRealAdb = "/usr/bin/adb";
inline const std::filesystem::path kPython = "/usr/bin/python3";
inline const std::filesystem::path kPhones = KX_DEVICES_DIR;

// A port for an adb server of a test's own, away from the machine's 5037.
inline int private_server_port() {
  std::random_device seed;
  return std::uniform_int_distribution<int>(16000, 29999)(seed);
}

// Whether something accepts connections on the loopback port.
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

// Phones of the given profiles (file names under profiles/, without ".json"),
// served by one fake_adbd process.
class FakePhones {
 public:
  explicit FakePhones(const std::vector<std::string>& profiles, const std::filesystem::path& events = {}) {
    std::vector<std::string> args = {(kPhones / "fake_adbd.py").string()};
    if (!events.empty()) args.insert(args.end(), {"--events", events.string()});
    for (const auto& profile : profiles)
      args.insert(args.end(), {"--device", "0:" + (kPhones / "profiles" / (profile + ".json")).string()});
    auto child = platform::spawn({.program = kPython, .args = std::move(args), .cwd = {}});
    if (!child) {
      ADD_FAILURE() << "fake_adbd did not start: " << child.error();
      return;
    }
    child_ = std::move(*child);
    // "listening 127.0.0.1:PORT profile=NAME auth=..." per phone, then "ready".
    auto out = child_->take_stdout();
    std::string text;
    char buffer[4096];
    while (text.find("\nready\n") == std::string::npos && !text.starts_with("ready\n")) {
      auto got = out.read(buffer);
      if (!got || *got == 0) break;
      text.append(buffer, *got);
    }
    for (const auto line : platform::split_lines(text)) {
      const auto words = platform::split_whitespace(line);
      if (words.size() < 4 || words[0] != "listening") continue;
      serials.emplace_back(words[1]);
      unauthorized.push_back(words[3] == "auth=never");
    }
    EXPECT_EQ(serials.size(), profiles.size()) << "fake_adbd said:\n" << text;
  }
  ~FakePhones() { stop(); }
  FakePhones(const FakePhones&) = delete;
  FakePhones& operator=(const FakePhones&) = delete;

  // Ends every phone at once, as when their cables are pulled.
  void stop() {
    if (!child_) return;
    (void)child_->kill();
    (void)child_->wait();
    child_.reset();
  }

  std::vector<std::string> serials;
  std::vector<bool> unauthorized;

 private:
  std::unique_ptr<platform::Child> child_;
};

// Connects the phones to the adb server on `server_port` (started on first
// use) and waits until that server lists each in the state it will keep.
inline void attach(int server_port, const FakePhones& phones) {
  for (const auto& serial : phones.serials) {
    const auto reply = real_adb(server_port, {"connect", serial});
    ASSERT_TRUE(reply.find("connected to") != std::string::npos ||
                reply.find("failed to authenticate") != std::string::npos)
        << serial << ": " << reply;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (std::size_t i = 0; i < phones.serials.size(); ++i) {
    const std::string want = phones.serials[i] + "\t" + (phones.unauthorized[i] ? "unauthorized" : "device");
    std::string listing;
    while (std::chrono::steady_clock::now() < deadline) {
      listing = real_adb(server_port, {"devices"});
      if (listing.find(want + "\n") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(listing.find(want + "\n"), std::string::npos) << "waited 30 s for \"" << want << "\"; adb lists:\n"
                                                            << listing;
  }
}

// The private surroundings of a test that runs the real adb: its own home
// (adb's keys), temporary folder (the server's log), server port and a scrcpy
// folder whose adb is the real one.
struct RealAdbTest : ::testing::Test {
  TempDir tmp;
  std::filesystem::path home = tmp.path() / "home";
  std::filesystem::path temp = tmp.path() / "temp";
  std::filesystem::path tools = tmp.path() / "tools";
  int port = private_server_port();
  std::string port_text = std::to_string(port);
  ScopedEnv env_home{"HOME", (std::filesystem::create_directories(home), home.c_str())};
  ScopedEnv env_xdg{"XDG_CONFIG_HOME", (tmp.path() / "config").c_str()};
  ScopedEnv env_tmp{"TMPDIR", (std::filesystem::create_directories(temp), temp.c_str())};
  ScopedEnv env_port{"ANDROID_ADB_SERVER_PORT", port_text.c_str()};
  ScopedEnv env_scrcpy{"SCRCPY_DIR", tools.c_str()};
  EventQueue events;
  AppState state{events};
  // Every server port the test used; each is stopped at its end.
  std::vector<int> servers{port};

  void SetUp() override {
    if (!std::filesystem::exists(kRealAdb) || !std::filesystem::exists(kPython))
      GTEST_SKIP() << "needs " << kRealAdb << " (Debian package adb) and " << kPython;
    FakeTool(tools, "scrcpy");
    std::filesystem::create_symlink(kRealAdb, tools / "adb");
  }

  void TearDown() override {
    if (!std::filesystem::exists(kRealAdb)) return;
    for (const int server : servers) {
      (void)real_adb(server, {"kill-server"});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (listening(server) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(listening(server)) << "an adb server is still running on port " << server;
    }
  }
};

}  // namespace kx::test

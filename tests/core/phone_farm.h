#pragma once
// Simulated phones that the real adb client talks to: one fake_adbd process
// serving every phone on a loopback port the system picks, and a private adb
// server (real_adb_server.h) that connects them. Each test gets its own of
// both and stops them again.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/events.h"
#include "platform/process.h"
#include "platform/text.h"
#include "real_adb_server.h"
#include "support/fake_tools.h"

namespace kx::test {

inline const std::filesystem::path kPython = "/usr/bin/python3";
inline const std::filesystem::path kPhones = KX_DEVICES_DIR;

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

// RealAdbServer with the simulated phones' interpreter at hand too.
struct RealAdbTest : RealAdbServer {
  void SetUp() override {
    if (!std::filesystem::exists(kPython)) GTEST_SKIP() << "needs " << kPython << " for the simulated phones";
    RealAdbServer::SetUp();
  }
};

}  // namespace kx::test

// Figures for concurrent calls, against the simulated adb: the answer time of
// list_devices through the command workers alone, and while another call
// waits 10 s for adb to connect (goal: within 1.2x of alone).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/command_pool.h"
#include "core/events.h"
#include "timing.h"

#ifndef KX_FAKE_TOOL
#error "KX_FAKE_TOOL must name the built simulated tool"
#endif

namespace fs = std::filesystem;
using kx::bench::Clock;
using kx::bench::median;

namespace {

// Submits a call and waits for its answer; answers the time it took in ms.
double timed_call(kx::CommandPool& pool, const std::string& name, const nlohmann::json& args) {
  std::promise<void> done;
  const auto start = Clock::now();
  pool.submit(name, args, [&](std::optional<kx::CommandResult>) { done.set_value(); });
  done.get_future().wait();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<double> list_devices_times(kx::CommandPool& pool, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(timed_call(pool, "list_devices", nlohmann::json::object()));
  return times;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/kx-bench-calls-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  const fs::path tools = root / "tools";
  fs::create_directories(tools);
  fs::create_directories(root / "home");
  for (const char* name : {"scrcpy", "adb"}) fs::copy_file(KX_FAKE_TOOL, tools / name);
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("SCRCPY_DIR", tools.c_str(), 1);
  std::ofstream(tools / "adb.scenario.json")
      << R"({"rules":[{"args":["connect","10.0.0.99:5555"],"delay_ms":10000,"stdout":"failed\n"},)"
      << R"({"args":["devices","-l"],"stdout":"List of devices attached\nR58M device model:X\n"}]})";

  kx::EventQueue events;
  kx::AppState state(events);
  constexpr int kRuns = 60;
  double alone = 0, beside = 0;
  {
    kx::CommandPool pool(kx::command_table(), state);
    list_devices_times(pool, 10);  // warm up
    // Alternate between the two situations so that drift hits both alike:
    // three rounds, each one slow connection and a batch of listings beside it.
    std::vector<double> alone_times, beside_times;
    for (int round = 0; round < 3; ++round) {
      auto a = list_devices_times(pool, kRuns / 3);
      alone_times.insert(alone_times.end(), a.begin(), a.end());
      std::promise<void> slow_done;
      pool.submit("adb_connect", {{"addr", "10.0.0.99:5555"}},
                  [&](std::optional<kx::CommandResult>) { slow_done.set_value(); });
      auto slow = slow_done.get_future();
      auto b = list_devices_times(pool, kRuns / 3);
      const bool overlapped = slow.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
      beside_times.insert(beside_times.end(), b.begin(), b.end());
      if (!overlapped) std::printf("  (round %d: the slow call ended before the listings did)\n", round);
      slow.wait();
    }
    alone = median(alone_times);
    beside = median(beside_times);
  }
  std::printf("list_devices through the command workers (median of %d, simulated adb)\n", kRuns);
  std::printf("  alone                                  : %8.3f ms\n", alone);
  std::printf("  while adb_connect waits 10 s on adb    : %8.3f ms   ratio %.3fx (goal <= 1.2x)\n", beside,
              beside / alone);

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

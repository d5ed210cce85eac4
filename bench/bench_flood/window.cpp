// Floods of console lines in the real window: the product's shell, page,
// command table and event limits, with a simulated scrcpy session printing
// the lines, started by the same command the page's launch button sends.
//   - memory summed over the program, its web and network processes (PSS and
//     private), settled after start-up, after the rounds below and after the
//     big flood, beside the empty web view's settled figure (started with the
//     window's WebKit environment);
//   - rounds of a session printing as fast as it can: its lines per second
//     until the last one is on screen (the window's queue keeps the newest
//     lines and counts the rest as left out), the worst gap between frames (beside the
//     idle window's), how long after the last line arrived it showed, where
//     the time went, and the CPU time of each process;
//   - the highest steady rate the page shows while no gap between frames
//     exceeds 50 ms and no line is left out;
//   - a big flood: the process tree's peak memory above idle, when the page
//     saw the session end, whether every line reached the page or was counted
//     as left out, and whether the log ends with the very last line;
//   - a big flood stopped early: the delay from the stop call to the
//     "scrcpy-exit" notice reaching the page.
// The page's own handling of every line, without the window's queue, is
// measured in Chromium by ui/bench/log_flood.mjs.
// Runs on a private Xvfb display (it restarts itself under with_xvfb.sh).
// Prints figures and never fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../page_calls.js.h"
#include "../process_cpu.h"
#include "../process_memory.h"
#include "../window_environment.h"
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "core/json.h"
#include "page.js.h"
#include "shell/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kSettleMs = 10'000;  // as the start-up benchmark's idle figure
constexpr int kRounds = 3;
constexpr int kRoundLines = 100'000;
constexpr int kGapLimitMs = 50;
constexpr int kProbeSeconds = 2;
constexpr int kBigLines = 5'000'000;

std::string flood_page_script() {
  std::string script = std::string(kPageCalls) + kFloodPage;
  const auto put = [&](const std::string& name, int value) {
    for (auto at = script.find(name); at != std::string::npos; at = script.find(name))
      script.replace(at, name.size(), std::to_string(value));
  };
  put("SETTLE_MS", kSettleMs);
  put("ROUND_LINES", kRoundLines);
  put("ROUNDS", kRounds);
  put("GAP_LIMIT_MS", kGapLimitMs);
  put("PROBE_SECONDS", kProbeSeconds);
  put("BIG_LINES", kBigLines);
  return script;
}

// The process tree's memory when the big flood starts, and its peak until it ended.
struct FloodMemory {
  kx::bench::PeakMemory sampler{getpid()};
  kx::bench::TreeMemory idle;
  kx::bench::TreeMemory peak;
};

kx::CommandTable bench_commands(const fs::path& tools, FloodMemory& memory) {
  kx::CommandTable table = kx::command_table();
  // What the simulated scrcpy does when the next session starts.
  table.add("bench_scenario", [tools](const kx::Args& args, kx::AppState&) -> kx::CommandResult {
    KX_TRY_ARG(scenario, args.string("scenario"));
    std::ofstream(tools / "scrcpy.scenario.json") << scenario;
    return kx::Json(nullptr);
  });
  table.add("bench_memory", [](const kx::Args&, kx::AppState&) -> kx::CommandResult {
    return kx::Json{{"pss", kx::bench::tree_pss_kb(getpid())}, {"private", kx::bench::tree_private_kb(getpid())}};
  });
  // CPU time so far of this process, its web process and the X server.
  table.add("bench_cpu", [](const kx::Args&, kx::AppState&) -> kx::CommandResult {
    return kx::Json{{"app", kx::bench::cpu_ms(getpid()).value_or(0)},
                    {"web", kx::bench::tree_cpu_ms(getpid(), "WebKitWebProces")},
                    {"x", kx::bench::xvfb_cpu_ms()}};
  });
  table.add("bench_peak_start", [&memory](const kx::Args&, kx::AppState&) -> kx::CommandResult {
    memory.idle = kx::bench::tree_memory_kb(getpid());
    memory.sampler.reset();
    return kx::Json(nullptr);
  });
  table.add("bench_peak_end", [&memory](const kx::Args&, kx::AppState&) -> kx::CommandResult {
    memory.peak = memory.sampler.peak();
    return kx::Json(nullptr);
  });
  return table;
}

std::optional<double> megabytes_of(const json& kb) {
  return kb.is_number() && kb.get<double>() > 0 ? std::optional(kb.get<double>() / 1024) : std::nullopt;
}

std::string megabytes(std::optional<double> mb) {
  if (!mb) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", *mb);
  return text;
}

std::string ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *a / *b);
  return text;
}

// "min … median … max" of one figure over the rounds.
std::string spread(const json& rounds, const char* key) {
  std::vector<double> v;
  for (const auto& r : rounds) v.push_back(r[key].get<double>());
  if (v.empty()) return "n/a";
  std::ranges::sort(v);
  char text[96];
  std::snprintf(text, sizeof text, "min %.1f  median %.1f  max %.1f", v.front(), v[v.size() / 2], v.back());
  return text;
}

void print_memory(const json& result, const kx::bench::SettledMemory& empty) {
  std::printf(
      "  memory summed over the program, its web and network processes (PSS; private in brackets,\n"
      "  which other programs on the machine do not move):\n");
  const auto row = [&](const std::string& what, const json& kb) {
    const auto pss = megabytes_of(kb["pss"]), own = megabytes_of(kb["private"]);
    std::printf("    %-28s %10s (%s)   empty web view %10s (%s)   ratio %s (%s)\n", what.c_str(),
                megabytes(pss).c_str(), megabytes(own).c_str(), megabytes(empty.pss_mb).c_str(),
                megabytes(empty.private_mb).c_str(), ratio(pss, empty.pss_mb).c_str(),
                ratio(own, empty.private_mb).c_str());
  };
  row("settled after start-up", result["idle"]);
  row("after the rounds", result["afterRounds"]);
  row("after the big flood", result["afterBig"]);
}

void print_rounds(const json& result) {
  const json& rounds = result["rounds"];
  std::printf("  %d rounds of %d lines as fast as scrcpy prints them\n", kRounds, kRoundLines);
  for (const json& r : rounds)
    if (!r["shown"].get<bool>())
      std::printf("    %s: the last line was never shown (launch answered %s)\n", r["tag"].get<std::string>().c_str(),
                  r["launchAnswer"].dump().c_str());
  std::printf("    lines per second shown    %s   (goal >= 150000)\n", spread(rounds, "linesPerSecond").c_str());
  std::printf("    worst frame gap, ms       %s   (goal <= 50; idle window: %.1f)\n",
              spread(rounds, "worstFrameMs").c_str(), result["quietWorstFrameMs"].get<double>());
  std::printf("    last line after all in, ms %s   (goal <= 100)\n", spread(rounds, "lastLineAfterAllInMs").c_str());
  std::printf("    lines that reached the page %s; counted as left out %s\n", spread(rounds, "delivered").c_str(),
              spread(rounds, "omitted").c_str());
  std::printf("    the page's handlers, ms   %s   in %s batches\n", spread(rounds, "handlersMs").c_str(),
              spread(rounds, "batches").c_str());
  std::printf("    CPU time per round, ms: this process %s; web process %s; X server %s\n",
              spread(rounds, "cpuApp").c_str(), spread(rounds, "cpuWeb").c_str(), spread(rounds, "cpuX").c_str());
}

void print_probes(const json& result) {
  const json& good = result["good"];
  const std::string steady = good.is_object()
                                 ? std::to_string(static_cast<long>(good["linesPerSecond"].get<double>())) + " lines/s"
                                 : "none of the rates tried";
  std::printf("  steady rate with every frame gap <= %d ms and no line left out: %s (%d s of lines a probe)\n",
              kGapLimitMs, steady.c_str(), kProbeSeconds);
  for (const json& r : result["probes"])
    std::printf("    %7d lines/s asked: %s, shown %.0f lines/s, worst frame gap %.1f ms, %d left out\n",
                r["perSecond"].get<int>(), r["shown"].get<bool>() ? "all shown" : "NOT all shown",
                r["linesPerSecond"].get<double>(), r["worstFrameMs"].get<double>(), r["omitted"].get<int>());
}

void print_big(const json& result, const FloodMemory& memory) {
  const json& big = result["big"];
  std::printf("  a flood of %d lines\n", kBigLines);
  kx::bench::print_memory_rise(memory.idle, memory.peak);
  const long shown = big["delivered"].get<long>(), omitted = big["omitted"].get<long>();
  std::printf(
      "    exit seen by the page %.1f s after the launch; lines that reached the page %ld + counted as left out %ld"
      " = %ld (%s)\n",
      big["exitAfterStartS"].get<double>(), shown, omitted, shown + omitted,
      shown + omitted == kBigLines ? "none lost silently" : "LINES LOST SILENTLY");
  const std::string last = big["lastRow"].get<std::string>();
  const std::string last_expected = "flood " + std::to_string(kBigLines);
  std::printf("    last line in the log view: \"%s\" (%s)\n", last.c_str(),
              last.ends_with(last_expected) ? "the session's last line" : "NOT the session's last line");
  const json& stopped = result["stopped"];
  std::printf(
      "  stopped after %ld lines reached the page: stop -> \"scrcpy-exit\" in the page %.0f ms"
      "   (goal: within one 600 ms poll)\n",
      stopped["linesBeforeStop"].get<long>(), stopped["stopDelayMs"].get<double>());
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(KX_WITH_XVFB) || !defined(KX_FAKE_TOOL) || !defined(KX_EMPTY_VIEW)
  std::puts("flood (window): skipped (built without the window or the tests)");
  return 0;
#else
  (void)argc;
  if (std::getenv("KX_BENCH_PRIVATE_DISPLAY") == nullptr) {
    // A display and a home of our own: stable figures, nothing of the user's touched.
    setenv("KX_BENCH_PRIVATE_DISPLAY", "1", 1);
    const std::string work = (fs::temp_directory_path() / ("kx-bench-flood-" + std::to_string(getpid()))).string();
    execl(KX_WITH_XVFB, KX_WITH_XVFB, work.c_str(), argv[0], static_cast<char*>(nullptr));
    std::puts("flood (window): skipped (no Xvfb)");
    return 0;
  }
  const fs::path work = fs::path(std::getenv("HOME")).parent_path();
  const fs::path tools = work / "tools";
  fs::create_directories(tools);
  for (const char* name : {"scrcpy", "adb"})
    fs::copy_file(KX_FAKE_TOOL, tools / name, fs::copy_options::overwrite_existing);
  setenv("SCRCPY_DIR", tools.c_str(), 1);

  // The yardstick first, alone on the display.
  const auto empty = kx::bench::settled_memory(
      kx::bench::with_window_environment({KX_EMPTY_VIEW, "startup", (work / "empty-trace").string()}),
      std::chrono::seconds(kSettleMs / 1000));

  // As the kestrix program sets itself up.
  kx::EventQueue events(kx::EventQueue::Overflow::kKeepNewest, kx::shell::kWindowEventLimits);
  kx::AppState state(events);
  FloodMemory memory;
  const kx::CommandTable table = bench_commands(tools, memory);
  json result;
  kx::shell::harness::Hooks hooks;
  hooks.first_call_settled = [&](kx::shell::harness::PageControl& page) {
    page.run_async_script(flood_page_script(), [&](std::expected<std::string, std::string> r) {
      if (r)
        result = json::parse(*r, nullptr, false);
      else
        std::printf("flood (window): the page script failed: %s\n", r.error().c_str());
      page.quit();
    });
  };
  kx::shell::harness::run(kx::shell::WindowSettings{}, table, state, events, hooks);
  if (result.is_object()) {
    std::printf("floods of console lines in the window (WebKitGTK, Xvfb, software rendering)\n");
    // Frame gaps on a shared machine follow its load more than anything else.
    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    std::printf("  (system load average at the end: %s)\n", load.substr(0, load.find(' ')).c_str());
    print_memory(result, empty);
    print_rounds(result);
    print_probes(result);
    print_big(result, memory);
  }
  std::fflush(nullptr);
  std::quick_exit(0);
#endif
}

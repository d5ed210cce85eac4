// A session that prints 5,000,000 lines as fast as it can, in the real window:
// the product's shell, command table and event queue, with a simulated scrcpy.
//   - a whole flood: the peak memory of the process tree (Kestrix, its web
//     processes and the session) above idle, how long the page took to see
//     the session end, and whether the log view ends with the very last line;
//   - a flood stopped half-way: the delay from the stop call to the
//     "scrcpy-exit" notice reaching the page.
// Runs on a private Xvfb display (it restarts itself under with_xvfb.sh).
// Prints figures and never fails.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "../page_calls.js.h"
#include "../process_memory.h"
#include "../scrcpy_folder.h"
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr long kLines = 5'000'000;

// Page side, after the prelude (page_calls.js.h): the page's own log view
// shows the session as a user would see it.
constexpr const char* kScript = R"JS(
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let lines = 0, omitted = 0, exitAt = 0;
k.events = (items) => {
  pageEvents.call(k, items);
  for (const it of items) {
    if (it.event !== 'scrcpy-log') { if (it.event === 'scrcpy-exit' && exitAt === 0) exitAt = performance.now(); continue; }
    const left = /已省略 (\d+) 行$/.exec(it.payload?.text ?? '');
    if (left) omitted += Number(left[1]); else lines++;
  }
};
const waitExit = async (limitMs) => {
  const deadline = performance.now() + limitMs;
  while (exitAt === 0 && performance.now() < deadline) await sleep(5);
};
const view = () => {
  const rows = [...document.querySelectorAll('.log-body .log-line')].map((r) => r.textContent);
  return { last: rows.at(-1) ?? '' };
};

// A whole flood.
await call('bench_scenario', { stop_midway: 0 });
await sleep(2000);  // settled after start-up
lines = 0; omitted = 0; exitAt = 0;
await call('bench_peak_start', {});
let start = performance.now();
const launched = await call('launch_scrcpy', { serial: '', args: [], title: '' });
await waitExit(600000);
const wholeSeconds = exitAt ? (exitAt - start) / 1000 : -1;
for (let i = 0; i < 30; i++) await frame();
await call('bench_peak_end', {});
const whole = { launched: typeof launched === 'object', seconds: wholeSeconds, lines, omitted, ...view() };

// A flood stopped soon after its first lines reached the page: most of the
// window's lines are dropped by design, so the page sees only a fraction.
await call('bench_scenario', { stop_midway: 1 });
await call('clear_sessions', {});
lines = 0; exitAt = 0;
const second = await call('launch_scrcpy', { serial: '', args: [], title: '' });
while (lines < 1000 && exitAt === 0) await sleep(2);
const stopAt = performance.now();
await call('stop_session', { id: second?.id ?? 0 });
await waitExit(60000);
const stopped = { launched: typeof second === 'object', delayMs: exitAt ? exitAt - stopAt : -1, linesBeforeStop: lines };
k.settle = pageSettle;
k.events = pageEvents;
return { whole, stopped };
)JS";

// The process tree's memory when the whole flood starts, and its peak until it ended.
struct FloodMemory {
  kx::bench::PeakMemory sampler{getpid()};
  kx::bench::TreeMemory idle;
  kx::bench::TreeMemory peak;
};

kx::CommandTable bench_commands(const kx::bench::ScrcpyFolder& folder, FloodMemory& memory) {
  kx::CommandTable table = kx::command_table();
  table.add("bench_scenario", [&folder](const kx::Args& args, kx::AppState&) -> kx::CommandResult {
    KX_TRY_ARG(midway, args.u32("stop_midway"));
    folder.scenario(kx::bench::flood_scenario(kLines, midway != 0));
    return kx::Json(nullptr);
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

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  if (std::getenv("KX_BENCH_PRIVATE_DISPLAY") == nullptr) {
    setenv("KX_BENCH_PRIVATE_DISPLAY", "1", 1);
    const std::string work = (fs::temp_directory_path() / ("kx-bench-flood-" + std::to_string(getpid()))).string();
    execl(KX_WITH_XVFB, KX_WITH_XVFB, work.c_str(), argv[0], static_cast<char*>(nullptr));
    std::puts("flood (window): skipped (no Xvfb)");
    return 0;
  }
  const kx::bench::ScrcpyFolder folder(KX_FAKE_TOOL);
  kx::EventQueue events(kx::EventQueue::Overflow::kKeepNewest, kx::shell::kWindowEventLimits);
  kx::AppState state(events);
  state.dir_override = folder.path;
  FloodMemory memory;
  const kx::CommandTable table = bench_commands(folder, memory);
  json result;
  kx::shell::Hooks hooks;
  hooks.first_call_settled = [&](kx::shell::PageControl& page) {
    page.run_async_script(std::string(kPageCalls) + kScript, [&](std::expected<std::string, std::string> r) {
      if (r)
        result = json::parse(*r, nullptr, false);
      else
        std::printf("flood (window): the page script failed: %s\n", r.error().c_str());
      page.quit();
    });
  };
  kx::shell::run(kx::shell::WindowSettings{}, table, state, events, hooks);
  if (result.is_object()) {
    const json& whole = result["whole"];
    const json& stopped = result["stopped"];
    const std::string last_expected = std::string(kx::bench::kFloodStem) + " " + std::to_string(kLines);
    std::printf("flood of %ld lines in the window (WebKitGTK, Xvfb)\n", kLines);
    kx::bench::print_memory_rise(memory.idle, memory.peak);
    const long shown = whole["lines"].get<long>(), omitted = whole["omitted"].get<long>();
    std::printf(
        "  exit seen by the page after %.1f s; lines that reached the page %ld + counted as left out %ld"
        " = %ld (%s)\n",
        whole["seconds"].get<double>(), shown, omitted, shown + omitted,
        shown + omitted == kLines ? "none lost silently" : "LINES LOST SILENTLY");
    const std::string last = whole["last"].get<std::string>();
    std::printf("  last line in the log view: \"%s\" (%s)\n", last.c_str(),
                last.ends_with(last_expected) ? "the session's last line" : "NOT the session's last line");
    std::printf(
        "  stopped after %ld lines reached the page: stop -> \"scrcpy-exit\" in the page %.0f ms"
        "   (goal: within one 600 ms poll)\n",
        stopped["linesBeforeStop"].get<long>(), stopped["delayMs"].get<double>());
  }
  std::fflush(nullptr);
  std::quick_exit(0);
}

// How the page's log keeps up with a flood of console lines in the real
// window: the product's page and shell, lines emitted by a backend thread the
// way a session's reader emits them, delivered by the real event pump.
// Measured in the page: lines per second until the last line is on screen,
// the worst gap between frames, how long after the last delivery the last
// line shows; and the web process's memory before and after a million lines,
// and after each of several such floods (the script engine collects when it
// sees fit, so one reading can land anywhere on its saw-tooth; the series
// tells that from memory that keeps growing).
// Beside them: the worst frame gap of the idle window (what the machine alone
// costs), and the CPU time each process spent on a round, which moves far
// less than frame gaps when other programs load the machine.
// Two runs: every line delivered, and through the window's own queue.
// Runs on a private Xvfb display (it restarts itself under with_xvfb.sh).
// Prints figures and never fails.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../page_calls.js.h"
#include "../process_cpu.h"
#include "../process_memory.h"
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "core/json.h"
#include "shell/shell.h"

namespace {

using nlohmann::json;

constexpr int kLines = 100'000;
constexpr int kRounds = 3;
constexpr int kMemoryLines = 1'000'000;  // the memory figure's flood
constexpr int kMemoryFloods = 5;

// Page side, after the prelude (page_calls.js.h); the page's own log view is
// what is measured.
constexpr const char* kScript = R"JS(
async function flood(count, tag) {
  const lastText = `#7${tag} ${count - 1}`;
  let delivered = 0, floodEnd = 0;
  let batches = 0, inPage = 0, omitted = 0;
  k.events = (items) => {
    const t = performance.now();
    pageEvents.call(k, items);
    inPage += performance.now() - t;
    batches++;
    for (const it of items) {
      if (it.event !== 'scrcpy-log') continue;
      const text = it.payload?.text ?? '';
      if (text.startsWith(tag)) delivered++;
      else if (it.payload?.session_id === 7) omitted += Number(/已省略 (\d+) 行$/.exec(text)?.[1] ?? 0);
    }
    if (delivered + omitted === count && floodEnd === 0) floodEnd = performance.now();
  };
  const gaps = [];
  let running = true, prev = performance.now();
  const onFrame = (t) => { gaps.push(t - prev); prev = t; if (running) requestAnimationFrame(onFrame); };
  requestAnimationFrame(onFrame);
  const cpuBefore = await call('bench_cpu', {});
  const start = performance.now();
  await call('bench_flood', { count, tag });
  let shown = 0;
  const deadline = start + 60000;
  while (performance.now() < deadline) {
    await frame();
    const rows = body().querySelectorAll('.log-line');
    if (rows.length && rows[rows.length - 1].textContent === lastText) { shown = performance.now(); break; }
  }
  running = false;
  k.events = pageEvents;
  const cpuAfter = await call('bench_cpu', {});
  const sorted = gaps.slice(1).sort((a, b) => a - b);
  return { linesPerSecond: shown ? count / ((shown - start) / 1000) : 0, worstFrameMs: sorted[sorted.length - 1],
           p90FrameMs: sorted[Math.floor(sorted.length * 0.9)], frames: sorted.length,
           lastLineAfterEndMs: shown && floodEnd ? shown - floodEnd : -1, delivered, omitted,
           batches, deliveryMs: floodEnd - start, handlersMs: inPage,
           cpuApp: cpuAfter.app - cpuBefore.app, cpuWeb: cpuAfter.web - cpuBefore.web,
           cpuX: cpuAfter.x - cpuBefore.x };
}

await call('shell:listen', { event: 'scrcpy-log' });
// The floor: the worst gap between frames of a window with nothing to do.
const idle = watchFrames();
await new Promise((r) => setTimeout(r, 2000));
const idleWorstMs = idle.stop();
await flood(20000, 'warm');
const rounds = [];
for (let r = 0; r < ROUNDS; r++) rounds.push(await flood(LINES, `round${r}`));
// Memory: settled first, then a million lines, then settled again; twice
// more, so that growth that is a high-water mark tells from growth that goes
// on with every flood.
for (let i = 0; i < 60; i++) await frame();
const before = await call('bench_memory', {});
let big;
const after = [];
for (let i = 0; i < MEMORY_FLOODS; i++) {
  const result = await flood(MEMORY_LINES, `million${i}`);
  big ??= result;
  await new Promise((r) => setTimeout(r, 3000));
  after.push(await call('bench_memory', {}));
}
k.settle = pageSettle;
return { rounds, big, before, after, idleWorstMs };
)JS";

std::string with_numbers(std::string script) {
  const auto put = [&](const std::string& name, int value) {
    for (auto at = script.find(name); at != std::string::npos; at = script.find(name))
      script.replace(at, name.size(), std::to_string(value));
  };
  put("MEMORY_LINES", kMemoryLines);
  put("MEMORY_FLOODS", kMemoryFloods);
  put("ROUNDS", kRounds);
  put("LINES", kLines);
  return script;
}

kx::CommandTable bench_commands() {
  kx::CommandTable table = kx::command_table();
  table.add("bench_flood", [](const kx::Args& args, kx::AppState& state) -> kx::CommandResult {
    KX_TRY_ARG(count, args.u32("count"));
    KX_TRY_ARG(tag, args.string("tag"));
    // From a thread of its own, as a session's readers emit their lines: a
    // run of console lines per read of a pipe (about 1,000 short lines), a
    // run ending where the stream changes.
    std::thread([&events = state.events, count, tag] {
      kx::LogLines run;
      const auto flush = [&] {
        if (!run.empty()) events.emit_lines(std::exchange(run, kx::LogLines()), nullptr);
      };
      for (std::uint32_t i = 0; i < count; ++i) {
        const bool err = i % 9 == 0;
        const kx::LogSource source{7, err ? kx::LogSource::kStderr : kx::LogSource::kStdout};
        if (run.source().stream != source.stream || run.size() == 1000) {
          flush();
          run = kx::LogLines(source);
        }
        run.add(json{{"session_id", 7}, {"stream", err ? "stderr" : "stdout"}, {"text", tag + " " + std::to_string(i)}}
                    .dump());
      }
      flush();
    }).detach();
    return kx::Json(nullptr);
  });
  // CPU time so far of this process, its web process and the X server.
  table.add("bench_cpu", [](const kx::Args&, kx::AppState&) -> kx::CommandResult {
    return kx::Json{{"app", kx::bench::cpu_ms(getpid()).value_or(0)},
                    {"web", kx::bench::tree_cpu_ms(getpid(), "WebKitWebProces")},
                    {"x", kx::bench::xvfb_cpu_ms()}};
  });
  table.add("bench_memory", [](const kx::Args&, kx::AppState&) -> kx::CommandResult {
    return kx::Json(kx::bench::tree_pss_kb(getpid(), "WebKitWebProces"));
  });
  return table;
}

std::string stats(const json& rounds, const char* key) {
  std::vector<double> v;
  for (const auto& r : rounds) v.push_back(r[key].get<double>());
  std::ranges::sort(v);
  char text[96];
  std::snprintf(text, sizeof text, "min %.1f  median %.1f  max %.1f", v.front(), v[v.size() / 2], v.back());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef KX_WITH_XVFB
  std::puts("log flood (window): skipped (built without the window)");
  return 0;
#else
  if (std::getenv("KX_BENCH_PRIVATE_DISPLAY") == nullptr) {
    setenv("KX_BENCH_PRIVATE_DISPLAY", "1", 1);
    const std::string work =
        (std::filesystem::temp_directory_path() / ("kx-bench-log-" + std::to_string(getpid()))).string();
    // A run named on the command line (every-line, as-the-app) stays the only one.
    execl(KX_WITH_XVFB, KX_WITH_XVFB, work.c_str(), argv[0], argc > 1 ? argv[1] : nullptr, static_cast<char*>(nullptr));
    std::puts("log flood (window): skipped (no Xvfb)");
    return 0;
  }
  // Two runs, each in a process of its own (one window per process): every
  // line delivered, as a program reading our output gets them; and the
  // window's own queue, which keeps only the lines the log can still show and
  // counts the rest.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode.empty()) {
    for (const char* run : {"every-line", "as-the-app"}) {
      const pid_t child = fork();
      if (child == 0) {
        execl(argv[0], argv[0], run, static_cast<char*>(nullptr));
        _exit(127);
      }
      if (child > 0) waitpid(child, nullptr, 0);
    }
    return 0;
  }
  const bool as_the_app = mode == "as-the-app";
  kx::EventQueue events(as_the_app ? kx::EventQueue::Overflow::kKeepNewest : kx::EventQueue::Overflow::kBackPressure,
                        as_the_app ? kx::shell::kWindowEventLimits : kx::EventQueue::kDefaultLimits);
  kx::AppState state(events);
  const kx::CommandTable table = bench_commands();
  json result;
  kx::shell::Hooks hooks;
  hooks.first_call_settled = [&](kx::shell::PageControl& page) {
    page.run_async_script(with_numbers(std::string(kPageCalls) + kScript),
                          [&](std::expected<std::string, std::string> r) {
                            if (r)
                              result = json::parse(*r, nullptr, false);
                            else
                              std::printf("log flood (window): the page script failed: %s\n", r.error().c_str());
                            page.quit();
                          });
  };
  kx::shell::run(kx::shell::WindowSettings{}, table, state, events, hooks);
  if (result.is_object()) {
    const json& rounds = result["rounds"];
    std::printf("log flood in the window (WebKitGTK, Xvfb), %d lines a round, %d rounds, %s\n", kLines, kRounds,
                as_the_app ? "through the window's own queue (keeps the newest lines, counts the rest)"
                           : "every line delivered to the page");
    std::printf("  lines per second shown    %s   (goal >= 150000)\n", stats(rounds, "linesPerSecond").c_str());
    std::printf("  worst frame gap, ms       %s   (goal <= 50; idle window: %.1f)\n",
                stats(rounds, "worstFrameMs").c_str(), result["idleWorstMs"].get<double>());
    std::printf("  90th percentile gap, ms   %s   in %s frames\n", stats(rounds, "p90FrameMs").c_str(),
                stats(rounds, "frames").c_str());
    std::printf("  last line after end, ms   %s   (goal <= 100)\n", stats(rounds, "lastLineAfterEndMs").c_str());
    std::printf("  where the time went: delivery %s ms in %s batches, of which the page's handlers %s ms\n",
                stats(rounds, "deliveryMs").c_str(), stats(rounds, "batches").c_str(),
                stats(rounds, "handlersMs").c_str());
    std::printf("  CPU time per round, ms: this process %s; web process %s; X server %s\n",
                stats(rounds, "cpuApp").c_str(), stats(rounds, "cpuWeb").c_str(), stats(rounds, "cpuX").c_str());
    const double before = result["before"].get<double>(), after = result["after"][0].get<double>();
    std::printf(
        "  %d lines: %.0f lines/s, worst frame %.1f ms, %.0f batches, CPU ms: this process %.0f, web process %.0f, X "
        "server %.0f;"
        " web process PSS after/before %.2f (%.1f -> %.1f MB)   (goal: ratio <= 1.1)\n",
        kMemoryLines, result["big"]["linesPerSecond"].get<double>(), result["big"]["worstFrameMs"].get<double>(),
        result["big"]["batches"].get<double>(), result["big"]["cpuApp"].get<double>(),
        result["big"]["cpuWeb"].get<double>(), result["big"]["cpuX"].get<double>(), before > 0 ? after / before : 0,
        before / 1024, after / 1024);
    std::printf("  web process PSS after each of %d floods of %d lines, MB:", kMemoryFloods, kMemoryLines);
    for (const auto& mb : result["after"]) std::printf(" %.1f", mb.get<double>() / 1024);
    std::printf("   (last / first %.2f)\n", result["after"].back().get<double>() / after);
  }
  std::fflush(nullptr);
  std::quick_exit(0);
#endif
}

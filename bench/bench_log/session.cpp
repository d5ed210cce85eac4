// The window with a simulated scrcpy session printing its console output:
// the product's shell, page, commands and event limits, the session started
// by the same command the page's launch button sends, its lines read from
// the simulated scrcpy's pipe.
//   - memory: PSS summed over the process tree (the program and WebKit's web
//     and network processes), settled after start-up and again after
//     200,000 lines, beside an empty web view's settled figure;
//   - the lines per second the page shows from one unpaced session;
//   - the highest steady rate (lines per second) the page shows while no gap
//     between animation frames exceeds 50 ms and no line is left out.
// Rates and frame gaps count from the arrival of a session's first line to
// its last line on screen.
// Runs on a private Xvfb display (it restarts itself under with_xvfb.sh).
// Prints figures and never fails.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "../page_calls.js.h"
#include "../process_memory.h"
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "core/json.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// This number goes into the page script in place of LINES and is also printed in the report, so
// the flood and its labels change together.
constexpr int kLines = 200'000;
// It sets both the page's settle pause and, divided by 1000, the empty view's waiting time. The
// division is on integers, so only whole seconds keep the two equal: 10,000 gives 10 s for both.
constexpr int kSettleMs = 10'000;  // as the start-up benchmark's idle figure
constexpr int kGapLimitMs = 50;
// A probe's line count is its rate times this, so each probe asks for the same span of output: at
// 250 lines a second it prints 500 lines, at 4,000 it prints 8,000.
constexpr int kProbeSeconds = 2;

// Page side, after the prelude (page_calls.js.h).
constexpr const char* kScript = R"JS(
const settle = (ms) => new Promise((r) => setTimeout(r, ms));

// One session printing `count` numbered lines (`perSecond` of them a second,
// or as fast as it can), followed in the page until its last line is shown.
async function session(tag, count, perSecond) {
  const repeat = { stream: 'stdout', text: tag, count, numbered: true };
  if (perSecond) repeat.per_second = perSecond;
  // The first line comes a second after the start: what the page does for a
  // new session is over by then and is not counted.
  await call('bench_scenario', { scenario: JSON.stringify({ default: { delay_ms: 1000, repeat, exit: 0 } }) });
  let delivered = 0, omitted = 0, firstLine = 0;
  k.events = (items) => {
    pageEvents.call(k, items);
    for (const it of items) {
      const text = it.event === 'scrcpy-log' ? it.payload?.text ?? '' : '';
      if (text.startsWith(tag + ' ') && delivered++ === 0) firstLine = performance.now();
      const left = /^… 已省略 (\d+) 行$/.exec(text);
      if (left) omitted += Number(left[1]);
    }
  };
  const frames = watchFrames();
  const launched = await call('launch_scrcpy', { serial: 'bench', args: [], title: tag });
  const lastText = `#${launched?.id}${tag} ${count}`;
  let shown = 0;
  const deadline = performance.now() + 300000;
  while (launched?.id !== undefined && performance.now() < deadline) {
    await frame();
    const rows = body().querySelectorAll('.log-line');
    if (rows.length && rows[rows.length - 1].textContent === lastText) { shown = performance.now(); break; }
  }
  const worstFrameMs = frames.stop(firstLine);
  k.events = pageEvents;
  // From the first line's arrival to the last line on screen.
  const seconds = (shown - firstLine) / 1000;
  return { perSecond, shown: shown > 0, launchAnswer: launched, seconds, delivered, omitted, worstFrameMs,
           linesPerSecond: shown ? delivered / seconds : 0 };
}
const keptUp = (r) => r.shown && r.omitted === 0 && r.worstFrameMs <= GAP_LIMIT_MS;

await call('shell:listen', { event: 'scrcpy-log' });
await settle(SETTLE_MS);
const idle = await call('bench_memory', {});
const quiet = watchFrames();
await settle(2000);
const quietWorstFrameMs = quiet.stop();

const flood = await session('line', LINES, 0);
await settle(3000);
const afterFlood = await call('bench_memory', {});

// Doubling the rate until the page no longer keeps up, then halving the
// interval between the last rate that kept up and the first that did not.
const probes = [];
let good = null, bad = null;
for (let rate = 250; rate <= 640000 && !bad; rate *= 2) {
  const r = await session(`paced${probes.length}`, rate * PROBE_SECONDS, rate);
  probes.push(r);
  if (keptUp(r)) good = r; else bad = r;
}
for (let step = 0; step < 3 && good && bad; step++) {
  const rate = Math.round((good.perSecond + bad.perSecond) / 2);
  const r = await session(`paced${probes.length}`, rate * PROBE_SECONDS, rate);
  probes.push(r);
  if (keptUp(r)) good = r; else bad = r;
}
k.settle = pageSettle;
return { idle, afterFlood, quietWorstFrameMs, flood, probes, good };
)JS";

// Joins the shared prelude and this benchmark's script, then replaces the constants' names with
// their numbers as plain text. A name is replaced wherever it appears, the prelude included, so a
// new name must not occur inside other words of either script.
std::string page_script() {
  std::string script = std::string(kPageCalls) + kScript;
  const auto put = [&](const std::string& name, int value) {
    // Each search starts again from the beginning, which ends only because the digits put in can
    // never contain the name being searched for.
    for (auto at = script.find(name); at != std::string::npos; at = script.find(name))
      script.replace(at, name.size(), std::to_string(value));
  };
  // None of these four names is part of another, so their order does not matter here. A name that
  // contained LINES would have to be replaced before LINES itself, or its tail would be turned
  // into a number.
  put("SETTLE_MS", kSettleMs);
  put("GAP_LIMIT_MS", kGapLimitMs);
  put("PROBE_SECONDS", kProbeSeconds);
  put("LINES", kLines);
  return script;
}

// Starts from the product's own table, so the page finds its usual commands, and adds two that
// only the page script calls. The handler keeps its own copy of the path and does not depend on
// the caller's variable.
kx::CommandTable bench_commands(const fs::path& tools) {
  kx::CommandTable table = kx::command_table();
  // What the simulated scrcpy does when the next session starts.
  table.add("bench_scenario", [tools](const kx::Args& args, kx::AppState&) -> kx::CommandResult {
    KX_TRY_ARG(scenario, args.string("scenario"));
    // The stream is a temporary, so the file is closed at the end of this statement, before the
    // command answers. The page awaits that answer before it launches a session, so the new
    // scenario is complete by then. Opening the file also discards the previous session's
    // scenario.
    std::ofstream(tools / "scrcpy.scenario.json") << scenario;
    return kx::Json(nullptr);
  });
  // Both sums start from this process and follow its tree. The figures travel through the page and
  // back in the script's result, where print() divides them by 1024 to get megabytes.
  table.add("bench_memory", [](const kx::Args&, kx::AppState&) -> kx::CommandResult {
    return kx::Json{{"pss", kx::bench::tree_pss_kb(getpid())}, {"private", kx::bench::tree_private_kb(getpid())}};
  });
  return table;
}

std::string megabytes(std::optional<double> mb) {
  if (!mb) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", *mb);
  return text;
}

// A missing figure on either side, or a divisor of zero or less, gives "n/a" instead of a
// division: 180 against 120 prints 1.50, 180 against nothing prints n/a.
std::string ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *a / *b);
  return text;
}

// Takes one object as session() in the page script returns it. The typed reads depend on those
// field names and types, so a field renamed there must be renamed here too. A probe that was not
// shown to its end carries a rate of 0.
void print_probe(const json& r) {
  std::printf("    %7d lines/s asked: %s, shown %.0f lines/s, worst frame gap %.1f ms, %d left out\n",
              r["perSecond"].get<int>(), r["shown"].get<bool>() ? "all shown" : "NOT all shown",
              r["linesPerSecond"].get<double>(), r["worstFrameMs"].get<double>(), r["omitted"].get<int>());
}

void print(const json& result, const kx::bench::SettledMemory& empty) {
  // Turns kilobytes into megabytes, and anything that is not a positive number into "no value", so
  // a failed reading prints as n/a and not as 0.0 MB: 204,800 gives 200.0, 0 gives n/a.
  const auto mb = [](const json& kb) {
    return kb.is_number() && kb.get<double>() > 0 ? std::optional(kb.get<double>() / 1024) : std::nullopt;
  };
  std::printf("the window with a simulated scrcpy session (WebKitGTK, Xvfb, software rendering)\n");
  // Frame gaps on a shared machine follow its load more than anything else.
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  // The first field is the one-minute average: "0.52 0.58 0.59 1/467 1234" prints 0.52. If the
  // file can't be read the text is empty, no space is found, and the cut yields an empty string.
  std::printf("  (system load average at the end: %s)\n", load.substr(0, load.find(' ')).c_str());
  std::printf(
      "  memory summed over the program, its web and network processes (PSS; private in brackets,\n"
      "  which other programs on the machine do not move):\n");
  const auto row = [&](const std::string& what, const json& kb) {
    const auto pss = mb(kb["pss"]), own = mb(kb["private"]);
    std::printf("    %-28s %10s (%s)   empty web view %10s (%s)   ratio %s (%s)\n", what.c_str(),
                megabytes(pss).c_str(), megabytes(own).c_str(), megabytes(empty.pss_mb).c_str(),
                megabytes(empty.private_mb).c_str(), ratio(pss, empty.pss_mb).c_str(),
                ratio(own, empty.private_mb).c_str());
  };
  row("settled after start-up", result["idle"]);
  row("after " + std::to_string(kLines) + " log lines", result["afterFlood"]);
  const json& flood = result["flood"];
  // Without a last line on screen there is no end time, so the flood's rate and duration would
  // mean nothing. The launch command's answer is printed in their place, and the report ends
  // before the probes.
  if (!flood["shown"].get<bool>()) {
    std::printf("  %d lines: the last line was never shown (launch answered %s)\n", kLines,
                flood["launchAnswer"].dump().c_str());
    return;
  }
  // The rate counts delivered lines only: 150,000 delivered in 2 s is 75,000 lines/s, however many
  // were left out. The left-out count comes from the marker lines the page received.
  std::printf(
      "  %d lines as fast as scrcpy prints them: %.0f lines/s shown (%d shown, %d left out) in %.1f s,"
      " worst frame gap %.1f ms\n",
      kLines, flood["linesPerSecond"].get<double>(), flood["delivered"].get<int>(), flood["omitted"].get<int>(),
      flood["seconds"].get<double>(), flood["worstFrameMs"].get<double>());
  const json& good = result["good"];
  // The page returns null here when even the first probe, at 250 lines a second, did not keep up.
  // The cast drops the fraction, so 1999.7 prints as 1999.
  const std::string steady = good.is_object()
                                 ? std::to_string(static_cast<long>(good["linesPerSecond"].get<double>())) + " lines/s"
                                 : "none of the rates tried";
  std::printf("  steady rate with every frame gap <= %d ms and no line left out: %s\n", kGapLimitMs, steady.c_str());
  std::printf("  (%d s of lines a probe; with no output at all the worst frame gap was %.1f ms)\n", kProbeSeconds,
              result["quietWorstFrameMs"].get<double>());
  // Probes are listed in the order they ran: first the doubling rates, then up to three rates
  // between the last success and the first failure.
  for (const json& probe : result["probes"]) print_probe(probe);
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(KX_WITH_XVFB) || !defined(KX_FAKE_TOOL) || !defined(KX_EMPTY_VIEW)
  std::puts("log session (window): skipped (built without the window or the tests)");
  return 0;
#else
  // The variable tells the two passes of this program apart. It is set before the restart and
  // inherited by it; without it the restarted program would restart itself again without end.
  if (std::getenv("KX_BENCH_PRIVATE_DISPLAY") == nullptr) {
    setenv("KX_BENCH_PRIVATE_DISPLAY", "1", 1);
    const std::string work = (fs::temp_directory_path() / ("kx-bench-session-" + std::to_string(getpid()))).string();
    // On success execl never returns, because the script takes over this process. The two lines
    // after it therefore run only when the script could not be started.
    execl(KX_WITH_XVFB, KX_WITH_XVFB, work.c_str(), argv[0], static_cast<char*>(nullptr));
    std::puts("log session (window): skipped (no Xvfb)");
    return 0;
  }
  (void)argc;
  // HOME must be set in this pass. Its parent becomes the working directory, so a HOME of w/home
  // puts the tools in w/tools and the empty view's trace in w.
  const fs::path work = fs::path(std::getenv("HOME")).parent_path();
  const fs::path tools = work / "tools";
  fs::create_directories(tools);
  // One simulated tool serves under both names. Overwriting lets a second run in the same
  // directory replace the copies, where a plain copy would throw on an existing file.
  for (const char* name : {"scrcpy", "adb"})
    fs::copy_file(KX_FAKE_TOOL, tools / name, fs::copy_options::overwrite_existing);
  setenv("SCRCPY_DIR", tools.c_str(), 1);

  // The yardstick first, alone on the display.
  const auto empty = kx::bench::settled_memory({KX_EMPTY_VIEW, "startup", (work / "empty-trace").string()},
                                               std::chrono::seconds(kSettleMs / 1000));

  // As the kestrix program sets itself up.
  kx::EventQueue events(kx::EventQueue::Overflow::kKeepNewest, kx::shell::kWindowEventLimits);
  // The state is built on the queue, so the queue has to be declared first.
  kx::AppState state(events);
  const kx::CommandTable table = bench_commands(tools);
  json result;
  kx::shell::Hooks hooks;
  // The callbacks hold references to this function's locals, which works because run() below does
  // not return until the page quits and the locals stay alive throughout.
  hooks.first_call_settled = [&](kx::shell::PageControl& page) {
    page.run_async_script(page_script(), [&](std::expected<std::string, std::string> r) {
      // Parsing is told not to throw. Unreadable text gives a discarded value and a failed script
      // leaves the result null; neither is an object, so the report is skipped in both cases.
      if (r)
        result = json::parse(*r, nullptr, false);
      else
        std::printf("log session (window): the page script failed: %s\n", r.error().c_str());
      // Called after success and failure alike, since this is what lets run() return.
      page.quit();
    });
  };
  kx::shell::run(kx::shell::WindowSettings{}, table, state, events, hooks);
  if (result.is_object()) print(result, empty);
  // quick_exit runs no destructors and does not flush stdio, so figures still buffered, as they
  // are when output goes to a pipe, would be lost without this line.
  std::fflush(nullptr);
  std::quick_exit(0);
#endif
}

// kx-bench-page-start TRACE_FILE: the product's window and page, started as
// kestrix starts them (the same command table, event limits and session
// record), that also tell when the page had its first answer and when it first
// painted: it appends {"first_call_monotonic_ns":…,"first_paint_epoch_ms":…}
// to TRACE_FILE, then goes on running like the product until it is ended.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "core/sessions/adoption.h"
#include "paint_probe.js.h"
#include "shell/harness/harness.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kx-bench-page-start TRACE_FILE\n", stderr);
    return 64;
  }
  const std::string trace = argv[1];
  kx::EventQueue events(kx::EventQueue::Overflow::kKeepNewest, kx::shell::kWindowEventLimits);
  kx::AppState state(events);
  kx::resume_session_record(state.sessions);
  kx::shell::harness::Hooks hooks;
  hooks.first_call_settled = [trace](kx::shell::harness::PageControl& page) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
    page.run_async_script(kFirstPaintScript, [trace, ns](std::expected<std::string, std::string> painted) {
      std::ofstream(trace, std::ios::app) << "{\"first_call_monotonic_ns\":" << ns
                                          << ",\"first_paint_epoch_ms\":" << (painted ? *painted : "null") << "}\n";
    });
  };
  const int status = kx::shell::harness::run(kx::shell::WindowSettings{}, kx::command_table(), state, events, hooks);
  std::fflush(nullptr);
  std::quick_exit(status);
}

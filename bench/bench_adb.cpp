// Figures for the adb operations, against the simulated adb:
//   - one run_adb beside starting and reaping the same program directly with
//     the same pipes (the ratio is the runner's own overhead);
//   - parsing a 5,000-line device listing, alone and through list_devices;
//   - device_info's one adb run, beside one run per fact as it was before.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/support/fact_runs.h"
#include "core/adb/device_facts.h"
#include "core/adb/device_parse.h"
#include "core/adb/devices.h"
#include "core/adb/runner.h"
#include "core/app_state.h"
#include "core/events.h"
#include "timing.h"

#ifndef KX_FAKE_TOOL
#error "KX_FAKE_TOOL must name the built simulated tool"
#endif

// Builds a throwaway folder with the simulated tool copied in as adb and scrcpy, points the
// environment at it, and times three comparisons there, printing medians. Each comparison first
// rewrites the one scenario file beside the adb copy, so the order of writes and timed loops
// matters: a run answers from whatever was written last. A single AppState serves every timed
// library call, while the spawn baseline goes round it and starts the same binary directly.
// Compared paths take turns inside one loop, and the folder is removed once the figures are out.
extern char** environ;

namespace fs = std::filesystem;
using kx::bench::Clock;
using kx::bench::median;
using kx::bench::ms_since;

namespace {

// The baseline: start the program with /dev/null as standard input and two
// close-on-exec pipes, read both to their end, reap it. Nothing else.
void spawn_and_reap(const fs::path& program, const std::vector<std::string>& args) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
  const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  // The dup2 copies on 0, 1 and 2 lose the close-on-exec flag while the originals keep it, so
  // after exec the child holds each pipe's write end only as its standard output or error.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_in, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // These pointers borrow from program and args, which outlive the spawn call; the const_cast only
  // satisfies the argv type, and the closing null marks the end of the list.
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::abort();
  // The parent's write ends have to be closed before the read loop: while one stays open the pipe
  // never reports its end, and the loop would wait forever.
  posix_spawn_file_actions_destroy(&actions);
  ::close(null_in);
  ::close(out[1]);
  ::close(err[1]);
  // Both pipes are polled together because a child that fills one while the parent blocks on the
  // other would stall both.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string sink;
  char buffer[65536];
  int open_count = 2;
  while (open_count > 0 && ::poll(fds, 2, -1) >= 0) {
    for (auto& f : fds) {
      // A finished entry has fd -1, which poll ignores. Testing revents for any bit, not just
      // POLLIN, also lets a bare hang-up through to read, which then returns 0 and closes that
      // side.
      if (f.fd < 0 || f.revents == 0) continue;
      const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(f.fd);
        f.fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the next tool run can open it. Earlier content is replaced.
void write_file(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Escapes just newline, quote and backslash, so the text must hold no other control characters.
// For example, a"b followed by a newline becomes "a\"b\n", quotes included.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

// Gives one header line plus one line per device. With 4999 devices the serials run from
// R58M100000 to R58M104998, all distinct and equally long, and transport ids from 1 to 4999.
std::string big_listing(int devices) {
  std::string text = "List of devices attached\n";
  for (int i = 0; i < devices; ++i) {
    text += "R58M" + std::to_string(100000 + i) + "   device usb:1-" + std::to_string(i % 8) +
            " product:beyond1lte model:SM_G973F device:beyond1 transport_id:" + std::to_string(i + 1) + "\n";
  }
  return text;
}

}  // namespace

int main() {
  // A writable array, because mkdtemp replaces the six X characters in place.
  char pattern[] = "/tmp/kx-bench-adb-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  const fs::path tools = root / "tools";
  fs::create_directories(tools);
  fs::create_directories(root / "home");
  for (const char* name : {"scrcpy", "adb"}) {
    fs::copy_file(KX_FAKE_TOOL, tools / name);
    fs::permissions(tools / name, fs::perms::owner_all);
  }
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("SCRCPY_DIR", tools.c_str(), 1);
  const fs::path adb = tools / "adb";
  const fs::path scenario = tools / "adb.scenario.json";
  const fs::path calls = tools / "adb.calls.jsonl";

  // Created after the environment is set, so any folder looked up from here on resolves inside the
  // temporary root.
  kx::EventQueue events;
  kx::AppState state(events);
  const std::vector<std::string> args = {"devices", "-l"};
  write_file(scenario, R"({"default":{"stdout":"List of devices attached\nR58M device model:X\n"}})");

  // Warm both paths, then alternate so that drift hits both alike.
  constexpr int kRuns = 300;
  for (int i = 0; i < 20; ++i) spawn_and_reap(adb, args), (void)kx::run_adb(state, args, kx::AdbRun::listing);
  std::vector<double> direct, runner, runner_override;
  for (int i = 0; i < kRuns; ++i) {
    auto t = Clock::now();
    spawn_and_reap(adb, args);
    direct.push_back(ms_since(t));
    t = Clock::now();
    (void)kx::run_adb(state, args, kx::AdbRun::listing);
    runner.push_back(ms_since(t));
    {
      // The lock ends with this block, before the clock starts, so its cost stays out of the
      // figure and run_adb is free to take dir_mutex itself.
      std::lock_guard lock(state.dir_mutex);
      state.dir_override = tools;
    }
    t = Clock::now();
    (void)kx::run_adb(state, args, kx::AdbRun::listing);
    runner_override.push_back(ms_since(t));
    {
      // Clears the choice again so the next round's middle measurement goes back to SCRCPY_DIR.
      std::lock_guard lock(state.dir_mutex);
      state.dir_override.reset();
    }
    // Falls at i = 0, 50, up to 250, outside the timed spans; the first removal also drops the
    // warm-up's entries.
    if (i % 50 == 0) fs::remove(calls);  // keep the simulated tool's log small
  }
  const double d = median(direct), r = median(runner), ro = median(runner_override);
  std::printf("run_adb (median of %d, simulated adb)\n", kRuns);
  std::printf("  start + reap directly, same pipes : %8.3f ms\n", d);
  std::printf("  run_adb, folder from SCRCPY_DIR   : %8.3f ms   ratio %.3fx (goal <= 1.1x)\n", r, r / d);
  std::printf("  run_adb, folder chosen (override) : %8.3f ms   ratio %.3fx\n", ro, ro / d);

  // Parsing alone, then the whole command with the listing coming from adb.
  const std::string listing = big_listing(4999);  // with the header: 5,000 lines
  constexpr int kParses = 50;
  std::vector<double> parse;
  std::size_t count = 0;
  for (int i = 0; i < kParses; ++i) {
    const auto t = Clock::now();
    // Keeping the size uses the parse result and gives the number that list_devices is checked
    // against below.
    count = kx::parse_device_list(listing).size();
    parse.push_back(ms_since(t));
  }
  write_file(scenario, "{\"default\":{\"stdout\":" + json_string(listing) + "}}");
  std::vector<double> whole;
  for (int i = 0; i < 20; ++i) {
    const auto t = Clock::now();
    const auto devices = kx::list_devices(state);
    whole.push_back(ms_since(t));
    // Checked after the time is stored, so a failed or differing answer is reported but still
    // counts in the median.
    if (!devices || devices->size() != count) std::printf("  unexpected list_devices answer\n");
  }
  std::printf("list_devices, 5,000-line listing (%zu devices, %zu bytes)\n", count, listing.size());
  std::printf("  parse only (median of %d)           : %8.3f ms\n", kParses, median(parse));
  std::printf("  whole command incl. adb (median of 20): %8.3f ms\n", median(whole));

  // The phone's answers: to the one fact script, and to each fact's own run.
  const std::string script_answer =
      "\n--kestrix-fact-0--\nvalue\n\n--kestrix-fact-5--\nPhysical size: 1080x2400\n"
      "\n--kestrix-fact-7--\nx dev wlan0 src 10.0.0.2\n\n--kestrix-fact-8--\n  level: 80\n\n--kestrix-fact-end--\n";
  // The script text and its answer contain newlines, so both pass through json_string before being
  // joined to the raw JSON pieces. The first rule carries the complete argument list; the others
  // give only the leading words, which lets one rule serve several getprop runs.
  write_file(scenario, R"({"rules":[{"args":["-s","S","shell",)" + json_string(kx::fact_script(kx::FactPart::all)) +
                           R"(],"stdout":)" + json_string(script_answer) +
                           "},"
                           R"({"args_prefix":["-s","S","shell","getprop"],"stdout":"value\n"},)"
                           R"({"args_prefix":["-s","S","shell","wm"],"stdout":"Physical size: 1080x2400\n"},)"
                           R"({"args_prefix":["-s","S","shell","dumpsys"],"stdout":"  level: 80\n"},)"
                           R"({"args_prefix":["-s","S","shell","ip"],"stdout":"x dev wlan0 src 10.0.0.2\n"}]})");
  std::vector<double> info, nine;
  std::size_t runs = 0;
  for (int i = 0; i < 30; ++i) {
    auto t = Clock::now();
    (void)kx::device_info(state, "S");
    info.push_back(ms_since(t));
    t = Clock::now();
    (void)kx::test::facts_one_run_each(state, "S", &runs);
    nine.push_back(ms_since(t));
  }
  std::printf("device_info, simulated adb (median of 30)\n");
  std::printf("  one adb run                : %8.3f ms\n", median(info));
  // The run count is divided by the 30 rounds to show runs per round.
  std::printf("  before: one run per fact   : %8.3f ms (%zu runs)\n", median(nine), runs / 30);

  // With an error_code, a failed clean-up does not throw after the figures are printed.
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

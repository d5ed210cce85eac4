// Figures for scrcpy sessions:
//   - throughput: a simulated scrcpy writes 200,000 short lines as fast as it
//     can; lines per second through the readers and the event queue (in
//     process), and on to `kestrix-cli serve`'s output, beside `cat` moving
//     the same bytes through a pipe. The three run in turn, round after
//     round, and each ratio to `cat` is taken within one round, so that a
//     machine busy with other work moves both sides of it alike;
//   - exit notice: the delay from stopping a session (its process ends within
//     a few milliseconds of SIGTERM) to its "scrcpy-exit" event;
//   - a flood of 5,000,000 lines through `kestrix-cli serve`: the peak memory
//     of serve's process tree, whether every line arrived in order, and the
//     stop -> "scrcpy-exit" delay when the flood is stopped half-way.
// Prints figures and never fails. One argument ("throughput", "exit" or
// "flood") runs only that part.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "core/sessions/launch.h"
#include "core/sessions/registry.h"
#include "platform/process.h"
#include "process_memory.h"
#include "scrcpy_folder.h"
#include "timing.h"

#ifndef KX_FAKE_TOOL
#error "KX_FAKE_TOOL must name the simulated tool"
#endif

namespace fs = std::filesystem;
using kx::bench::Clock;
using kx::bench::median;
using namespace std::chrono_literals;

namespace {

constexpr const char* kLineText = "INFO: Renderer: opengl, texture 1080x2400";
constexpr int kRounds = 9;
constexpr int kStops = 12;

constexpr long kLines = 200'000;
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One run of a path: lines per second from the start (program start-up
// included) and once the lines flow (from the first lines received on, which
// leaves out the start-up of the programs and measures the cost per line).
struct Rates {
  double overall = 0;
  double flowing = 0;
};

// Times a run: start() before anything starts, arrived(n) whenever lines
// arrive (n: lines received so far), rates() once all have arrived.
class RunClock {
 public:
  void arrived(long lines) {
    if (first_lines_ == 0) first_at_ = Clock::now(), first_lines_ = lines;
  }
  Rates rates() const {
    const auto end = Clock::now();
    const double flowing = std::chrono::duration<double>(end - first_at_).count();
    return {kLines / std::chrono::duration<double>(end - start_).count(),
            flowing > 0 ? static_cast<double>(kLines - first_lines_) / flowing : 0};
  }

 private:
  Clock::time_point start_ = Clock::now();
  Clock::time_point first_at_;
  long first_lines_ = 0;
};

using Folder = kx::bench::ScrcpyFolder;

const nlohmann::json kFlood = {
    {"default", {{"repeat", {{"stream", "stdout"}, {"text", kLineText}, {"count", kLines}}}, {"exit", 0}}}};

// `cat` copying the same bytes from a file into a pipe that we drain.
std::optional<Rates> cat_rates(const Folder& folder) {
  const auto file = folder.path / "lines.txt";
  {
    std::ofstream out(file, std::ios::binary);
    for (long i = 0; i < kLines; ++i) out << kLineText << '\n';
  }
  RunClock clock;
  auto child = kx::platform::spawn({.program = "/bin/cat", .args = {file.string()}, .cwd = {}});
  if (!child) return std::nullopt;
  auto out = (*child)->take_stdout();
  std::vector<char> buffer(65536);
  std::size_t total = 0;
  while (true) {
    auto got = out.read(buffer);
    if (!got || *got == 0) break;
    total += *got;
    clock.arrived(static_cast<long>(std::count(buffer.data(), buffer.data() + *got, '\n')));
  }
  const Rates rates = clock.rates();
  (void)(*child)->wait();
  return rates;
}

// Counts events as they arrive, without keeping them.
class CountingSink final : public kx::EventSink {
 public:
  void emit(std::string event, std::string) override {
    if (event == kx::kLogEvent) {
      if (logs_.fetch_add(1) + 1 == kLines) last_log_ = Clock::now();
    } else {
      std::lock_guard lock(mutex_);
      exit_at_ = Clock::now();
    }
  }
  long logs() const { return logs_.load(); }
  Clock::time_point last_log() const { return last_log_; }
  std::optional<Clock::time_point> exit_at() {
    std::lock_guard lock(mutex_);
    return exit_at_;
  }

 private:
  std::atomic<long> logs_{0};
  Clock::time_point last_log_;
  std::mutex mutex_;
  std::optional<Clock::time_point> exit_at_;
};

// Readers into an event queue that a consumer thread empties in batches, as
// the window does.
std::optional<Rates> in_process_rates(const Folder& folder) {
  kx::EventQueue queue;
  kx::AppState state(queue);
  state.dir_override = folder.path;
  std::atomic<long> taken{0};
  RunClock clock;
  std::thread consumer([&] {
    while (taken.load() < kLines) {
      const auto batch = queue.wait_take(2000);
      if (batch.empty()) return;  // closed: the launch failed
      for (const auto& e : batch)
        if (e.name == kx::kLogEvent) taken.fetch_add(1);
      clock.arrived(taken.load());
    }
  });
  auto session = kx::launch_scrcpy(state, "", {}, "");
  if (!session) {
    queue.close();
    consumer.join();
    return std::nullopt;
  }
  consumer.join();
  return clock.rates();
}

// kestrix-cli serve, fed one launch call; timed to its 200,000th log line.
std::optional<Rates> serve_rates(const Folder& folder) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  RunClock clock;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::setenv("SCRCPY_DIR", folder.path.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);  // no saved folder of the machine's
    ::execl(KX_CLI, "kestrix-cli", "serve", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  const std::string call = R"({"id":1,"cmd":"launch_scrcpy","args":{"serial":"","args":[],"title":""}})"
                           "\n";
  if (::write(in[1], call.data(), call.size()) < 0) return std::nullopt;

  long logs = 0;
  std::string pending;
  std::vector<char> buffer(65536);
  std::optional<Rates> rates;
  while (!rates) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 60'000) <= 0) break;
    const ssize_t got = ::read(out[0], buffer.data(), buffer.size());
    if (got <= 0) break;
    pending.append(buffer.data(), static_cast<std::size_t>(got));
    std::size_t from = 0;
    for (std::size_t lf; (lf = pending.find('\n', from)) != std::string::npos; from = lf + 1) {
      if (pending.compare(from, 21, R"({"event":"scrcpy-log")") == 0 && ++logs == kLines) rates = clock.rates();
    }
    if (logs > 0) clock.arrived(logs);
    pending.erase(0, from);
  }
  ::close(in[1]);
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  return rates;
}

struct Spread {
  double min, median, max;
};

Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), median(v), v.back()};
}

// Lines per second, and the ratio of `cat`'s rate to this one's taken round by
// round (rounds where either failed are left out).
void print_rate(const char* what, const std::vector<std::optional<Rates>>& runs,
                const std::vector<std::optional<Rates>>& reference, double Rates::*which) {
  std::vector<double> rates, ratios;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!runs[i] || (*runs[i]).*which <= 0) continue;
    rates.push_back((*runs[i]).*which);
    if (reference[i]) ratios.push_back((*reference[i]).*which / rates.back());
  }
  if (rates.empty()) {
    std::printf("  %-46s  failed\n", what);
    return;
  }
  const auto r = spread(rates);
  std::printf("  %-46s %6.2fM lines/s (min %.2fM, max %.2fM)", what, r.median / 1e6, r.min / 1e6, r.max / 1e6);
  if (&runs != &reference && !ratios.empty()) {
    const auto x = spread(ratios);
    std::printf("  cat/this %.1fx (min %.1fx, max %.1fx)", x.median, x.min, x.max);
  }
  std::printf("\n");
}

void throughput() {
  Folder folder(KX_FAKE_TOOL);
  folder.scenario(kFlood);
  std::vector<std::optional<Rates>> cat, inproc, serve;
  for (int i = 0; i < kRounds; ++i) {
    cat.push_back(cat_rates(folder));
    inproc.push_back(in_process_rates(folder));
    serve.push_back(serve_rates(folder));
  }
  std::printf("Throughput, %ld lines of %zu bytes + LF, %d rounds (median, min and max of the rounds):\n", kLines,
              std::string(kLineText).size(), kRounds);
  for (const auto& [title, which] :
       {std::pair{"from the start (programs starting included)", &Rates::overall},
        std::pair{"once the lines flow (from the first ones received)", &Rates::flowing}}) {
    std::printf(" %s:\n", title);
    print_rate("cat through a pipe", cat, cat, which);
    print_rate("readers -> event queue (in process)", inproc, cat, which);
    print_rate("readers -> queue -> kestrix-cli serve output", serve, cat, which);
  }
}

void exit_delay() {
  Folder folder(KX_FAKE_TOOL);
  folder.scenario({{"default", {{"wait", true}}}});
  CountingSink sink;
  std::vector<double> delays;
  for (int i = 0; i < kStops; ++i) {
    kx::AppState state(sink);
    state.dir_override = folder.path;
    auto session = kx::launch_scrcpy(state, "", {}, "");
    if (!session) break;
    // Stop at different moments after the launch.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + 53 * i));
    const auto stopped = Clock::now();
    (void)kx::stop_session(state.sessions, session->id);
    while (!sink.exit_at() || *sink.exit_at() < stopped) std::this_thread::sleep_for(1ms);
    delays.push_back(std::chrono::duration<double, std::milli>(*sink.exit_at() - stopped).count());
  }
  if (delays.empty()) return;
  std::sort(delays.begin(), delays.end());
  double sum = 0;
  for (double d : delays) sum += d;
  std::printf(
      "Stop -> \"scrcpy-exit\" (%zu stops, the watcher waits on the process): min %.0f ms, median %.0f ms, mean %.0f "
      "ms, max %.0f ms\n",
      delays.size(), delays.front(), median(delays), sum / static_cast<double>(delays.size()), delays.back());
}

// kestrix-cli serve with its input and output on pipes.
struct Serve {
  pid_t pid = -1;
  int to = -1;
  int from = -1;
  std::string pending;

  explicit Serve(const Folder& folder) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::setenv("SCRCPY_DIR", folder.path.c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
      ::execl(KX_CLI, "kestrix-cli", "serve", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to = in[1];
    from = out[0];
  }
  ~Serve() {
    if (to >= 0) ::close(to);
    if (from >= 0) ::close(from);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
  bool send(const std::string& line) const { return ::write(to, line.data(), line.size()) == ssize_t(line.size()); }
  // Calls `on_line` for each output line until it returns false or output ends.
  template <class F>
  void read_lines(F&& on_line) {
    std::vector<char> buffer(1 << 16);
    while (true) {
      std::size_t from_at = 0;
      bool go_on = true;
      for (std::size_t lf; go_on && (lf = pending.find('\n', from_at)) != std::string::npos; from_at = lf + 1)
        go_on = on_line(std::string_view(pending).substr(from_at, lf - from_at));
      pending.erase(0, from_at);
      if (!go_on) return;
      pollfd p{from, POLLIN, 0};
      if (::poll(&p, 1, 120'000) <= 0) return;
      const ssize_t got = ::read(from, buffer.data(), buffer.size());
      if (got <= 0) return;
      pending.append(buffer.data(), static_cast<std::size_t>(got));
    }
  }
};

constexpr long kFloodLines = 5'000'000;
const std::string kFloodPrefix = std::string(kx::bench::kFloodStem) + " ";
const std::string kLaunch = R"({"id":1,"cmd":"launch_scrcpy","args":{"serial":"","args":[],"title":""}})"
                            "\n";

void serve_flood() {
  Folder folder(KX_FAKE_TOOL);
  std::printf("Flood of %ld lines through kestrix-cli serve (its reader takes lines as fast as it can):\n",
              kFloodLines);
  {
    folder.scenario(kx::bench::flood_scenario(kFloodLines, false));
    Serve serve(folder);
    if (serve.pid <= 0) return;
    std::this_thread::sleep_for(300ms);
    const auto idle = kx::bench::tree_memory_kb(serve.pid);
    kx::bench::PeakMemory sampler(serve.pid);
    const auto start = Clock::now();
    long lines = 0, out_of_order = 0;
    bool exited = false;
    serve.send(kLaunch);
    serve.read_lines([&](std::string_view line) {
      if (line.starts_with(R"({"event":"scrcpy-exit")")) {
        exited = true;
        return false;
      }
      const auto text = line.find(kFloodPrefix);
      if (text == std::string_view::npos) return true;
      long number = 0;
      const char* digits = line.data() + text + kFloodPrefix.size();
      std::from_chars(digits, line.data() + line.size(), number);
      if (number != ++lines) ++out_of_order;
      return true;
    });
    const double seconds = seconds_since(start);
    kx::bench::print_memory_rise(idle, sampler.peak());
    std::printf("  %ld of %ld lines in %.1f s (%.0f lines/s), %ld out of order, exit notice %s\n", lines, kFloodLines,
                seconds, static_cast<double>(lines) / seconds, out_of_order, exited ? "received" : "MISSING");
  }
  {
    folder.scenario(kx::bench::flood_scenario(kFloodLines, true));
    Serve serve(folder);
    if (serve.pid <= 0) return;
    long lines = 0;
    std::optional<Clock::time_point> stopped;
    double delay = -1;
    serve.send(kLaunch);
    serve.read_lines([&](std::string_view line) {
      if (line.starts_with(R"({"event":"scrcpy-exit")")) {
        if (stopped) delay = std::chrono::duration<double, std::milli>(Clock::now() - *stopped).count();
        return false;
      }
      if (line.starts_with(R"({"event":"scrcpy-log")") && ++lines == 100'000) {
        stopped = Clock::now();
        serve.send(R"({"id":2,"cmd":"stop_session","args":{"id":1}})"
                   "\n");
      }
      return true;
    });
    std::printf(
        "  stopped after %ld lines read: stop -> \"scrcpy-exit\" read %.0f ms   (after the lines still queued)\n",
        100'000L, delay);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "throughput") throughput();
  if (only.empty() || only == "exit") exit_delay();
  if (only.empty() || only == "flood") serve_flood();
  return 0;
}

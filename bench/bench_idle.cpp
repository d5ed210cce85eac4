// What idle sessions cost: with 50, 100 and 300 simulated scrcpy sessions
// that print nothing and wait,
//   - the threads of this process (/proc/self/task),
//   - the threads a second registry adds by adopting all of them, as the
//     next run does from the session record, and the context switches a
//     second while both registries hold them idle (the former way: one
//     watcher thread each, waking every 600 ms: at least sessions / 0.6
//     switches a second more, an estimate),
//   - the context switches a second of this process's own threads while
//     nothing happens (voluntary and involuntary, summed over every thread's
//     /proc/self/task/*/status),
//   - the delay from a session's process ending (killed from here; its end
//     seen through a pidfd of the bench's own) to its "scrcpy-exit" event,
//     with the other sessions still there; the time from the kill to that
//     end is printed beside it, as the system's part.
// Each figure is printed beside the one for the former way (three threads a
// session: two readers and an exit watcher that looked every 600 ms), as the
// record of that time gives it: 911 threads for 300 sessions, 93 context
// switches a second with 50 (563 with 300), and a notice up to 600 ms after
// the end; for 50 and 100 sessions its threads are estimated the same way
// (three a session and the 11 others). Prints figures and never fails.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/events.h"
#include "core/sessions/adoption.h"
#include "core/sessions/launch.h"
#include "core/sessions/registry.h"
#include "core/sessions/session_record.h"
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

constexpr auto kIdleWindow = 5s;
constexpr auto kAdoptedWindow = 2s;
constexpr int kTimedEnds = 10;

// The former way, as recorded (see the top of this file).
struct Former {
  int sessions;
  double threads;     // 0: not recorded
  double switches_s;  // 0: not recorded
};
constexpr Former kFormer[] = {{50, 3 * 50 + 11, 93}, {100, 3 * 100 + 11, 0}, {300, 911, 563}};
constexpr double kFormerExitMs = 600;  // one poll interval at worst

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Context switches of every thread of this process so far but the calling
// one (which sleeps through the window and reads these files).
long context_switches() {
  long sum = 0;
  const std::string self = std::to_string(::gettid());
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
        sum += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return sum;
}

// Notes when each session's exit notice was emitted.
class NoticeClock final : public kx::EventSink {
 public:
  void emit(std::string event, std::string payload) override {
    if (event != kx::kExitEvent) return;
    const auto id = nlohmann::json::parse(payload)["session_id"].get<std::uint32_t>();
    std::lock_guard lock(mutex_);
    at_[id] = Clock::now();
  }
  std::optional<Clock::time_point> at(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto it = at_.find(id);
    return it == at_.end() ? std::nullopt : std::optional(it->second);
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return at_.size();
  }

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, Clock::time_point> at_;
};

void ratio(const char* what, double now, double former, const char* unit) {
  std::printf("    %-44s %8.1f %-6s", what, now, unit);
  if (former > 0)
    std::printf(" former way %8.1f %-6s  now/former %.3fx\n", former, unit, now / former);
  else
    std::printf(" former way not recorded\n");
}

void idle(const kx::bench::ScrcpyFolder& folder, const Former& former) {
  NoticeClock sink;
  std::vector<kx::Session> sessions;
  {
    kx::AppState state(sink);
    state.dir_override = folder.path;
    const auto record = std::make_shared<kx::SessionRecorder>(folder.path / "state" / "sessions.json");
    kx::adopt_recorded_sessions(state.sessions, record);
    for (int i = 0; i < former.sessions; ++i) {
      auto session = kx::launch_scrcpy(state, "", {}, "");
      if (!session) {
        std::printf("  %d sessions: launch %d failed: %s\n", former.sessions, i + 1, session.error().c_str());
        break;
      }
      sessions.push_back(*session);
    }
    // Let the launches settle (the simulated scrcpy reads its scenario).
    std::this_thread::sleep_for(1s);
    const std::size_t threads = thread_count();
    const long before = context_switches();
    const auto start = Clock::now();
    std::this_thread::sleep_for(kIdleWindow);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double switches = static_cast<double>(context_switches() - before) / seconds;

    // The next run's registry, adopting every session from the record.
    std::size_t adopted = 0;
    double adopting_threads = 0;
    double adopted_switches = 0;
    {
      NoticeClock next_sink;
      kx::SessionRegistry next(next_sink);
      const std::size_t threads_before = thread_count();
      adopted = kx::adopt_recorded_sessions(next, std::make_shared<kx::SessionRecorder>(record->file()));
      std::this_thread::sleep_for(200ms);
      adopting_threads = static_cast<double>(thread_count()) - static_cast<double>(threads_before);
      const long switches_before = context_switches();
      const auto window_start = Clock::now();
      std::this_thread::sleep_for(kAdoptedWindow);
      adopted_switches = static_cast<double>(context_switches() - switches_before) /
                         std::chrono::duration<double>(Clock::now() - window_start).count();
    }

    // From the kill to the moment the process is gone (seen here through a
    // pidfd of our own: the system's part, the baseline), and from then to
    // its notice (Kestrix's part).
    std::vector<double> delays, system_part;
    for (int i = 0; i < kTimedEnds && i < static_cast<int>(sessions.size()); ++i) {
      const auto& s = sessions[static_cast<std::size_t>(i) * sessions.size() / kTimedEnds];
      const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(s.pid), 0));
      const auto killed = Clock::now();
      ::kill(static_cast<pid_t>(s.pid), SIGKILL);
      pollfd gone{pidfd, POLLIN, 0};
      if (pidfd >= 0) ::poll(&gone, 1, 5000);
      const auto ended = pidfd >= 0 ? Clock::now() : killed;
      if (pidfd >= 0) ::close(pidfd);
      while (!sink.at(s.id) && Clock::now() - ended < 5s) std::this_thread::sleep_for(100us);
      if (const auto at = sink.at(s.id)) {
        system_part.push_back(std::chrono::duration<double, std::milli>(ended - killed).count());
        delays.push_back(std::chrono::duration<double, std::milli>(std::max(*at, ended) - ended).count());
      }
    }
    std::printf("  %d idle sessions:\n", former.sessions);
    ratio("threads of the process", static_cast<double>(threads), former.threads, "");
    ratio("context switches a second, idle", switches, former.switches_s, "/s");
    std::printf("    adopted by a second registry: %zu\n", adopted);
    ratio("threads added by adopting them", adopting_threads, static_cast<double>(adopted), "");
    ratio("context switches a second, idle and adopted", adopted_switches,
          former.switches_s > 0 ? former.switches_s + static_cast<double>(adopted) / 0.6 : 0, "/s");
    if (!delays.empty()) {
      ratio("process end -> exit notice, median", median(delays), kFormerExitMs, "ms");
      ratio("process end -> exit notice, max", *std::ranges::max_element(delays), kFormerExitMs, "ms");
      std::printf("    (baseline: kill -> process gone, median %.1f ms, max %.1f ms)\n", median(system_part),
                  *std::ranges::max_element(system_part));
    }
    for (const auto& s : sessions) ::kill(static_cast<pid_t>(s.pid), SIGKILL);
    const auto deadline = Clock::now() + 20s;
    while (sink.count() < sessions.size() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    (void)kx::list_sessions(state.sessions);  // nothing is left unreaped
  }
}

}  // namespace

int main() {
  kx::bench::ScrcpyFolder folder(KX_FAKE_TOOL);
  folder.scenario({{"default", {{"wait", true}}}});
  std::printf("Idle sessions (simulated scrcpy that waits; idle window %lld s):\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kIdleWindow).count()));
  for (const auto& former : kFormer) idle(folder, former);
  return 0;
}

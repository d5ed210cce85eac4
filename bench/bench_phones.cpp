// Figures for many phones behind Debian's real adb, with the simulated phones
// of tests/devices, each beside the way it was done before:
//   - how soon a phone that connects shows in the device list;
//   - device_info: one adb run against one run per fact;
//   - 100 phones: the list, the facts of all, and a key event to all;
//   - what following 100 phones costs while nothing happens.
// Skipped (with a line saying so) without /usr/bin/adb or /usr/bin/python3.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/fact_runs.h"
#include "core/adb/batch.h"
#include "core/adb/devices.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/json.h"
#include "platform/process.h"
#include "platform/text.h"
#include "timing.h"

#ifndef KX_DEVICES_DIR
#error "KX_DEVICES_DIR must name tests/devices"
#endif

namespace fs = std::filesystem;
using kx::bench::Clock;
using kx::bench::median;
using kx::bench::ms_since;
using kx::bench::time_ms;

namespace {

const fs::path kAdb = "/usr/bin/adb";
const fs::path kPython = "/usr/bin/python3";
// Stays 0 until main picks a port. The helper below reads it on every call, so main must set it
// before the first adb run.
int server_port = 0;

// Puts the port option ahead of the command, so every run reaches this benchmark's own server.
// Output and error text come back joined, and a run that could not be made returns its error text,
// in which callers simply find no match.
std::string adb(std::vector<std::string> args) {
  args.insert(args.begin(), {"-P", std::to_string(server_port)});
  auto captured = kx::platform::run_captured({.program = kAdb, .args = std::move(args), .cwd = {}},
                                             {.time_limit = std::chrono::seconds(30)});
  return captured ? captured->out + captured->err : captured.error();
}

// fake_adbd serving one phone per profile; its serials.
struct Phones {
  std::unique_ptr<kx::platform::Child> child;
  std::vector<std::string> serials;

  // Starts the simulated phones and blocks until they report ready. If the process can't be
  // started, the child stays null and the serials stay empty, so callers that use at(0) throw.
  explicit Phones(const std::vector<std::string>& profiles) {
    std::vector<std::string> args = {std::string(KX_DEVICES_DIR) + "/fake_adbd.py"};
    for (const auto& p : profiles)
      args.insert(args.end(), {"--device", "0:" + std::string(KX_DEVICES_DIR) + "/profiles/" + p + ".json"});
    auto started = kx::platform::spawn({.program = kPython, .args = std::move(args), .cwd = {}});
    if (!started) return;
    child = std::move(*started);
    auto out = child->take_stdout();
    std::string text;
    char buffer[4096];
    // The search covers all text read so far, not just the latest piece, because a read may end in
    // the middle of the word: "rea" followed by "dy\n" is still found.
    while (text.find("ready\n") == std::string::npos) {
      auto got = out.read(buffer);
      // A read error or the end of the stream also ends the wait, so a process that dies early
      // does not leave the benchmark hanging.
      if (!got || *got == 0) break;
      text.append(buffer, *got);
    }
    for (const auto line : kx::platform::split_lines(text)) {
      const auto words = kx::platform::split_whitespace(line);
      if (words.size() >= 2 && words[0] == "listening") serials.emplace_back(words[1]);
    }
  }
  // Killing comes first, as the wait would otherwise block on a server that is still running; the
  // wait then reaps it.
  ~Phones() {
    if (!child) return;
    (void)child->kill();
    (void)child->wait();
  }
  // Connects the phones one after the other, then polls the listing up to 600 times, 50 ms apart,
  // which is 30 s of pauses plus the time of the adb runs themselves.
  void attach() const {
    for (const auto& s : serials) (void)adb({"connect", s});
    for (int i = 0; i < 600; ++i) {
      const auto listing = adb({"devices"});
      std::size_t ready = 0;
      // The tab and the word after the serial matter: a phone listed as offline or unauthorized
      // does not count. Each match adds 1, so with three phones the wait ends at 3; with no phones
      // it ends at once.
      for (const auto& s : serials) ready += listing.find(s + "\tdevice") != std::string::npos;
      if (ready == serials.size()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("  (not every phone became ready)\n");
  }
};

// Waits for a "devices-changed" list in which the serial has the state ("" =
// absent); the milliseconds waited, or -1 after 10 s.
double wait_listed(kx::EventQueue& events, const std::string& serial, const std::string& state,
                   Clock::time_point from) {
  // The time runs from the caller's starting point, not from this call, so an adb connect made in
  // between is part of the figure.
  while (ms_since(from) < 10000) {
    for (const auto event : events.take(1000)) {
      if (event.name != kx::kDevicesChanged) continue;
      // Starts empty for every list, so one comparison serves both uses: a serial missing from the
      // list leaves it empty and matches a wanted state of "".
      std::string found;
      for (const auto& d : nlohmann::json::parse(event.payload_json))
        if (d["serial"] == serial) found = d["state"];
      if (found == state) return ms_since(from);
    }
    // This pause keeps the loop from using up a core, and adds about 2 ms of uncertainty to the
    // result.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// User and system time of all this process's threads. Child processes are not included, so the adb
// runs it starts do not count. 1 s and 250,000 µs give 1,250 ms.
double cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

int threads_now() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return std::atoi(line.c_str() + 8);
  return -1;
}

// Runs `ask` for each index, `parallel` at a time.
template <typename Ask>
void each(std::size_t count, std::size_t parallel, Ask ask) {
  // The threads share this counter and each takes the next free index when it is done with the
  // last, so one slow phone does not hold up a fixed share of the others.
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < parallel; ++t)
    threads.emplace_back([&] {
      // Fetching and increasing are one atomic step, so no index is handed out twice. With more
      // than one thread the calls to ask overlap, so whatever it changes must allow that.
      for (std::size_t i; (i = next++) < count;) ask(i);
    });
  // Waiting for all threads here makes a timing around each() cover the whole work, and keeps the
  // captured locals alive while they are in use.
  for (auto& thread : threads) thread.join();
}

}  // namespace

int main() {
  if (!fs::exists(kAdb) || !fs::exists(kPython)) {
    std::printf("phones: skipped (needs %s and %s)\n", kAdb.c_str(), kPython.c_str());
    return 0;
  }
  const fs::path root = fs::temp_directory_path() / ("kx-bench-phones-" + std::to_string(::getpid()));
  fs::create_directories(root / "home");
  fs::create_directories(root / "tmp");
  fs::create_directories(root / "tools");
  // An executable placeholder for scrcpy stands beside a link to the real adb, so the directory
  // named by SCRCPY_DIR holds both tools.
  std::ofstream(root / "tools" / "scrcpy").put('\n');
  fs::permissions(root / "tools" / "scrcpy", fs::perms::owner_all);
  fs::create_symlink(kAdb, root / "tools" / "adb");
  // A random port in this range avoids adb's usual 5037, so a server already running for the user
  // is neither used nor stopped by the kill-server at the end.
  server_port = std::uniform_int_distribution<int>(30000, 39999)(*std::make_unique<std::random_device>());
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
  ::setenv("SCRCPY_DIR", (root / "tools").c_str(), 1);
  ::setenv("ANDROID_ADB_SERVER_PORT", std::to_string(server_port).c_str(), 1);
  (void)adb({"start-server"});

  kx::EventQueue events;
  {
    // The block ends the state's life before the server is stopped and the directory removed,
    // while the queue outside it outlives the state.
    kx::AppState state{events};
    std::printf("phones (real adb, simulated phones; server on port %d)\n", server_port);

    // 1. A phone's appearance in the list after it connects.
    {
      Phones one({"pixel7"});
      const auto& serial = one.serials.at(0);
      // Following has to begin before the first connect, as the figure is taken from the event
      // that the connect causes.
      state.tracker.follow({kx::AdbServer{}});
      std::vector<double> shown, refresh;
      for (int i = 0; i < 5; ++i) {
        // The clock starts before adb connect, so the figure includes that run. Each round ends by
        // disconnecting and waiting until the phone has left the list, so the next one starts from
        // an absent phone again.
        const auto t = Clock::now();
        (void)adb({"connect", serial});
        shown.push_back(wait_listed(events, serial, "device", t));
        refresh.push_back(time_ms([&] { (void)kx::list_devices(state); }));
        (void)adb({"disconnect", serial});
        (void)wait_listed(events, serial, "", Clock::now());
      }
      std::printf("  phone shown after it connects (median of 5)\n");
      std::printf("    live list (devices-changed event)     : %8.1f ms\n", median(shown));
      std::printf("    before: only at the user's next refresh; one refresh (list_devices) takes %.1f ms\n",
                  median(refresh));
    }

    // 2. device_info: one run against one run per fact.
    {
      Phones one({"pixel7"});
      // The phone must be ready before the timing starts, or the first round would measure the
      // connection too.
      one.attach();
      const auto& serial = one.serials.at(0);
      std::vector<double> single, nine;
      std::size_t runs = 0;
      // The two ways take turns within each round, so a change in the machine's load during the
      // test falls on both.
      for (int i = 0; i < 10; ++i) {
        single.push_back(time_ms([&] { (void)kx::device_info(state, serial); }));
        nine.push_back(time_ms([&] { (void)kx::test::facts_one_run_each(state, serial, &runs); }));
      }
      std::printf("  device_info on one phone (median of 10)\n");
      std::printf("    one adb run                           : %8.1f ms, 1 run\n", median(single));
      // The run count adds up over the ten rounds, hence the division: 90 runs in total print as
      // 9.
      std::printf("    before: one run per fact              : %8.1f ms, %zu runs\n", median(nine), runs / 10);
      std::printf("    speed-up                              : %8.1fx\n", median(nine) / median(single));
      (void)adb({"disconnect", serial});
    }

    // 3. A hundred phones.
    {
      std::vector<std::string> profiles;
      const char* kinds[] = {"pixel7", "galaxy_a54", "legacy"};
      // The kinds take turns, which gives 34 of the first and 33 of each of the other two.
      for (int i = 0; i < 100; ++i) profiles.push_back(kinds[i % 3]);
      Phones hundred(profiles);
      std::printf("  100 phones connected in %.1f s\n", time_ms([&] { hundred.attach(); }) / 1e3);
      const auto& serials = hundred.serials;

      std::expected<std::vector<kx::Device>, std::string> listed;
      const double list_ms = time_ms([&] { listed = kx::list_devices(state); });
      std::atomic<std::size_t> answered{0};
      const double facts_ms = time_ms([&] {
        // The counter is atomic because eight threads add to it. Printing it beside the time shows
        // whether the time stands for 100 answers or for fewer, as a phone that fails adds 0.
        each(serials.size(), 8, [&](std::size_t i) { answered += kx::device_info(state, serials[i]).has_value(); });
      });
      std::atomic<std::size_t> answered_before{0};
      const double facts_before_ms = time_ms([&] {
        // With one worker, the same helper asks the phones strictly one after the other.
        each(serials.size(), 1,
             [&](std::size_t i) { answered_before += kx::test::facts_one_run_each(state, serials[i]).has_value(); });
      });
      std::printf("  100 phones: list + facts of all\n");
      std::printf("    list (%zu devices)                    : %8.1f ms\n", listed ? listed->size() : 0, list_ms);
      std::printf("    facts, one run each, 8 at once        : %8.1f ms (%zu answered)\n", facts_ms, answered.load());
      std::printf("    before: nine runs each, one at a time : %8.1f ms (%zu answered)\n", facts_before_ms,
                  answered_before.load());

      const std::vector<std::string> key = {"shell", "input", "keyevent", "KEYCODE_WAKEUP"};
      // decltype only takes the call's result type and does not run it, so no key event is sent
      // here. The variables are declared outside the timed lambdas so the results can be counted
      // later.
      decltype(kx::run_batch(state, serials, key)) parallel, serial_runs;
      const double batch_ms = time_ms([&] { parallel = kx::run_batch(state, serials, key); });
      const double serial_ms =
          time_ms([&] { serial_runs = kx::run_batch(state, serials, key, nullptr, {.parallel_runs = 1}); });
      // count_if returns a signed difference type, which is why the prints below use %td.
      const auto ok = [](const auto& results) {
        return std::ranges::count_if(results, [](const auto& r) { return r.ok; });
      };
      std::printf("  100 phones: a key event to all\n");
      std::printf("    %zu runs at once                        : %8.1f ms (%td ok)\n", kx::kBatchParallelRuns, batch_ms,
                  ok(parallel));
      std::printf("    before: one after the other           : %8.1f ms (%td ok)\n", serial_ms, ok(serial_runs));

      // 4. Following 100 phones while nothing happens.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      (void)events.take(100000);
      // Read after the half-second pause and after the waiting events are taken, so the work of
      // connecting and of the batches stays out of the idle figure.
      const double cpu = cpu_ms();
      std::this_thread::sleep_for(std::chrono::seconds(3));
      std::printf("  following 100 idle phones for 3 s: %.1f ms CPU of Kestrix's own, %d threads in all\n",
                  cpu_ms() - cpu, threads_now());
      for (const auto& s : serials) (void)adb({"disconnect", s});
    }
  }
  (void)adb({"kill-server"});
  // With an error code passed in, a file that can't be removed does not throw and end the finished
  // benchmark with a failure.
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

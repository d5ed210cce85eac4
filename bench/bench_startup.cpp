// Figures for the window, each beside the same figure for an empty web view
// built from the same toolkit in the same run:
//   - start-up: from starting the process to the page having run the answer
//     to its first call (median of several starts);
//   - round trip: a trivial command (selftest_enabled) called from the page and
//     answered, timed in the page over many sequential calls.
// Runs on a private Xvfb display (it restarts itself under with_xvfb.sh).
// Prints figures and never fails.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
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
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kStarts = 5;
constexpr int kRoundTrips = 2000;

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

pid_t start(const std::vector<std::string>& argv, bool quiet) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Milliseconds from the start of the program to the first answered call, as
// the program itself records it in `trace`.
std::optional<double> startup_ms(std::vector<std::string> argv, const fs::path& trace) {
  fs::remove(trace);
  const long long started = monotonic_ns();
  const pid_t pid = start(argv, true);
  if (pid < 0) return std::nullopt;
  std::optional<double> ms;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(trace);
    std::string line;
    if (std::getline(in, line)) {
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_discarded()) ms = static_cast<double>(j["first_call_monotonic_ns"].get<long long>() - started) / 1e6;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop(pid);
  return ms;
}

struct RoundTrips {
  double per_call_ms = 0;
  nlohmann::json page;  // the probe's view of the page's own start, when given
};

// From a program that prints {"calls":N,"total_ms":…[,"page":{…}]}.
std::optional<RoundTrips> round_trips(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  const auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded() || !j.contains("total_ms")) return std::nullopt;
  return RoundTrips{j["total_ms"].get<double>() / j["calls"].get<double>(), j.value("page", nlohmann::json())};
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v.empty() ? 0 : v[v.size() / 2];
}

void row(const char* what, std::optional<double> kestrix, std::optional<double> empty, const char* goal) {
  const auto show = [](std::optional<double> v, int decimals) {
    if (!v) return std::string("n/a");
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, *v);
    return std::string(text);
  };
  const std::optional<double> ratio = kestrix && empty && *empty > 0 ? std::optional(*kestrix / *empty) : std::nullopt;
  std::printf("  %-48s kestrix %8s ms   empty view %8s ms   ratio %5s   (%s)\n", what,
              show(kestrix.value_or(-1), 3).c_str(), show(empty.value_or(-1), 3).c_str(), show(ratio, 2).c_str(), goal);
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(KX_APP) || !defined(KX_SHELL_PROBE) || !defined(KX_EMPTY_VIEW) || !defined(KX_FAKE_TOOL)
  std::puts("bench_startup: skipped (built without the window or the tests)");
  return 0;
#else
  if (std::getenv("KX_BENCH_PRIVATE_DISPLAY") == nullptr) {
    // A display and a home of our own: stable figures, nothing of the user's touched.
    setenv("KX_BENCH_PRIVATE_DISPLAY", "1", 1);
    const std::string work = (fs::temp_directory_path() / ("kx-bench-startup-" + std::to_string(getpid()))).string();
    execl(KX_WITH_XVFB, KX_WITH_XVFB, work.c_str(), argv[0], static_cast<char*>(nullptr));
    std::printf("bench_startup: skipped (cannot start %s)\n", KX_WITH_XVFB);
    return 0;
  }
  (void)argc;
  const fs::path work = fs::path(std::getenv("HOME")).parent_path();
  const fs::path tools = work / "tools";
  fs::create_directories(tools);
  for (const char* name : {"scrcpy", "adb"})
    fs::copy_file(KX_FAKE_TOOL, tools / name, fs::copy_options::overwrite_existing);
  std::ofstream(tools / "scrcpy.scenario.json") << R"({"rules":[{"args":["--version"],"stdout":"scrcpy 3.3.1\n"}]})";
  setenv("SCRCPY_DIR", tools.c_str(), 1);
  const fs::path trace = work / "first-call";
  setenv("KX_TRACE_FIRST_CALL", trace.c_str(), 1);

  const std::vector<std::string> app{KX_APP};
  const std::vector<std::string> empty{KX_EMPTY_VIEW, "startup", trace.string()};
  // One unmeasured start of each first: font and shader caches get built once.
  startup_ms(empty, trace);
  startup_ms(app, trace);
  std::vector<double> app_ms, empty_ms;
  for (int i = 0; i < kStarts; ++i) {
    if (auto ms = startup_ms(empty, trace)) empty_ms.push_back(*ms);
    if (auto ms = startup_ms(app, trace)) app_ms.push_back(*ms);
  }
  unsetenv("KX_TRACE_FIRST_CALL");
  const auto app_rt =
      round_trips(std::string(KX_SHELL_PROBE) + " roundtrip " + std::to_string(kRoundTrips) + " 2>/dev/null");
  const auto empty_rt =
      round_trips(std::string(KX_EMPTY_VIEW) + " roundtrip " + std::to_string(kRoundTrips) + " 2>/dev/null");

  std::printf("window start-up and page round trip (Xvfb, software rendering)\n");
  row(("start-up to first answered call, median of " + std::to_string(kStarts)).c_str(),
      app_ms.empty() ? std::nullopt : std::optional(median(app_ms)),
      empty_ms.empty() ? std::nullopt : std::optional(median(empty_ms)), "goal: ratio <= 1.2");
  const auto per_call = [](const std::optional<RoundTrips>& r) {
    return r ? std::optional(r->per_call_ms) : std::nullopt;
  };
  row(("round trip of selftest_enabled, mean of " + std::to_string(kRoundTrips)).c_str(), per_call(app_rt),
      per_call(empty_rt), "goal: kestrix < 1 ms");
  if (app_rt && app_rt->page.is_object())
    std::printf("  kestrix's page: navigation to first answer %.0f ms, of which its own script ran %.0f ms\n",
                app_rt->page.value("navigation_to_first_answer_ms", 0.0), app_rt->page.value("script_ms", 0.0));
  return 0;
#endif
}

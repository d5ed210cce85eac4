// Figures for the window, each beside the same figure for an empty web view
// built from the same toolkit in the same run, started with the WebKit
// environment the window gives itself (the fair floor: what that environment
// costs or saves, the empty view gets too):
//   - start-up: from starting the process to the page having run the answer
//     to its first call, and to the page's first contentful paint (several
//     starts: min, median, max); for reference also against the empty view
//     started with the default environment;
//   - idle memory: PSS summed over the program and the processes it started,
//     10 s after start-up;
//   - the page's files, raw and compressed;
//   - round trip: a trivial command (selftest_enabled) called from the page and
//     answered, timed in the page over many sequential calls.
// The window is timed through kx-bench-page-start, which starts it as kestrix
// does and tells when its page had its first answer and first painted.
// Runs on a private Xvfb display (it restarts itself under with_xvfb.sh).
// Prints figures and never fails.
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

#include "process_memory.h"
#include "timing.h"
#include "window_environment.h"

namespace fs = std::filesystem;

using kx::bench::median;

namespace {

// Odd, for a true median; the machine's own drift between starts is large.
constexpr int kStarts = 9;
constexpr int kIdleRounds = 3;
constexpr auto kIdleWait = std::chrono::seconds(10);
constexpr int kRoundTrips = 2000;

long long clock_ns(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

struct Startup {
  std::optional<double> first_call_ms;
  std::optional<double> first_paint_ms;
};

// Milliseconds from the start of the program to the first answered call (and
// to the first paint, when the program tells), as it records them in `trace`.
Startup startup_ms(std::vector<std::string> argv, const fs::path& trace) {
  fs::remove(trace);
  const long long started = clock_ns(CLOCK_MONOTONIC);
  const double started_epoch_ms = static_cast<double>(clock_ns(CLOCK_REALTIME)) / 1e6;
  const pid_t pid = kx::bench::start_program(argv, true);
  if (pid < 0) return {};
  Startup ms;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(trace);
    std::string line;
    if (std::getline(in, line)) {
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_discarded()) {
        ms.first_call_ms = static_cast<double>(j["first_call_monotonic_ns"].get<long long>() - started) / 1e6;
        if (j.contains("first_paint_epoch_ms") && j["first_paint_epoch_ms"].is_number())
          ms.first_paint_ms = j["first_paint_epoch_ms"].get<double>() - started_epoch_ms;
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kx::bench::stop_program(pid);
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

std::optional<double> ratio_of(std::optional<double> kestrix, std::optional<double> empty) {
  return kestrix && empty && *empty > 0 ? std::optional(*kestrix / *empty) : std::nullopt;
}

std::optional<double> median_of(const std::vector<double>& v) {
  return v.empty() ? std::nullopt : std::optional(median(v));
}

std::string spread(std::vector<double> v, int decimals = 0) {
  if (v.empty()) return "n/a";
  std::ranges::sort(v);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", decimals, v.front(), decimals, v[v.size() / 2], decimals,
                v.back());
  return text;
}

std::size_t compressed_size(const std::string& command, const fs::path& file) {
  std::FILE* pipe = popen((command + " '" + file.string() + "' | wc -c").c_str(), "r");
  if (pipe == nullptr) return 0;
  unsigned long long n = 0;
  if (std::fscanf(pipe, "%llu", &n) != 1) n = 0;
  pclose(pipe);
  return n;
}

// The page's files as the window embeds them.
void print_page_files(const fs::path& dist) {
  std::printf("the page's files (raw / gzip -9 / brotli -q 11, bytes)\n");
  std::vector<fs::path> files;
  if (fs::exists(dist))
    for (const auto& e : fs::recursive_directory_iterator(dist))
      if (e.is_regular_file()) files.push_back(e.path());
  std::ranges::sort(files);
  for (const auto& f : files)
    std::printf("  %-40s %8ju %8zu %8zu\n", fs::relative(f, dist).c_str(),
                static_cast<std::uintmax_t>(fs::file_size(f)), compressed_size("gzip -9 -c", f),
                compressed_size("brotli -q 11 -c", f));
}

void row(const char* what, std::optional<double> kestrix, std::optional<double> empty, const char* goal) {
  const auto show = [](std::optional<double> v, int decimals) {
    if (!v) return std::string("n/a");
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, *v);
    return std::string(text);
  };
  const std::optional<double> ratio = ratio_of(kestrix, empty);
  std::printf("  %-48s kestrix %8s ms   empty view %8s ms   ratio %5s   (%s)\n", what,
              show(kestrix.value_or(-1), 3).c_str(), show(empty.value_or(-1), 3).c_str(), show(ratio, 2).c_str(), goal);
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(KX_APP) || !defined(KX_SHELL_PROBE) || !defined(KX_EMPTY_VIEW) || !defined(KX_FAKE_TOOL) || \
    !defined(KX_PAGE_START) || !defined(KX_UI_DIST)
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

  const std::vector<std::string> app{KX_APP};
  const std::vector<std::string> window{KX_PAGE_START, trace.string()};
  // The floor: the empty view with the window's WebKit environment.
  const auto empty = kx::bench::with_window_environment({KX_EMPTY_VIEW, "startup", trace.string()});
  // For reference: the empty view as WebKit starts by default.
  const std::vector<std::string> empty_default{KX_EMPTY_VIEW, "startup", trace.string()};
  // One unmeasured start of each first: font and shader caches get built once.
  startup_ms(empty, trace);
  startup_ms(window, trace);
  std::vector<double> app_ms, empty_ms, app_paint_ms, empty_paint_ms, default_ms, default_paint_ms;
  // Each round's own ratio, from starts right after one another: what the
  // machine does between rounds cancels out.
  std::vector<double> call_ratios, paint_ratios;
  for (int i = 0; i < kStarts; ++i) {
    const Startup e = startup_ms(empty, trace);
    if (e.first_call_ms) empty_ms.push_back(*e.first_call_ms);
    if (e.first_paint_ms) empty_paint_ms.push_back(*e.first_paint_ms);
    const Startup a = startup_ms(window, trace);
    if (a.first_call_ms) app_ms.push_back(*a.first_call_ms);
    if (a.first_paint_ms) app_paint_ms.push_back(*a.first_paint_ms);
    if (a.first_call_ms && e.first_call_ms) call_ratios.push_back(*a.first_call_ms / *e.first_call_ms);
    if (a.first_paint_ms && e.first_paint_ms) paint_ratios.push_back(*a.first_paint_ms / *e.first_paint_ms);
    const Startup d = startup_ms(empty_default, trace);
    if (d.first_call_ms) default_ms.push_back(*d.first_call_ms);
    if (d.first_paint_ms) default_paint_ms.push_back(*d.first_paint_ms);
  }
  std::vector<double> app_idle, empty_idle;
  for (int i = 0; i < kIdleRounds; ++i) {
    if (auto mb = kx::bench::settled_memory(empty, kIdleWait).pss_mb) empty_idle.push_back(*mb);
    if (auto mb = kx::bench::settled_memory(app, kIdleWait).pss_mb) app_idle.push_back(*mb);
  }
  const auto app_rt =
      round_trips(std::string(KX_SHELL_PROBE) + " roundtrip " + std::to_string(kRoundTrips) + " 2>/dev/null");
  std::string empty_rt_command;
  for (const auto& word : kx::bench::with_window_environment({KX_EMPTY_VIEW, "roundtrip", std::to_string(kRoundTrips)}))
    empty_rt_command += word + " ";
  const auto empty_rt = round_trips(empty_rt_command + "2>/dev/null");

  std::printf(
      "window start-up and page round trip (Xvfb, software rendering; empty view with the window's WebKit "
      "environment)\n");
  row(("start-up to first answered call, median of " + std::to_string(kStarts)).c_str(), median_of(app_ms),
      median_of(empty_ms), "goal: ratio <= 1.2");
  std::printf("  %-48s kestrix %s   empty view %s   (min / median / max, ms)\n", "", spread(app_ms).c_str(),
              spread(empty_ms).c_str());
  std::printf("  %-48s ratio per round %s   (min / median / max)\n", "", spread(call_ratios, 2).c_str());
  row(("start-up to first contentful paint, median of " + std::to_string(kStarts)).c_str(), median_of(app_paint_ms),
      median_of(empty_paint_ms), "goal: ratio <= 1.2");
  std::printf("  %-48s kestrix %s   empty view %s   (min / median / max, ms)\n", "", spread(app_paint_ms).c_str(),
              spread(empty_paint_ms).c_str());
  std::printf("  %-48s ratio per round %s   (min / median / max)\n", "", spread(paint_ratios, 2).c_str());
  {
    const auto call = median_of(default_ms), paint = median_of(default_paint_ms);
    std::printf("  %-48s first answer %.0f ms (kestrix %.2fx), first paint %.0f ms (kestrix %.2fx)\n",
                "for reference: empty view, default environment", call.value_or(0),
                ratio_of(median_of(app_ms), call).value_or(0), paint.value_or(0),
                ratio_of(median_of(app_paint_ms), paint).value_or(0));
  }
  {
    const auto a = median_of(app_idle), e = median_of(empty_idle);
    std::printf("  %-48s kestrix %8.1f MB   empty view %8.1f MB   ratio %5.2f   (goal: ratio <= 1.2)\n",
                ("idle memory (PSS, 10 s after start), median of " + std::to_string(kIdleRounds)).c_str(),
                a.value_or(0), e.value_or(0), ratio_of(a, e).value_or(0));
  }
  const auto per_call = [](const std::optional<RoundTrips>& r) {
    return r ? std::optional(r->per_call_ms) : std::nullopt;
  };
  row(("round trip of selftest_enabled, mean of " + std::to_string(kRoundTrips)).c_str(), per_call(app_rt),
      per_call(empty_rt), "goal: kestrix < 1 ms");
  if (app_rt && app_rt->page.is_object())
    std::printf("  kestrix's page: navigation to first answer %.0f ms, of which its own script ran %.0f ms\n",
                app_rt->page.value("navigation_to_first_answer_ms", 0.0), app_rt->page.value("script_ms", 0.0));
  print_page_files(KX_UI_DIST);
  return 0;
#endif
}

#include "core/adb/batch.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "core/adb/runner.h"
#include "core/tools/locator.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx {
namespace {

std::vector<BatchResult> all_failed(const std::vector<std::string>& serials, const std::string& text) {
  std::vector<BatchResult> results;
  results.reserve(serials.size());
  for (const auto& serial : serials) results.push_back({serial, false, text, text});
  return results;
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::ranges::find(words, word) != words.end();
}

}  // namespace

AdbRun batch_run_kind(const std::vector<std::string>& args) {
  // adb's own options before the command (-d, -e, -t ID, -H, -P, -L) are
  // passed over.
  std::size_t at = 0;
  while (at < args.size() && args[at].starts_with('-')) at += one_of(args[at], {"-t", "-H", "-P", "-L", "-s"}) ? 2 : 1;
  if (at >= args.size()) return AdbRun::device_command;
  const std::string_view command = args[at];
  if (one_of(command, {"install", "install-multiple", "install-multi-package", "push", "pull", "sync", "sideload",
                       "backup", "restore", "bugreport"}) ||
      command.starts_with("wait-for"))
    return AdbRun::long_run;
  if (one_of(command, {"reboot", "root", "unroot", "remount", "get-state", "get-serialno", "get-devpath", "usb",
                       "forward", "reverse", "uninstall"}))
    return AdbRun::device_action;
  if (command != "shell" || at + 1 >= args.size()) return AdbRun::device_command;
  // `adb shell` with its command's words, or with one word holding them all.
  std::vector<std::string_view> words;
  for (std::size_t i = at + 1; i < args.size() && words.size() < 3; ++i) {
    std::string_view text = args[i];
    while (!text.empty() && words.size() < 3) {
      const auto space = text.find(' ');
      if (space != 0) words.push_back(text.substr(0, space));
      text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
  }
  if (words.empty()) return AdbRun::device_command;
  const bool installs = std::ranges::any_of(words, [](std::string_view w) { return w.starts_with("install"); });
  if (one_of(words[0], {"pm", "cmd"}) && installs) return AdbRun::long_run;
  if (one_of(words[0], {"input", "am", "settings", "svc", "wm", "getprop", "setprop", "reboot", "locksettings", "ime"}))
    return AdbRun::device_action;
  return AdbRun::device_command;
}

std::string batch_output(const platform::Captured& captured) {
  std::string text = platform::utf8_lossy(captured.out);
  if (captured.exit_code != 0) {
    std::string err = platform::utf8_lossy(captured.err);
    if (!platform::is_blank(err)) text += err;
  }
  text = std::string(platform::trim(text));
  if (captured.out_cut || (captured.exit_code != 0 && captured.err_cut))
    text += "\n…" + platform::cut_output_text(platform::kMaxCapturedBytes);
  return text;
}

BatchResult batch_result(const std::string& serial, const platform::Captured& captured) {
  BatchResult result{serial, captured.exit_code == 0, batch_output(captured), {}};
  // An installation through an old device's push path ends with exit code 0
  // even when the package manager refused: its "Failure [...]" line is the
  // answer.
  if (result.ok) {
    for (const auto line : platform::split_lines(result.output))
      if (platform::trim(line).starts_with("Failure")) result.ok = false;
  }
  if (!result.ok) {
    result.reason = adb_reason(captured);
    if (result.reason.empty())
      result.reason = platform::text(platform::Text::AdbExitCode, {{"code", std::to_string(captured.exit_code)}});
  }
  return result;
}

std::vector<BatchResult> run_batch(AppState& state, const std::vector<std::string>& serials,
                                   const std::vector<std::string>& args, const platform::CancelSignal* cancel,
                                   const BatchOptions& options) {
  // Resolved once for the whole batch; a missing adb is every serial's answer.
  auto adb = require_adb_path(state);
  if (!adb) return all_failed(serials, adb.error());

  const auto limit = time_limit_of(batch_run_kind(args));
  std::vector<BatchResult> results(serials.size());
  std::mutex mutex;
  std::size_t next = 0;
  std::size_t done = 0;
  // Each runner takes the next serial not yet taken until none is left; a
  // result is written only into its own serial's place.
  const auto runner = [&] {
    for (;;) {
      std::size_t at = 0;
      {
        const std::lock_guard lock(mutex);
        if (next == serials.size()) return;
        at = next++;
      }
      const auto& serial = serials[at];
      BatchResult result;
      if (cancel != nullptr && cancel->raised()) {
        result = {serial, false, platform::text(platform::Text::Cancelled), platform::text(platform::Text::Cancelled)};
      } else {
        const AdbServer server = at < options.servers.size() ? options.servers[at] : AdbServer{};
        std::vector<std::string> argv = with_server(server, {"-s", serial});
        argv.insert(argv.end(), args.begin(), args.end());
        auto captured = platform::run_captured({.program = *adb, .args = std::move(argv), .cwd = {}},
                                               {.time_limit = limit, .cancel = cancel});
        result =
            captured ? batch_result(serial, *captured) : BatchResult{serial, false, captured.error(), captured.error()};
      }
      const std::lock_guard lock(mutex);
      results[at] = std::move(result);
      ++done;
      if (options.progress) options.progress(done, serials.size());
    }
  };
  const std::size_t helpers = std::min(std::max<std::size_t>(options.parallel_runs, 1), serials.size());
  std::vector<std::thread> threads;
  // The calling thread is one of the runners.
  for (std::size_t i = 1; i < helpers; ++i) threads.emplace_back(runner);
  runner();
  for (auto& thread : threads) thread.join();
  return results;
}

std::vector<BatchResult> install_apk(AppState& state, const std::vector<std::string>& serials, const std::string& path,
                                     const platform::CancelSignal* cancel, const BatchOptions& options) {
  // Checked before adb is even looked up, so the user first hears about the
  // file. A NUL is refused as it is everywhere: the system would test only
  // the part of the path before it.
  if (platform::contains_nul(path)) return all_failed(serials, platform::kNulInArgument);
  const auto file = platform::path_from_text(path);
  if (!platform::is_regular_file(file)) return all_failed(serials, platform::text(platform::Text::ApkMissing));
  // adb takes a word that starts with '-' for one of its options, so a
  // relative path goes to it complete (which never starts with '-').
  std::error_code error;
  const auto complete = std::filesystem::absolute(file, error);
  if (error) return all_failed(serials, platform::text(platform::Text::ApkMissing));
  return run_batch(state, serials, {"install", "-r", platform::path_text(complete)}, cancel, options);
}

}  // namespace kx

#pragma once
// One adb command over several devices, and APK installation. Never fails as
// a whole: every serial gets its own result, in the order given.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adb/runner.h"
#include "core/adb/servers.h"
#include "core/bridge/records.h"
#include "platform/process.h"

namespace kx {

struct AppState;

// The text of one finished run: on success standard output alone; on failure
// standard output directly followed by standard error (when that is not
// blank); trimmed at the outer ends.
std::string batch_output(const platform::Captured& captured);

// One serial's result of a finished run: ok when adb ended with exit code 0
// and printed no "Failure" line; the reason is adb's meaningful line.
BatchResult batch_result(const std::string& serial, const platform::Captured& captured);

// What kind of run a batch's adb command is, which sets its time limit:
// transfers and installs (install*, push, pull, sideload, backup, restore,
// bugreport, a package install through the shell) get the long limit; what
// a phone answers at once (key events and other input, activity manager
// calls such as force-stop, settings, services, window manager, properties,
// reboot and friends) gets seconds; any other command gets minutes.
AdbRun batch_run_kind(const std::vector<std::string>& args);

// How many adb runs of one batch go at once: enough that a hundred phones
// answer within seconds, few enough that the machine and each adb server
// stay responsive. The pool's batch budget bounds how many batches run.
inline constexpr std::size_t kBatchParallelRuns = 8;

struct BatchOptions {
  // The server of each serial, in the same order; a serial without one (the
  // list is shorter, or empty) is the local server's.
  std::vector<AdbServer> servers;
  // Called after each serial's run has ended, with how many have ended and
  // how many there are, from whichever thread ended it, one call at a time.
  std::function<void(std::size_t done, std::size_t total)> progress;
  std::size_t parallel_runs = kBatchParallelRuns;
};

// Runs `adb [-H HOST -P PORT] -s SERIAL ARGS...` for each serial, up to
// `parallel_runs` at once, each within the limit of its kind; the results
// stand in the order of the serials, whatever order the runs end in. When
// `cancel` is raised, the adb runs still going are ended with their process
// groups and they and every serial not yet started answer Text::Cancelled.
std::vector<BatchResult> run_batch(AppState& state, const std::vector<std::string>& serials,
                                   const std::vector<std::string>& args, const platform::CancelSignal* cancel = nullptr,
                                   const BatchOptions& options = {});

// `adb -s SERIAL install -r PATH` per serial, after checking that the file exists.
std::vector<BatchResult> install_apk(AppState& state, const std::vector<std::string>& serials, const std::string& path,
                                     const platform::CancelSignal* cancel = nullptr, const BatchOptions& options = {});

}  // namespace kx

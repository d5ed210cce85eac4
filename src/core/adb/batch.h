#pragma once
// One adb command over several devices, and APK installation. Never fails as
// a whole: every serial gets its own result, in the order given.
#include <string>
#include <string_view>
#include <vector>

#include "core/adb/runner.h"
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

// Runs `adb -s SERIAL ARGS...` for each serial, strictly one after the other,
// each within the limit of its kind. When `cancel` is raised, the adb that
// runs is ended with its process group and it and every serial not yet run
// answer Text::Cancelled.
std::vector<BatchResult> run_batch(AppState& state, const std::vector<std::string>& serials,
                                   const std::vector<std::string>& args,
                                   const platform::CancelSignal* cancel = nullptr);

// `adb -s SERIAL install -r PATH` per serial, after checking that the file exists.
std::vector<BatchResult> install_apk(AppState& state, const std::vector<std::string>& serials, const std::string& path,
                                     const platform::CancelSignal* cancel = nullptr);

}  // namespace kx

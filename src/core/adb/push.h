#pragma once
// Copying local files and folders to the phones' download folder.
#include <string>
#include <vector>

#include "core/adb/batch.h"
#include "core/bridge/records.h"
#include "platform/process.h"

namespace kx {

struct AppState;

// Where copied files land on the phone unless the user named a folder (the
// one scrcpy's --push-target names for files dropped on its window).
inline constexpr const char* kPushTarget = "/sdcard/Download/";

// Checks the paths a copy may send: each must be a complete path to an
// existing file or folder on this computer. Answers the first refusal.
std::string refused_push_path(const std::vector<std::string>& paths);

// Checks a folder on the phone: a complete device path ("/sdcard/Movies/").
// Answers the refusal, or nothing.
std::string refused_push_target(const std::string& target);

// `adb [-H HOST -P PORT] -s SERIAL push -- PATH... TARGET` per serial, as a
// batch runs (see run_batch: `options` names each serial's server, side by
// side, with progress); every serial gets its own result, in the order given.
// Paths or a target that fail the checks above start no adb at all. A
// raised `cancel` ends the copy as it ends a batch.
std::vector<BatchResult> push_files(AppState& state, const std::vector<std::string>& serials,
                                    const std::vector<std::string>& paths, const std::string& target = kPushTarget,
                                    const platform::CancelSignal* cancel = nullptr, const BatchOptions& options = {});

}  // namespace kx

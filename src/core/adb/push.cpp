#include "core/adb/push.h"

#include <filesystem>

#include "core/adb/batch.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx {

std::string refused_push_path(const std::vector<std::string>& paths) {
  if (paths.empty()) return platform::text(platform::Text::NoFilesToSend);
  for (const auto& path : paths) {
    if (platform::contains_nul(path)) return platform::kNulInArgument;
    // Only what the window was given by a drop: complete paths of things that
    // exist. A complete path never starts with '-', so none can pass for an
    // option of adb's (and "--" before them says so to adb as well).
    const std::filesystem::path native = platform::path_from_text(path);
    if (path.empty() || path.front() == '-' || !native.is_absolute())
      return platform::text(platform::Text::NotLocalPath, {{"path", path}});
    if (!platform::is_regular_file(native) && !platform::is_directory(native))
      return platform::text(platform::Text::FileMissing, {{"path", path}});
  }
  return {};
}

std::string refused_push_target(const std::string& target) {
  if (platform::contains_nul(target)) return platform::kNulInArgument;
  if (!target.starts_with('/')) return platform::text(platform::Text::NotPhonePath, {{"path", target}});
  return {};
}

std::vector<BatchResult> push_files(AppState& state, const std::vector<std::string>& serials,
                                    const std::vector<std::string>& paths, const std::string& target,
                                    const platform::CancelSignal* cancel, const BatchOptions& options) {
  std::string refused = refused_push_path(paths);
  if (refused.empty()) refused = refused_push_target(target);
  if (!refused.empty()) {
    std::vector<BatchResult> results;
    for (const auto& serial : serials) results.push_back({serial, false, refused, refused});
    return results;
  }
  std::vector<std::string> args = {"push", "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  args.push_back(target);
  return run_batch(state, serials, args, cancel, options);
}

}  // namespace kx

#include "core/adb/runner.h"

#include "core/tools/locator.h"
#include "platform/text.h"

namespace kx {

std::expected<platform::Captured, std::string> run_adb_captured(AppState& state, const std::vector<std::string>& args) {
  // The folder lock is taken and released inside the lookup: it is never held
  // while adb runs.
  auto adb = require_adb_path(state);
  if (!adb) return std::unexpected(adb.error());
  return platform::run_captured({.program = *adb, .args = args, .cwd = {}});
}

std::string adb_output_text(std::string_view out, std::string_view err) {
  return std::string(platform::is_blank(out) ? err : out);
}

std::expected<std::string, std::string> run_adb(AppState& state, const std::vector<std::string>& args) {
  auto captured = run_adb_captured(state, args);
  if (!captured) return std::unexpected(captured.error());
  return adb_output_text(platform::utf8_lossy(captured->out), platform::utf8_lossy(captured->err));
}

}  // namespace kx

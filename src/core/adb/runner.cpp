#include "core/adb/runner.h"

#include "core/app_state.h"
#include "core/tool_limits.h"
#include "core/tools/locator.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx {
namespace {

std::expected<platform::Captured, std::string> run_adb_keeping_cut(AppState& state,
                                                                   const std::vector<std::string>& args, AdbRun kind) {
  // The folder lock is taken and released inside the lookup: it is never held
  // while adb runs.
  auto adb = require_adb_path(state);
  if (!adb) return std::unexpected(adb.error());
  // Ended at once when Kestrix ends.
  const JobTicket ticket(state.jobs, std::nullopt, JobKind::tool_run);
  return platform::run_captured({.program = *adb, .args = args, .cwd = {}},
                                {.time_limit = time_limit_of(kind), .cancel = &ticket.signal()});
}

}  // namespace

std::chrono::milliseconds time_limit_of(AdbRun kind) {
  const ToolLimits limits = tool_limits();
  switch (kind) {
    case AdbRun::listing:
      return limits.listing;
    case AdbRun::connection:
      return limits.connection;
    case AdbRun::transfer:
      return limits.transfer;
    case AdbRun::long_run:
      return limits.long_run;
    case AdbRun::discovery:
      return limits.discovery;
    case AdbRun::device_action:
      return limits.device_action;
    case AdbRun::device_command:
      return limits.device_command;
  }
  return limits.listing;
}

std::expected<platform::Captured, std::string> run_adb_captured(AppState& state, const std::vector<std::string>& args,
                                                                AdbRun kind) {
  auto captured = run_adb_keeping_cut(state, args, kind);
  if (captured && (captured->out_cut || captured->err_cut))
    return std::unexpected(
        platform::text(platform::Text::AdbOutputTooLarge, {{"n", std::to_string(platform::kMaxCapturedBytes >> 20)}}));
  return captured;
}

std::string adb_output_text(std::string_view out, std::string_view err) {
  return std::string(platform::is_blank(out) ? err : out);
}

std::string adb_reason(std::string_view text) {
  const auto says_why = [](std::string_view line) {
    if (line.starts_with("error:") || line.starts_with("Failure") || line.starts_with("Failed") ||
        line.starts_with("failed") || line.starts_with("cannot") || line.starts_with("* failed"))
      return true;
    // The program's own complaints start with its file name: "adb: …" on
    // Linux and macOS, "adb.exe: …" on Windows.
    return line.starts_with("adb: ") || line.starts_with("adb.exe: ");
  };
  std::string_view last_said, last_any;
  for (const auto raw : platform::split_lines(text)) {
    const auto line = platform::trim(raw);
    if (line.empty()) continue;
    if (says_why(line)) return std::string(line);
    last_any = line;
    if (!line.starts_with('*')) last_said = line;
  }
  return std::string(last_said.empty() ? last_any : last_said);
}

std::string adb_reason(const platform::Captured& captured) {
  return adb_reason(platform::utf8_lossy(captured.out) + "\n" + platform::utf8_lossy(captured.err));
}

std::expected<std::string, std::string> run_adb(AppState& state, const std::vector<std::string>& args, AdbRun kind) {
  auto captured = run_adb_keeping_cut(state, args, kind);
  if (!captured) return std::unexpected(captured.error());
  const std::string out = platform::utf8_lossy(captured->out);
  const bool from_out = !platform::is_blank(out);
  std::string text = from_out ? out : platform::utf8_lossy(captured->err);
  if (from_out ? captured->out_cut : captured->err_cut)
    text += "\n…" + platform::cut_output_text(platform::kMaxCapturedBytes);
  return text;
}

}  // namespace kx

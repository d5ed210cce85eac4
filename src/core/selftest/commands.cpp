// selftest_enabled, report_ready: the start-up record a self-test run leaves.
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kx {

void add_selftest_commands(CommandTable& table) {
  table.add("selftest_enabled", [](const Args&, AppState&) -> CommandResult {
    const auto value = platform::env_var("KX_SELFTEST");
    return Json(value.has_value() && *value == "1");
  });
  table.add("report_ready", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(payload, args.string("payload"));
    const auto log = platform::temp_dir() / "kestrix-ready.log";
    if (auto appended = platform::append_file(log, payload + "\n"); !appended) return std::unexpected(appended.error());
    return Json(platform::path_text(log));
  });
}

}  // namespace kx

// selftest_enabled, report_ready: the start-up record a self-test run leaves.
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/selftest/selftest.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/texts.h"

namespace kx {
namespace {

bool selftest_enabled() {
  const auto value = platform::env_var("KX_SELFTEST");
  return value.has_value() && *value == "1";
}

}  // namespace

void add_selftest_commands(CommandTable& table) {
  using namespace shape;
  table.add({.name = "selftest_enabled", .kind = WorkKind::instant, .result = boolean()},
            [](const Args&, AppState&) -> CommandResult { return Json(selftest_enabled()); });
  // The log lies in a folder every user shares: it is written only when a
  // self-test asks for it, only into a file of this user's own (created
  // readable by this user alone), never through a link.
  table.add({.name = "report_ready", .args = {{"payload", text()}}, .result = text()},
            [](const Args& args, AppState&) -> CommandResult {
              KX_TRY_ARG(payload, args.string("payload"));
              if (!selftest_enabled()) return std::unexpected(std::string(platform::text(platform::Text::SelftestOff)));
              const auto log = platform::temp_dir() / "kestrix-ready.log";
              if (auto appended = platform::append_file(log, payload + "\n"); !appended)
                return std::unexpected(appended.error());
              return Json(platform::path_text(log));
            });
}

}  // namespace kx

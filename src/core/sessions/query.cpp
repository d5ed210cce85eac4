/*
 * Answers one scrcpy listing as text: the query is matched against a fixed list, the program is
 * located, and one captured run becomes the result. Each step returns its error at once, so a
 * refused query or a missing program starts no process.
 */
#include "core/sessions/query.h"

#include <algorithm>
#include <array>

#include "core/sessions/scrcpy_program.h"
#include "core/sessions/server_route.h"
#include "core/tool_limits.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx {

bool is_allowed_query(std::string_view query) {
  static constexpr std::array<std::string_view, 5> kAllowed = {"--list-apps", "--list-displays", "--list-cameras",
                                                               "--list-camera-sizes", "--list-encoders"};
  // The whole string must match: "--list-apps=x" or an empty query is refused.
  return std::ranges::find(kAllowed, query) != kAllowed.end();
}

std::expected<std::string, std::string> scrcpy_query(AppState& state, const std::string& serial,
                                                     const std::string& query, const AdbServer& server) {
  if (!is_allowed_query(query))
    return std::unexpected(platform::text(platform::Text::QueryNotAllowed, {{"query", query}}));
  auto scrcpy = require_scrcpy_program(state);
  if (!scrcpy) return std::unexpected(scrcpy.error());
  auto captured = platform::run_captured(
      {.program = scrcpy->program, .args = {"-s", serial, query}, .cwd = scrcpy->folder, .env = server_env(server)},
      {.time_limit = tool_limits().transfer});
  if (!captured) return std::unexpected(captured.error());
  // Each stream decoded on its own: a sequence cannot be split between them.
  std::string text = platform::utf8_lossy(captured->out) + platform::utf8_lossy(captured->err);
  // One note at the very end serves both streams, so standard output that was cut runs straight
  // into standard error with no mark between them.
  if (captured->out_cut || captured->err_cut) text += "\n…" + platform::cut_output_text(platform::kMaxCapturedBytes);
  return text;
}

}  // namespace kx

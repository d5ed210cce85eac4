#include "core/sessions/launch.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/app_state.h"
#include "core/sessions/scrcpy_program.h"
#include "core/sessions/server_route.h"
#include "core/sessions/session_output.h"
#include "core/sessions/session_record.h"
#include "platform/paths.h"
#include "platform/process_identity.h"
#include "platform/texts.h"

namespace kx {
std::vector<std::string> session_arguments(const std::string& serial, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 2);
  if (!serial.empty()) {
    argv.emplace_back("-s");
    argv.push_back(serial);
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool runs_without_window(const std::vector<std::string>& args) {
  return std::ranges::find(args, std::string_view("--no-window")) != args.end();
}

std::expected<Session, std::string> launch_scrcpy(AppState& state, std::string serial, std::vector<std::string> args,
                                                  std::string title, const AdbServer& server) {
  // The folder's lock is taken and released in here, before anything starts.
  auto scrcpy = require_scrcpy_program(state);
  if (!scrcpy) return std::unexpected(scrcpy.error());
  auto route = session_route(server, args);
  if (!route) return std::unexpected(std::move(route.error()));
  std::vector<std::string> scrcpy_args = std::move(route->args);
  scrcpy_args.insert(scrcpy_args.end(), args.begin(), args.end());

  auto spawned = platform::spawn({.program = scrcpy->program,
                                  .args = session_arguments(serial, scrcpy_args),
                                  .cwd = scrcpy->folder,
                                  .env = std::move(route->env)});
  if (!spawned) return std::unexpected(platform::text(platform::Text::LaunchFailed, {{"error", spawned.error()}}));
  std::shared_ptr<platform::Child> child = std::move(*spawned);

  auto& registry = state.sessions;
  auto output = std::make_shared<SessionOutput>(
      SessionOutput::Setup{.child = child,
                           .table = registry.table(),
                           .events = registry.events(),
                           .leftover_wait = registry.stop_grace + std::chrono::seconds(1)});
  auto watch = registry.watch_child(child, output);
  if (!watch) {
    // Nothing would drain its output: do not leave that scrcpy running, nor
    // its zombie. No id was taken, so ids stay gapless.
    (void)child->kill();
    (void)child->wait();
    return std::unexpected(platform::text(platform::Text::LaunchFailed, {{"error", watch.error()}}));
  }
  const std::uint32_t id = registry.next_id();
  output->set_session(id, *watch);

  const bool background = runs_without_window(args);
  Session session{.id = id,
                  .serial = std::move(serial),
                  .title = std::move(title),
                  .args = std::move(args),
                  .pid = child->pid(),
                  .running = true,
                  .background = background,
                  .server = server.text()};
  // Read once the program runs (the start returns after the exec), for the
  // record: what tells this process apart from a later one with its id.
  auto identity = platform::process_identity(child->pid());
  {
    std::lock_guard lock(registry.table()->mutex);
    registry.table()->entries.insert_or_assign(id, SessionEntry{.child = child,
                                                                .record = session,
                                                                .output = output,
                                                                .program = platform::path_text(scrcpy->program),
                                                                .identity = std::move(identity)});
  }
  save_session_record(*registry.table());
  // Reading starts once the session is registered; until then its output
  // waits in the pipes.
  platform::start_watch(*watch);
  return session;
}

}  // namespace kx

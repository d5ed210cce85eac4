#include "core/sessions/launch.h"

#include <memory>
#include <utility>

#include "core/app_state.h"
#include "core/sessions/exit_watcher.h"
#include "core/sessions/output_reader.h"
#include "core/sessions/scrcpy_program.h"

namespace kx {
namespace {

constexpr const char* kLaunchFailed = "启动失败: ";

// Both readers, or neither: a session whose output nobody drains would block
// scrcpy once a pipe fills up.
std::expected<void, std::string> start_readers(platform::Child& child, std::uint32_t id, SessionRegistry& registry) {
  if (auto out = start_output_reader(child.take_stdout(), id, "stdout", registry.events()); !out) return out;
  return start_output_reader(child.take_stderr(), id, "stderr", registry.events());
}

}  // namespace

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

std::expected<Session, std::string> launch_scrcpy(AppState& state, std::string serial, std::vector<std::string> args,
                                                  std::string title) {
  // The folder's lock is taken and released in here, before anything starts.
  auto scrcpy = require_scrcpy_program(state);
  if (!scrcpy) return std::unexpected(scrcpy.error());

  auto spawned =
      platform::spawn({.program = scrcpy->program, .args = session_arguments(serial, args), .cwd = scrcpy->folder});
  if (!spawned) return std::unexpected(kLaunchFailed + spawned.error());
  std::shared_ptr<platform::Child> child = std::move(*spawned);

  auto& registry = state.sessions;
  const std::uint32_t id = registry.next_id();
  if (auto readers = start_readers(*child, id, registry); !readers) {
    // No thread to drain its output: do not leave that scrcpy running.
    (void)child->terminate();
    (void)child->try_wait();
    return std::unexpected(kLaunchFailed + readers.error());
  }

  Session session{.id = id,
                  .serial = std::move(serial),
                  .title = std::move(title),
                  .args = std::move(args),
                  .pid = child->pid(),
                  .running = true};
  {
    std::lock_guard lock(registry.table()->mutex);
    registry.table()->entries.insert_or_assign(id, SessionEntry{child, session});
  }
  // Without a watcher the session still works; only its exit notice is
  // missing, and list_sessions still notices the end.
  (void)start_exit_watcher({.session_id = id,
                            .child = child,
                            .table = registry.table(),
                            .events = registry.events(),
                            .interval = registry.exit_poll_interval});
  return session;
}

}  // namespace kx

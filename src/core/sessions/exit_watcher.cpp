#include "core/sessions/exit_watcher.h"

#include <optional>
#include <thread>
#include <utility>

#include "core/bridge/records.h"
#include "core/json.h"
#include "platform/texts.h"

namespace kx {
namespace {

enum class Poll { kRunning, kEnded, kGone };

// One poll under the session lock: the entry's state and, once ended, the code.
Poll poll_once(const ExitWatch& watch, std::uint32_t& code) {
  std::lock_guard lock(watch.table->mutex);
  const auto it = watch.table->entries.find(watch.session_id);
  if (it == watch.table->entries.end()) return Poll::kGone;
  const auto status = it->second.child->try_wait();
  if (!status) return Poll::kGone;  // a failed query ends the watch silently
  if (!status->has_value()) return Poll::kRunning;
  it->second.record.running = false;
  code = **status;
  return Poll::kEnded;
}

void watch_exit(const ExitWatch& watch) {
  while (true) {
    std::this_thread::sleep_for(watch.interval);
    std::uint32_t code = 0;
    switch (poll_once(watch, code)) {
      case Poll::kRunning:
        continue;
      case Poll::kEnded:
        watch.events->emit("scrcpy-exit", to_json_text(to_json(ExitNotice{signed_exit_code(code), watch.session_id})));
        // A stopped group still has its grace to end; past that, whatever
        // holds the output is out of a stop's reach.
        if (watch.output && !watch.output->wait_readers_done(watch.leftover_wait) && !watch.output->closed.raised()) {
          LogLines note(LogSource{watch.session_id, LogSource::kStderr});
          note.add(log_line_json_text(
              {watch.session_id, "stderr", std::string(platform::text(platform::Text::LeftoverNote))}));
          watch.events->emit_lines(std::move(note));
        }
        return;
      case Poll::kGone:
        // Nobody reports this session any more, but on POSIX an ended child
        // stays a zombie until reaped: collect it, silently.
        (void)watch.child->wait();
        return;
    }
  }
}

}  // namespace

std::move_only_function<void()> exit_watcher(ExitWatch watch) {
  return [watch = std::move(watch)] { watch_exit(watch); };
}

}  // namespace kx

#include "core/sessions/exit_watcher.h"

#include <utility>

#include "core/bridge/records.h"
#include "core/json.h"
#include "core/sessions/session_record.h"
#include "platform/texts.h"

namespace kx {

ExitNotice exit_notice(std::uint32_t session_id, std::uint32_t code, platform::Child::EndCause cause,
                       bool stop_requested) {
  ExitNotice notice{.code = signed_exit_code(code), .session_id = session_id};
  if (cause.signal != 0) notice.signal = cause.signal;
  notice.reason = stop_requested ? kEndStopped : cause.killed ? kEndKilled : kEndExited;
  return notice;
}

namespace {

void watch_exit(const ExitWatch& watch) {
  const auto code = watch.child->wait();
  if (!code) return;  // a failed wait ends the watch silently
  {
    std::lock_guard lock(watch.table->mutex);
    if (const auto it = watch.table->entries.find(watch.session_id); it != watch.table->entries.end())
      it->second.record.running = false;
  }
  save_session_record(*watch.table);
  watch.output->process_ended(
      exit_notice(watch.session_id, *code, watch.child->end_cause(), watch.output->stop_requested.load()));
  watch.output->wait_notified();
  // A stopped group still has its grace to end; past that, whatever holds
  // the output is out of a stop's reach.
  if (!watch.output->wait_readers_done(watch.leftover_wait) && !watch.output->closed.raised()) {
    LogLines note(LogSource{watch.session_id, LogSource::kStderr});
    note.add(
        log_line_json_text({watch.session_id, "stderr", std::string(platform::text(platform::Text::LeftoverNote))}));
    watch.events->emit_lines(std::move(note));
  }
}

}  // namespace

std::move_only_function<void()> exit_watcher(ExitWatch watch) {
  return [watch = std::move(watch)] { watch_exit(watch); };
}

}  // namespace kx

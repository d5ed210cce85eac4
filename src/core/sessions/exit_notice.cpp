#include "core/sessions/exit_notice.h"

namespace kx {

ExitNotice exit_notice(std::uint32_t session_id, std::uint32_t code, platform::Child::EndCause cause,
                       bool stop_requested) {
  ExitNotice notice{.code = signed_exit_code(code), .session_id = session_id};
  if (cause.signal != 0) notice.signal = cause.signal;
  notice.reason = stop_requested ? kEndStopped : cause.killed ? kEndKilled : kEndExited;
  return notice;
}

}  // namespace kx

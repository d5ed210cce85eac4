#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "core/sessions/event_gate.h"
#include "platform/process.h"

namespace kx {

// Starts the thread that forwards one output stream of a session, line by
// line, as "scrcpy-log" events, until the stream ends or a read fails.
// stream is "stdout" or "stderr".
std::expected<void, std::string> start_output_reader(platform::PipeReader pipe, std::uint32_t session_id,
                                                     std::string stream, std::shared_ptr<EventGate> events);

}  // namespace kx

#pragma once
#include <cstdint>

#include "core/bridge/records.h"
#include "platform/process.h"

namespace kx {

// An exit code as the page receives it: the 32-bit value read as signed, so
// codes from 0x80000000 up come out negative (0xFFFFFFFF is -1).
constexpr std::int32_t signed_exit_code(std::uint32_t code) {
  return static_cast<std::int32_t>(code);
}

// The notice for an ended child: its code, and why it ended — stopped when
// Kestrix asked for it, killed when a signal it did not send ended it, else
// exited by itself.
ExitNotice exit_notice(std::uint32_t session_id, std::uint32_t code, platform::Child::EndCause cause,
                       bool stop_requested);

}  // namespace kx

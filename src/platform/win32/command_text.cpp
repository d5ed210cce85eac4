#include "platform/command_text.h"

namespace kx::platform {

QuotingRule native_quoting() {
  return QuotingRule::windows;
}

}  // namespace kx::platform

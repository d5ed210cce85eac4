#include "core/tool_limits.h"

#include <mutex>

namespace kx {
namespace {

std::mutex limits_mutex;
ToolLimits limits_in_force;

}  // namespace

ToolLimits tool_limits() {
  std::lock_guard lock(limits_mutex);
  return limits_in_force;
}

void set_tool_limits(const ToolLimits& limits) {
  std::lock_guard lock(limits_mutex);
  limits_in_force = limits;
}

}  // namespace kx

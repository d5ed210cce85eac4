/*
 * Words a time or size limit for the user, picking a unit that divides it exactly so the number
 * shown is never rounded.
 */
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/texts.h"

namespace kx::platform {

std::string time_limit_text(const std::filesystem::path& program, std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  // 120000 ms gives 2 minutes, 90000 gives 90 seconds and 1500 stays in milliseconds. The lower
  // bound makes zero read as 0 seconds.
  std::string amount = ms % 60000 == 0 && ms >= 60000 ? text(Text::AmountMinutes, {{"n", std::to_string(ms / 60000)}})
                       : ms % 1000 == 0               ? text(Text::AmountSeconds, {{"n", std::to_string(ms / 1000)}})
                                                      : text(Text::AmountMilliseconds, {{"n", std::to_string(ms)}});
  return text(Text::TimeLimit, {{"program", path_text(program.filename())}, {"amount", amount}});
}

std::string cut_output_text(std::size_t max_bytes) {
  // 16777216 is shown as 16 megabytes, 16777217 in bytes.
  const std::string amount = max_bytes % (1u << 20) == 0
                                 ? text(Text::AmountMegabytes, {{"n", std::to_string(max_bytes >> 20)}})
                                 : text(Text::AmountBytes, {{"n", std::to_string(max_bytes)}});
  return text(Text::OutputCut, {{"amount", amount}});
}

}  // namespace kx::platform

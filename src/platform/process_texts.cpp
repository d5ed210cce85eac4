#include "platform/paths.h"
#include "platform/process.h"

namespace kx::platform {

std::string time_limit_text(const std::filesystem::path& program, std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  std::string amount = ms % 60000 == 0 && ms >= 60000 ? std::to_string(ms / 60000) + " 分钟"
                       : ms % 1000 == 0               ? std::to_string(ms / 1000) + " 秒"
                                                      : std::to_string(ms) + " 毫秒";
  return path_text(program.filename()) + " 未在 " + amount + "内结束，已终止";
}

std::string cut_output_text(std::size_t max_bytes) {
  const std::string amount =
      max_bytes % (1u << 20) == 0 ? std::to_string(max_bytes >> 20) + " MB" : std::to_string(max_bytes) + " 字节";
  return "（输出超过 " + amount + "，其余部分未保留）";
}

}  // namespace kx::platform

#include "core/command_pool.h"

#include <algorithm>
#include <array>

namespace kx {

bool never_waits_on_a_tool(std::string_view command) {
  static constexpr std::array<std::string_view, 5> kQuick = {"list_sessions", "stop_session", "clear_sessions",
                                                             "build_command", "selftest_enabled"};
  return std::ranges::find(kQuick, command) != kQuick.end();
}

CommandPool::CommandPool(const CommandTable& table, AppState& state, std::size_t workers)
    : table_(table), state_(state) {
  threads_.reserve(workers + 1);
  threads_.emplace_back([this] { run(true); });
  for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) threads_.emplace_back([this] { run(false); });
}

CommandPool::~CommandPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void CommandPool::submit(std::string name, nlohmann::json args, Reply reply) {
  {
    std::lock_guard lock(mutex_);
    auto& queue = never_waits_on_a_tool(name) ? quick_ : general_;
    queue.push_back({std::move(name), std::move(args), std::move(reply)});
  }
  // Every worker may be the one that can take it (the reserved one cannot
  // take a general call), so wake them all; they are few.
  ready_.notify_all();
}

void CommandPool::run(bool reserved) {
  while (true) {
    Call call;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !quick_.empty() || (!reserved && !general_.empty()); });
      auto& queue = !quick_.empty() ? quick_ : general_;
      if (queue.empty() || (reserved && &queue == &general_)) return;  // stopping, and nothing left for us
      call = std::move(queue.front());
      queue.pop_front();
    }
    auto result = table_.dispatch(call.name, call.args, state_);
    call.reply(std::move(result));
  }
}

}  // namespace kx

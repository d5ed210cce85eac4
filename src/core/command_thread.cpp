#include "core/command_thread.h"

namespace kx {

CommandThread::CommandThread(const CommandTable& table, AppState& state)
    : table_(table), state_(state), thread_([this] { run(); }) {}

CommandThread::~CommandThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

void CommandThread::submit(std::string name, nlohmann::json args, Reply reply) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(name), std::move(args), std::move(reply)});
  }
  ready_.notify_one();
}

void CommandThread::run() {
  while (true) {
    Call call;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    auto result = table_.dispatch(call.name, call.args, state_);
    call.reply(std::move(result));
  }
}

}  // namespace kx

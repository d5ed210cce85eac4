#include "core/command_pool.h"

#include <algorithm>
#include <utility>

#include "core/app_state.h"

namespace kx {
namespace {

struct Named {
  std::string_view name;
  WorkKind kind;
};

constexpr std::array kKinds = {
    Named{"list_sessions", WorkKind::instant},
    Named{"stop_session", WorkKind::instant},
    Named{"clear_sessions", WorkKind::instant},
    Named{"build_command", WorkKind::instant},
    Named{"selftest_enabled", WorkKind::instant},
    Named{"set_lang", WorkKind::instant},
    Named{"cancel_batch", WorkKind::instant},
    Named{"track_devices", WorkKind::instant},
    Named{"adb_servers", WorkKind::instant},
    Named{"adb_connect", WorkKind::connection},
    Named{"adb_disconnect", WorkKind::connection},
    Named{"adb_tcpip", WorkKind::connection},
    Named{"adb_pair", WorkKind::connection},
    Named{"adb_reconnect_offline", WorkKind::connection},
    Named{"adb_kill_server", WorkKind::connection},
    Named{"adb_mdns_services", WorkKind::connection},
    Named{"adb_reconnect", WorkKind::connection},
    Named{"adb_version", WorkKind::connection},
    Named{"take_screenshot", WorkKind::transfer},
    Named{"scrcpy_query", WorkKind::transfer},
    Named{"adb_batch", WorkKind::batch},
    Named{"install_apk", WorkKind::batch},
    Named{"adb_push", WorkKind::batch},
};

std::size_t index_of(WorkKind kind) {
  return static_cast<std::size_t>(kind);
}

bool is_budgeted(WorkKind kind) {
  return kind == WorkKind::connection || kind == WorkKind::transfer || kind == WorkKind::batch;
}

}  // namespace

WorkKind work_kind_of(std::string_view command) {
  // Everything not named (listings, facts, paths, launches, unknown names)
  // is interactive.
  const auto it = std::ranges::find(kKinds, command, &Named::name);
  return it == kKinds.end() ? WorkKind::interactive : it->kind;
}

CommandPool::CommandPool(const CommandTable& table, AppState& state, std::size_t workers, Ending ending)
    : table_(table), state_(state), workers_(std::max<std::size_t>(workers, 1)), ending_(ending) {
  threads_.reserve(workers_ + 1);
  threads_.emplace_back([this] { run(true); });
  for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { run(false); });
}

CommandPool::~CommandPool() {
  if (ending_ == Ending::end_tools) state_.jobs.end_all();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

std::size_t CommandPool::budget(WorkKind kind) const {
  // Of 8 workers: 3 each for batches and connection work, 2 for transfers,
  // and 5 for all three together, so 3 are always left to interactive calls.
  // A smaller pool keeps at least one for them, and one for each kind.
  const std::size_t shared = shared_budget();
  switch (kind) {
    case WorkKind::batch:
    case WorkKind::connection:
      return std::min<std::size_t>(3, shared);
    case WorkKind::transfer:
      return std::min<std::size_t>(2, shared);
    case WorkKind::instant:
    case WorkKind::interactive:
      break;
  }
  return workers_;
}

std::size_t CommandPool::shared_budget() const {
  const std::size_t kept_for_interactive = std::max<std::size_t>(1, (workers_ + 1) / 3);
  return workers_ > kept_for_interactive ? workers_ - kept_for_interactive : 1;
}

void CommandPool::submit(std::string name, nlohmann::json args, Reply reply) {
  const WorkKind kind = work_kind_of(name);
  {
    std::lock_guard lock(mutex_);
    auto& queue = kind == WorkKind::instant ? quick_ : general_;
    queue.push_back({std::move(name), std::move(args), std::move(reply), kind});
  }
  // Every worker may be the one that can take it (the reserved one cannot
  // take a general call), so wake them all; they are few.
  ready_.notify_all();
}

std::optional<CommandPool::Next> CommandPool::next_call(bool reserved) {
  if (!quick_.empty()) return Next{true, quick_.begin()};
  if (reserved) return std::nullopt;
  std::size_t budgeted = 0;
  for (std::size_t k = 0; k < running_.size(); ++k)
    if (is_budgeted(static_cast<WorkKind>(k))) budgeted += running_[k];
  for (auto it = general_.begin(); it != general_.end(); ++it) {
    if (!is_budgeted(it->kind)) return Next{false, it};
    if (running_[index_of(it->kind)] < budget(it->kind) && budgeted < shared_budget()) return Next{false, it};
  }
  return std::nullopt;
}

void CommandPool::run(bool reserved) {
  while (true) {
    Call call;
    bool counted = false;
    {
      std::unique_lock lock(mutex_);
      std::optional<Next> next;
      // When stopping, a call over its budget still waits for its turn: the
      // calls of its kind that run will end and wake us.
      ready_.wait(lock, [&] {
        next = next_call(reserved);
        return next.has_value() || (stopping_ && quick_.empty() && (reserved || general_.empty()));
      });
      if (!next) return;
      auto& queue = next->quick ? quick_ : general_;
      call = std::move(*next->at);
      queue.erase(next->at);
      counted = !next->quick;
      if (counted) ++running_[index_of(call.kind)];
    }
    auto result = table_.dispatch(call.name, call.args, state_);
    call.reply(std::move(result));
    if (counted) {
      {
        std::lock_guard lock(mutex_);
        --running_[index_of(call.kind)];
      }
      // Room for a call that waited for its budget.
      ready_.notify_all();
    }
  }
}

}  // namespace kx

#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/bridge/records.h"
#include "platform/process.h"

namespace kx {

// One started scrcpy: the process and the record reported for it.
struct SessionEntry {
  std::unique_ptr<platform::Child> child;
  Session record;
};

// Every session started during this run, and the counter that numbers them.
// The two have separate locks.
struct SessionRegistry {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, SessionEntry> entries;

  std::mutex id_mutex;
  std::uint32_t last_id = 0;
};

}  // namespace kx

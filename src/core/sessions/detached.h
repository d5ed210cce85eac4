#pragma once
#include <expected>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace kx {

// Runs fn on a thread of its own that nobody joins: session threads end by
// themselves and nothing waits for them. The error says why the thread could
// not be created (fn is then dropped without running).
template <typename Fn>
std::expected<void, std::string> start_detached(Fn&& fn) {
  try {
    std::thread(std::forward<Fn>(fn)).detach();
    return {};
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace kx

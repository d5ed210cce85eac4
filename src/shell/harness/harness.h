#pragma once
// The window as a measuring or testing harness runs it: the product's window,
// page and event pump, plus a handle on the running page once it has its first
// answer. Only the window's test probe and the benchmarks link this
// (kx_shell_harness); the kestrix program does not carry it.
#include <expected>
#include <functional>
#include <string>

#include "shell/shell.h"

namespace kx::shell::harness {

// What a harness may do with the running page (UI thread only).
class PageControl {
 public:
  virtual ~PageControl() = default;
  // Runs the body of an async function in the page; the result is its value
  // as JSON text, or the script's error.
  virtual void run_async_script(std::string body,
                                std::function<void(std::expected<std::string, std::string>)> done) = 0;
  // The address of the document the view shows now.
  virtual std::string uri() const = 0;
  virtual void quit() = 0;
};

struct Hooks {
  // Once, on the UI thread, after the page has run the answer to its first call.
  std::function<void(PageControl&)> first_call_settled;
};

// kx::shell::run with `hooks`.
int run(const WindowSettings& settings, const CommandTable& commands, AppState& state, EventQueue& events, Hooks hooks);

}  // namespace kx::shell::harness

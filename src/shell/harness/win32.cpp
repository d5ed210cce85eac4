// kx::shell::harness::run on Windows. WebView2 does not wait for a script's
// promise, so the result is left in the page and fetched by polling until it
// is there (or the page went away).
#include <windows.h>

#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/win32/wide.h"
#include "shell/harness/harness.h"
#include "shell/win32/app.h"
#include "shell/win32/com.h"
#include "shell/win32/web_view.h"

namespace kx::shell::harness {

namespace {

using ScriptDone = std::function<void(std::expected<std::string, std::string>)>;

class Win32PageControl final : public PageControl {
 public:
  explicit Win32PageControl(win32::WindowAccess& window) : window_(window) {}

  void run_async_script(std::string body, ScriptDone done) override {
    const std::uint64_t id = next_id_++;
    const std::string slot = "window.__kxProbe[" + std::to_string(id) + "]";
    const std::string script = "window.__kxProbe = window.__kxProbe || {}; (async () => {" + body +
                               "\n})().then(v => { " + slot +
                               " = {ok: true, value: JSON.stringify(v === undefined ? null : v)}; }, " + "e => { " +
                               slot + " = {ok: false, value: String(e)}; }); null;";
    window_.host().run_script(script, {});
    poll(id, window_.page().document(), std::move(done));
  }

  std::string uri() const override { return win32::current_source(window_.view()); }

  void quit() override { ::DestroyWindow(window_.hwnd()); }

 private:
  void poll(std::uint64_t id, std::string document, ScriptDone done) {
    if (window_.page().document() != document || window_.view() == nullptr) {
      done(std::unexpected(std::string("the page went away before the script finished")));
      return;
    }
    const std::string slot = "window.__kxProbe && window.__kxProbe[" + std::to_string(id) + "]";
    const std::string take = "(() => { const r = " + slot + "; if (r) delete window.__kxProbe[" + std::to_string(id) +
                             "]; return r || null; })()";
    auto handler = KX_HANDLER(
        ICoreWebView2ExecuteScriptCompletedHandler,
        [this, id, document, done](HRESULT hr, LPCWSTR json) mutable -> HRESULT {
          nlohmann::json result = nullptr;
          if (SUCCEEDED(hr) && json != nullptr) result = nlohmann::json::parse(platform::narrow(json), nullptr, false);
          if (result.is_object() && result.contains("ok") && result.contains("value")) {
            const std::string value = result["value"].is_string() ? result["value"].get<std::string>() : "null";
            if (result["ok"] == true)
              done(value);
            else
              done(std::unexpected(value));
            return S_OK;
          }
          window_.host().run_after(
              std::chrono::milliseconds(20),
              [this, id, document, done = std::move(done)]() mutable { poll(id, document, std::move(done)); });
          return S_OK;
        });
    if (FAILED(window_.view()->ExecuteScript(platform::wide(take).c_str(), handler.get())))
      done(std::unexpected(std::string("the script cannot be run")));
  }

  win32::WindowAccess& window_;
  std::uint64_t next_id_ = 1;
};

}  // namespace

int run(const WindowSettings& settings, const CommandTable& commands, AppState& state, EventQueue& events,
        Hooks hooks) {
  return win32::run_window(settings, commands, state, events, [hooks](win32::WindowAccess& window) {
    if (!hooks.first_call_settled) return;
    // Lives as long as the process, as the window does.
    auto* control = new Win32PageControl(window);
    window.page().on_first_settle([hook = hooks.first_call_settled, control] { hook(*control); });
  });
}

}  // namespace kx::shell::harness

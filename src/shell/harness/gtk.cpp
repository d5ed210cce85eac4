// kx::shell::harness::run on GTK: the page is reached through the web view's
// own script calls, which wait for an async function's promise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/app.h"
#include "shell/harness/harness.h"

namespace kx::shell::harness {

namespace {

using ScriptDone = std::function<void(std::expected<std::string, std::string>)>;

class GtkPageControl final : public PageControl {
 public:
  explicit GtkPageControl(WebKitWebView* view) : view_(view) {}

  void run_async_script(std::string body, ScriptDone done) override {
    auto* boxed = new ScriptDone(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* callback = static_cast<ScriptDone*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (value == nullptr) {
            (*callback)(std::unexpected(std::string(error ? error->message : "script failed")));
            if (error) g_error_free(error);
          } else {
            gchar* json = jsc_value_to_json(value, 0);
            (*callback)(std::string(json ? json : "null"));
            g_free(json);
            g_object_unref(value);
          }
          delete callback;
        },
        boxed);
  }

  std::string uri() const override {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }

  void quit() override { gtk_main_quit(); }

 private:
  WebKitWebView* view_;
};

}  // namespace

int run(const WindowSettings& settings, const CommandTable& commands, AppState& state, EventQueue& events,
        Hooks hooks) {
  return gtk::run_window(settings, commands, state, events, [hooks](WebKitWebView* view, PageHost& page) {
    if (!hooks.first_call_settled) return;
    // Lives as long as the process, as the view does.
    auto* control = new GtkPageControl(view);
    page.on_first_settle([hook = hooks.first_call_settled, control] { hook(*control); });
  });
}

}  // namespace kx::shell::harness

#include "shell/gtk/bridge.h"

#include <cstdio>

#include "core/json.h"
#include "shell/gtk/pickers.h"
#include "shell/gtk/theme.h"
#include "shell/gtk/ui_thread.h"
#include "shell/shell_args.h"
#include "shell/theme.h"

namespace kx::shell::gtk {

namespace {

constexpr const char* kHandlerName = "kestrix";

std::string answer_script(std::uint64_t id, const std::string& cmd, std::optional<CommandResult> result) {
  if (!result) return settle_error_script(id, unknown_command_text(cmd));
  if (!*result) return settle_error_script(id, result->error());
  return settle_script(id, true, to_json_text(**result));
}

std::string pick_script(std::uint64_t id, const std::optional<std::string>& path) {
  return settle_script(id, true, path ? to_json_text(Json(*path)) : "null");
}

}  // namespace

Bridge::Bridge(WebKitWebView* view, GtkWindow* window, const CommandTable& commands, AppState& state, EventPump& events)
    : view_(view), window_(window), events_(events), commands_(commands, state) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  // Connected before registering, so that no message can arrive unheard.
  g_signal_connect(content, "script-message-received::kestrix", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler(content, kHandlerName);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

void Bridge::on_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  // The page posts JSON text; anything else is not a call of ours.
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  static_cast<Bridge*>(self)->receive(text);
  g_free(text);
}

void Bridge::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* bridge = static_cast<Bridge*>(self);
  ++bridge->page_;
  bridge->events_.forget_listeners();
  // Now, and only now, the view's address is the document's own.
  const char* uri = webkit_web_view_get_uri(view);
  bridge->document_ = uri != nullptr ? uri : "";
}

void Bridge::receive(std::string_view text) {
  // WebKitGTK does not say which frame posted; the document in the view must be
  // the page, and the page's CSP (frame-src 'none') with the navigation policy
  // keeps any other document out of it. The document is the one last
  // committed: the view's address already names a requested load before the
  // policy has refused it, while the page is still the document.
  if (!is_page_uri(document_)) {
    std::fprintf(stderr, "kestrix: ignored a message from %s\n",
                 document_.empty() ? "(no document)" : document_.c_str());
    return;
  }
  auto call = parse_call(text);
  if (!call) {
    if (call.error().id)
      settle(page_, settle_error_script(*call.error().id, call.error().error));
    else
      std::fprintf(stderr, "kestrix: ignored a message: %s\n", call.error().error.c_str());
    return;
  }
  if (is_shell_function(call->cmd)) return call_shell_function(*call);

  const auto page = page_;
  commands_.submit(
      call->cmd, std::move(call->args),
      [this, page, id = call->id, cmd = call->cmd](std::optional<CommandResult> result) {
        // On a command worker: build the script here, deliver it on the UI thread.
        post_to_ui([this, page, script = answer_script(id, cmd, std::move(result))] { settle(page, script); });
      });
}

void Bridge::call_shell_function(const Call& call) {
  const auto page = page_;
  const auto id = call.id;
  const auto reject = [&](const std::string& error) { settle(page, settle_error_script(id, error)); };
  if (call.cmd == "shell:listen") {
    auto event = listen_event_arg(call.args);
    if (!event) return reject(event.error());
    events_.listen(std::move(*event));
    return settle(page, settle_script(id, true, "null"));
  }
  // Pickers answer later, from the dialog's response; the call waits till then.
  if (call.cmd == "shell:pick_folder") {
    auto title = folder_pick_arg(call.args);
    if (!title) return reject(title.error());
    return pick_folder(window_, *title,
                       [this, page, id](std::optional<std::string> path) { settle(page, pick_script(id, path)); });
  }
  if (call.cmd == "shell:pick_file") {
    auto request = file_pick_args(call.args);
    if (!request) return reject(request.error());
    return pick_file(window_, *request,
                     [this, page, id](std::optional<std::string> path) { settle(page, pick_script(id, path)); });
  }
  if (call.cmd == "shell:theme") {
    auto dark = theme_dark_arg(call.args);
    if (!dark) return reject(dark.error());
    apply_theme(view_, *dark);
    remember_theme(*dark);
    return settle(page, settle_script(id, true, "null"));
  }
  reject(unknown_command_text(call.cmd));
}

void Bridge::settle(std::uint64_t page, const std::string& script) {
  if (page != page_) return;
  const bool first = !settled_once_;
  settled_once_ = true;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, first ? on_settled : nullptr, first ? this : nullptr);
}

void Bridge::on_settled(GObject* view, GAsyncResult* result, gpointer self) {
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
    g_object_unref(value);
  auto* bridge = static_cast<Bridge*>(self);
  if (bridge->first_settle_) bridge->first_settle_();
}

}  // namespace kx::shell::gtk

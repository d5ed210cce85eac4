// The yardstick for the window's start-up and round-trip figures: the least a
// GTK 3 + WebKitGTK program does to show a page from a custom scheme that
// posts one message and gets an answer. Same toolkit, same rendering setting
// (no hardware acceleration); no command thread, no asset table.
//
//   kx-bench-empty-view startup TRACE_FILE   appends the monotonic clock (ns) once the
//                                            first answer has run, and when the page
//                                            first painted, to TRACE_FILE
//   kx-bench-empty-view roundtrip N          N sequential round trips timed in the
//                                            page; prints {"calls":N,"total_ms":…}
#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "paint_probe.js.h"

namespace {

constexpr const char* kIndex =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>empty</title>"
    "<script type=\"module\" src=\"/main.js\"></script></head><body>empty</body></html>";
constexpr const char* kScript =
    "window.__settle = () => {};\n"
    "window.webkit.messageHandlers.bench.postMessage(JSON.stringify({ id: 1, cmd: 'ping', args: {} }));\n";
constexpr const char* kRoundTrips = R"JS(
const h = window.webkit.messageHandlers.bench;
let done = null;
window.__settle = () => done();
// The page's clock is coarse (1 ms), so the whole run is timed, not each call.
const t0 = performance.now();
for (let i = 0; i < COUNT; i++)
  await new Promise((res) => { done = res; h.postMessage(JSON.stringify({ id: 2 + i, cmd: 'ping', args: {} })); });
return { calls: COUNT, total_ms: performance.now() - t0 };
)JS";

std::string mode;
std::string trace_file;
int count = 0;
bool first = true;
GApplication* application = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  const bool script = path == "/main.js";
  const char* body = script ? kScript : kIndex;
  GInputStream* stream =
      g_memory_input_stream_new_from_data(body, static_cast<gssize>(std::char_traits<char>::length(body)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, -1, script ? "text/javascript" : "text/html");
  g_object_unref(stream);
}

void round_trips_done(GObject* view, GAsyncResult* result, gpointer) {
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    gchar* json = jsc_value_to_json(value, 0);
    std::printf("%s\n", json);
    g_free(json);
    g_object_unref(value);
  }
  g_application_quit(application);
}

long long first_call_ns = 0;

void first_paint_known(GObject* view, GAsyncResult* result, gpointer) {
  std::string painted = "null";
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    gchar* json = jsc_value_to_json(value, 0);
    if (json != nullptr) painted = json;
    g_free(json);
    g_object_unref(value);
  }
  std::ofstream(trace_file, std::ios::app)
      << "{\"first_call_monotonic_ns\":" << first_call_ns << ",\"first_paint_epoch_ms\":" << painted << "}\n";
}

void first_answer_ran(GObject* view, GAsyncResult* result, gpointer) {
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
    g_object_unref(value);
  if (mode == "startup") {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    first_call_ns = static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), kFirstPaintScript, -1, nullptr, nullptr,
                                                   nullptr, nullptr, first_paint_known, nullptr);
    return;
  }
  std::string body = kRoundTrips;
  for (auto at = body.find("COUNT"); at != std::string::npos; at = body.find("COUNT"))
    body.replace(at, 5, std::to_string(count));
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, round_trips_done, nullptr);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer view) {
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
  const auto call = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  const std::string script = "window.__settle(" + call["id"].dump() + ",true,true);";
  const bool is_first = first;
  first = false;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr, nullptr,
                                      is_first ? first_answer_ran : nullptr, nullptr);
}

void activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 780);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  WebKitSettings* settings = webkit_settings_new_with_settings("hardware-acceleration-policy",
                                                               WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), view);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "bench://page/");
  gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
  mode = argc >= 2 ? argv[1] : "";
  if (mode == "startup" && argc == 3) {
    trace_file = argv[2];
  } else if (mode == "roundtrip" && argc == 3 && (count = std::atoi(argv[2])) > 0) {
  } else {
    std::fputs("usage: kx-bench-empty-view startup TRACE_FILE | roundtrip N\n", stderr);
    return 64;
  }
  if (!gtk_init_check(nullptr, nullptr)) return 101;
  GtkApplication* app = gtk_application_new("dev.kestrix.BenchEmptyView", G_APPLICATION_NON_UNIQUE);
  application = G_APPLICATION(app);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  char* args[] = {argv[0], nullptr};
  return g_application_run(application, 1, args);
}

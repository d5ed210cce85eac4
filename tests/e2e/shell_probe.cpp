// kx-shell-probe: the real window, page and transport, driven from inside.
// Once the page has its first answer, a script runs in the page that talks to
// the shell the way the page's transport does, and the outcome is checked.
//
//   kx-shell-probe check          transport, events, CSP and navigation checks;
//                                 exit 0 when all hold, 1 otherwise
//   kx-shell-probe roundtrip N    N sequential calls of selftest_enabled timed in
//                                 the page; prints {"calls":N,"total_ms":…,"page":{…}}
//   kx-shell-probe dark           switches the page to the dark theme with its own
//                                 toggle, as a user would, so the choice is saved
//
// Needs a display; with KX_SELFTEST etc. the page behaves as in the product.
// The check mode puts a simulated adb and scrcpy in a folder of its own and
// points SCRCPY_DIR there.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "core/json.h"
#include "shell/shell.h"

namespace {

using nlohmann::json;

constexpr int kEvents = 20000;

// Page-side helpers shared by both modes: calls with ids far above the page's
// own, settled by a wrapper around window.__kestrix.settle.
constexpr const char* kPrelude = R"JS(
const k = window.__kestrix;
const post = (m) => window.webkit.messageHandlers.kestrix.postMessage(m);
const pending = new Map();
const pageSettle = k.settle, pageEvents = k.events;
let nextId = 1e12;
k.settle = (id, ok, value) => {
  const p = pending.get(id);
  if (!p) return pageSettle.call(k, id, ok, value);
  pending.delete(id);
  p({ ok, value });
};
const raw = (text, id) => new Promise((resolve) => { pending.set(id, resolve); post(text); });
const call = (cmd, args) => { const id = nextId++; return raw(JSON.stringify({ id, cmd, args }), id); };
const restore = () => { k.settle = pageSettle; k.events = pageEvents; };
)JS";

constexpr const char* kChecks = R"JS(
const r = {};
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(`${e.violatedDirective} ${e.blockedURI}`));
r.unknown = await call('no_such_command', {});
r.caseDiffers = await call('Get_Paths', {});
r.badCmd = await raw(JSON.stringify({ id: nextId, cmd: 5 }), nextId++);
r.badArgs = await call('stop_session', { id: '3' });
r.listenBad = await call('shell:listen', {});
r.shellUnknown = await call('shell:nope', {});
r.pickFileBad = await call('shell:pick_file', { title: 'x', filters: 'apk' });

// A call that waits holds back no other: while adb waits 10 s to connect, the
// listing, the device facts and the command preview answer, each on its own.
let slowDone = false;
const slow = call('adb_connect', { addr: '10.0.0.99:5555' }).then((a) => { slowDone = true; return a; });
r.whileWaiting = [];
for (const [cmd, args] of [['list_devices', {}], ['device_info', { serial: 'S1' }],
                           ['build_command', { serial: 'S1', args: ['-m', '1024'] }]]) {
  const t = performance.now();
  const a = await call(cmd, args);
  r.whileWaiting.push({ cmd, ok: a.ok, ms: Math.round(performance.now() - t), slowPending: !slowDone });
}
// Answers come as each call finishes, not in the order of the calls.
const order = [];
await Promise.all([
  call('probe_sleep', { ms: 400 }).then(() => order.push(1)),
  call('selftest_enabled', {}).then(() => order.push(2)),
]);
r.order = order;
// A call whose text holds a lone surrogate is still answered, under its id.
r.loneSurrogate = await call('adb_connect', { addr: 'a\ud800' });
// So is a call nested beyond the bridge's limit.
r.deep = await raw('{"id":' + nextId + ',"cmd":"get_paths","args":{"x":' + '['.repeat(100000) + ']'.repeat(100000) + '}}', nextId++);

// Events: only the subscribed name arrives, all of it, in order, in batches.
const got = [];
let batches = 0, maxBatch = 0, foreign = 0;
k.events = (items) => {
  batches++;
  maxBatch = Math.max(maxBatch, items.length);
  for (const it of items) { if (it.event === 'probe') got.push(it.payload.n); else foreign++; }
};
r.listen = await call('shell:listen', { event: 'probe' });
r.emit = await call('probe_emit', { count: COUNT });
const deadline = performance.now() + 30000;
while (got.length < COUNT && performance.now() < deadline) await new Promise((res) => setTimeout(res, 20));
r.events = { count: got.length, inOrder: got.every((n, i) => n === i), batches, maxBatch, foreign };

// The page's Content-Security-Policy is in force.
try { eval('1'); r.eval = 'ran'; } catch (e) { r.eval = 'blocked'; }
window.__probeInline = false;
const s = document.createElement('script');
s.textContent = 'window.__probeInline = true';
document.head.appendChild(s);
await new Promise((res) => setTimeout(res, 50));
r.inlineScript = window.__probeInline;
const frame = document.createElement('iframe');
frame.src = '/index.html';
document.body.appendChild(frame);
await new Promise((res) => setTimeout(res, 300));
frame.remove();
r.frameBlocked = violations.some((v) => v.startsWith('frame-src '));
const index = await fetch('/index.html');
r.headers = { type: index.headers.get('content-type'), csp: index.headers.get('content-security-policy'),
              nosniff: index.headers.get('x-content-type-options') };
r.missing = await fetch('/no-such-file.js').then((res) => res.status, () => 'refused');
r.windowOpen = window.open('kestrix://app/') === null ? 'refused' : 'opened';

// Pickers: the call waits for the dialog, which the native side of the probe answers.
r.pickCancelled = await call('shell:pick_folder', { title: '选择 scrcpy 目录' });
r.pickFolder = await call('shell:pick_folder', { title: '选择 scrcpy 目录' });
r.pickFile = await call('shell:pick_file', { title: '选择要安装的 APK', filters: [{ name: 'APK', extensions: ['apk'] }] });
// Besides the three the probe provoked (eval, inline script, frame), the page
// itself must not run into its own policy while it works.
r.otherViolations = violations.filter((v) => !/^(script-src(-elem)? (eval|inline)|frame-src .*)$/.test(v));
r.provoked = violations.length - r.otherViolations.length;
r.slow = await slow;
restore();
return r;
)JS";

constexpr const char* kRoundTrips = R"JS(
// Where the page's start went: its module script runs between the end of
// parsing and DOMContentLoaded; this script runs right after the first answer.
const nav = performance.getEntriesByType('navigation')[0];
const page = nav ? { script_ms: nav.domContentLoadedEventStart - nav.domInteractive,
                     navigation_to_first_answer_ms: performance.now() - nav.startTime } : null;
// The page's clock is coarse (1 ms), so the whole run is timed, not each call.
const t0 = performance.now();
for (let i = 0; i < COUNT; i++) await call('selftest_enabled', {});
const total = performance.now() - t0;
restore();
return { calls: COUNT, total_ms: total, page };
)JS";

constexpr const char* kDarkTheme = R"JS(
if (document.documentElement.dataset.theme !== 'dark') document.querySelector('button[aria-label="切换主题"]').click();
// The page tells the shell; give that call time to arrive.
await new Promise((res) => setTimeout(res, 500));
restore();
return document.documentElement.dataset.theme;
)JS";

std::string with_count(std::string script, int count) {
  for (auto at = script.find("COUNT"); at != std::string::npos; at = script.find("COUNT"))
    script.replace(at, 5, std::to_string(count));
  return script;
}

int failures = 0;

// Answers the pickers the page opens, the way a user would: cancels the
// first, chooses a folder in the second and a file in the third. Records what
// each dialog offered.
struct PickerUser {
  std::filesystem::path folder;
  std::filesystem::path file;
  int answered = 0;
  bool choosing = false;
  json seen = json::array();

  static GtkFileChooserDialog* open_dialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooserDialog* found = nullptr;
    for (GList* w = windows; w != nullptr; w = w->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found = GTK_FILE_CHOOSER_DIALOG(w->data);
    g_list_free(windows);
    return found;
  }

  // One step per tick, so the dialog has loaded its folder before it is answered.
  bool tick() {
    GtkFileChooserDialog* dialog = open_dialog();
    if (dialog == nullptr) return answered < 3;
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    if (answered > 0 && !choosing) {
      json filters = json::array();
      GSList* list = gtk_file_chooser_list_filters(chooser);
      for (GSList* f = list; f != nullptr; f = f->next)
        filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
      g_slist_free(list);
      seen.push_back({{"title", gtk_window_get_title(GTK_WINDOW(dialog))},
                      {"folder_mode", gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER},
                      {"filters", filters}});
      if (answered == 1)
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
      else
        gtk_file_chooser_set_filename(chooser, file.c_str());
      choosing = true;
      return true;
    }
    gtk_dialog_response(GTK_DIALOG(dialog), answered == 0 ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
    ++answered;
    choosing = false;
    return answered < 3;
  }
};
PickerUser picker_user;

void expect(bool ok, const std::string& what, const json& seen) {
  std::printf("%s %s%s\n", ok ? "ok  " : "FAIL", what.c_str(), ok ? "" : ("   seen: " + seen.dump()).c_str());
  if (!ok) ++failures;
}

json rejected(const std::string& text) {
  return {{"ok", false}, {"value", text}};
}

void check(const json& r) {
  expect(r["unknown"] == rejected("unknown command: no_such_command"), "an unknown name is rejected by the shell",
         r["unknown"]);
  expect(r["caseDiffers"] == rejected("unknown command: Get_Paths"), "names are case-sensitive", r["caseDiffers"]);
  expect(r["badCmd"] == rejected("invalid call: \"cmd\" must be a string"), "a call without a name is rejected",
         r["badCmd"]);
  expect(r["badArgs"]["ok"] == false && r["badArgs"]["value"].get<std::string>().find("`id`") != std::string::npos,
         "argument errors of commands reach the page", r["badArgs"]);
  expect(r["listenBad"] == rejected("invalid args `event` for command `shell:listen`: missing required key"),
         "shell:listen needs an event name", r["listenBad"]);
  expect(r["shellUnknown"] == rejected("unknown command: shell:nope"), "unknown shell functions are rejected",
         r["shellUnknown"]);
  expect(r["pickFileBad"]["ok"] == false, "shell:pick_file checks its filters", r["pickFileBad"]);
  bool none_held = r["whileWaiting"].size() == 3;
  for (const auto& w : r["whileWaiting"])
    none_held = none_held && w["ok"] == true && w["slowPending"] == true && w["ms"].get<double>() < 5000;
  expect(none_held, "listing, facts and preview answer while adb waits to connect", r["whileWaiting"]);
  std::printf("     answer times while adb waits: %s\n", r["whileWaiting"].dump().c_str());
  expect(r["slow"] == json({{"ok", true}, {"value", "connect 10.0.0.99:5555\n"}}), "the slow connection answers too",
         r["slow"]);
  expect(r["order"] == json::array({2, 1}), "answers come as each call finishes", r["order"]);
  expect(r["loneSurrogate"] == rejected("invalid args `addr` for command `adb_connect`: holds a lone UTF-16 surrogate"),
         "a call with a lone surrogate gets the argument error", r["loneSurrogate"]);
  expect(r["deep"] == rejected("invalid call: nested deeper than 64 levels"), "deep nesting is refused", r["deep"]);
  expect(r["listen"] == json({{"ok", true}, {"value", nullptr}}), "shell:listen answers null", r["listen"]);
  const auto& ev = r["events"];
  expect(ev["count"] == kEvents && ev["inOrder"] == true, "every subscribed event arrives, in order", ev);
  expect(ev["foreign"] == 0, "events nobody listens to are not delivered", ev);
  expect(ev["maxBatch"].get<int>() <= 1000 && ev["batches"].get<int>() < kEvents / 10,
         "events arrive in capped batches", ev);
  expect(r["eval"] == "blocked", "eval is refused", r["eval"]);
  expect(r["inlineScript"] == false, "inline scripts do not run", r["inlineScript"]);
  expect(r["frameBlocked"] == true, "no document, not even the page's own, loads in a frame", r["frameBlocked"]);
  expect(r["provoked"] == 3 && r["otherViolations"].empty(), "the page works within its policy",
         {{"provoked", r["provoked"]}, {"other", r["otherViolations"]}});
  const auto& h = r["headers"];
  expect(h["type"] == "text/html; charset=utf-8" && h["nosniff"] == "nosniff" &&
             h["csp"].get<std::string>().find("script-src 'self'") != std::string::npos &&
             h["csp"].get<std::string>().find("frame-src 'none'") != std::string::npos,
         "files are served with type, nosniff and CSP", h);
  expect(r["missing"] != 200, "a file that is not in the page is not served", r["missing"]);
  expect(r["windowOpen"] == "refused", "new windows are refused", r["windowOpen"]);
  expect(r["pickCancelled"] == json({{"ok", true}, {"value", nullptr}}), "a cancelled picker answers null",
         r["pickCancelled"]);
  expect(r["pickFolder"] == json({{"ok", true}, {"value", picker_user.folder.string()}}),
         "the folder picker answers the chosen folder", r["pickFolder"]);
  expect(r["pickFile"] == json({{"ok", true}, {"value", picker_user.file.string()}}),
         "the file picker answers the chosen file", r["pickFile"]);
  const json folder_dialog = {{"title", "选择 scrcpy 目录"}, {"folder_mode", true}, {"filters", json::array()}};
  const json file_dialog = {{"title", "选择要安装的 APK"}, {"folder_mode", false}, {"filters", {"APK"}}};
  expect(picker_user.seen == json::array({folder_dialog, file_dialog}), "the pickers show the page's title and filters",
         picker_user.seen);
}

// The product's commands plus two that let the page side of the probe make
// the backend slow or noisy on request.
kx::CommandTable probe_commands() {
  kx::CommandTable table = kx::command_table();
  table.add("probe_sleep", [](const kx::Args& args, kx::AppState&) -> kx::CommandResult {
    KX_TRY_ARG(ms, args.u32("ms"));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return kx::Json(nullptr);
  });
  table.add("probe_emit", [](const kx::Args& args, kx::AppState& state) -> kx::CommandResult {
    KX_TRY_ARG(count, args.u32("count"));
    // From a thread of its own, like a session's reader, with an event
    // nobody listens to between the others.
    std::thread([&events = state.events, count] {
      for (std::uint32_t i = 0; i < count; ++i) {
        events.emit("probe", "{\"n\":" + std::to_string(i) + "}");
        if (i % 7 == 0) events.emit("probe-unheard", "{}");
      }
    }).detach();
    return kx::Json(nullptr);
  });
  return table;
}

// A scrcpy folder whose adb waits 10 s to connect and answers everything
// else at once, echoing its arguments.
void install_fake_tools() {
  namespace fs = std::filesystem;
  const fs::path tools = fs::temp_directory_path() / "probe-tools";
  fs::create_directories(tools);
  for (const char* name : {"adb", "scrcpy"})
    fs::copy_file(KX_FAKE_TOOL, tools / name, fs::copy_options::overwrite_existing);
  const json scenario = {{"rules",
                          {{{"args", {"connect", "10.0.0.99:5555"}}, {"delay_ms", 10000}, {"echo_args", true}},
                           {{"args", {"devices", "-l"}}, {"stdout", "List of devices attached\nS1 device\n"}}}},
                         {"default", {{"echo_args", true}}}};
  std::ofstream(tools / "adb.scenario.json") << scenario.dump();
  ::setenv("SCRCPY_DIR", tools.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  const int count = argc >= 3 ? std::atoi(argv[2]) : 0;
  if (!((mode == "check" || mode == "dark") && argc == 2) && !(mode == "roundtrip" && argc == 3 && count > 0)) {
    std::fputs("usage: kx-shell-probe check | roundtrip N | dark\n", stderr);
    return 64;
  }
  if (mode == "check") install_fake_tools();
  kx::EventQueue events;
  kx::AppState state(events);
  const kx::CommandTable table = probe_commands();
  bool finished = false;

  kx::shell::Hooks hooks;
  hooks.first_call_settled = [&](kx::shell::PageControl& page) {
    if (mode == "check") {
      picker_user.folder = std::filesystem::temp_directory_path() / "probe-picks";
      picker_user.file = picker_user.folder / "Base.APK";
      std::filesystem::create_directories(picker_user.folder);
      std::ofstream(picker_user.file) << "not really an APK";
      g_timeout_add(
          150, [](gpointer) -> gboolean { return picker_user.tick() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; }, nullptr);
    }
    const std::string body =
        std::string(kPrelude) +
        (mode == "dark" ? std::string(kDarkTheme)
                        : with_count(mode == "check" ? kChecks : kRoundTrips, mode == "check" ? kEvents : count));
    page.run_async_script(body, [&](std::expected<std::string, std::string> result) {
      if (!result) {
        std::printf("FAIL the probe script: %s\n", result.error().c_str());
        ++failures;
        return page.quit();
      }
      if (mode == "roundtrip" || mode == "dark") {
        std::printf("%s\n", result->c_str());
        finished = true;
        return page.quit();
      }
      check(json::parse(*result));
      // Last: the page cannot be led away from its origin.
      page.run_async_script("location.href = 'https://example.invalid/'; return null;",
                            [&](std::expected<std::string, std::string>) {});
      static auto after_navigation = [&] {
        expect(page.uri().starts_with("kestrix://app/"), "navigation away from the page is refused", page.uri());
        finished = true;
        page.quit();
      };
      g_timeout_add(
          1000, [](gpointer) -> gboolean { return after_navigation(), G_SOURCE_REMOVE; }, nullptr);
    });
  };
  const int status = kx::shell::run(kx::shell::WindowSettings{}, table, state, events, hooks);
  std::fflush(nullptr);
  if (status != 0) std::quick_exit(status);
  if (!finished) std::puts("FAIL the probe did not finish");
  std::quick_exit(finished && failures == 0 ? 0 : 1);
}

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
//
// Every wait has a bound and a name, so a run that goes wrong ends with a
// FAIL line that says what it waited for instead of hanging. In the page,
// each call, fetch and dialog is awaited for a limited time; a wait that runs
// out ends the script with its step and what it waited for. The native side
// answers a dialog only once it shows what was chosen and counts it answered
// only once it has closed. A watchdog thread of its own ends the run when a
// phase outlasts its bound, naming the phase and the page's last step, also
// when the UI thread itself is stuck.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "core/json.h"
#include "shell/harness/harness.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr int kEvents = 20000;

// The bounds of the native side's waits. The whole run stays inside the
// test's 180 s with Xvfb's start (with_xvfb.sh allows it 20 s).
constexpr seconds kRunBudget{150};
constexpr seconds kStartLimit{60};  // window, web process, page and its first answer
constexpr seconds kScriptLimit{100};
constexpr seconds kNavigationLimit{10};
constexpr seconds kCloseLimit{10};
constexpr seconds kDialogLimit{20};  // a dialog, from showing to closed

// Ends the run with a failure that says what it waited for.
[[noreturn]] void give_up(const std::string& what) {
  std::printf("FAIL %s\n", what.c_str());
  std::fflush(nullptr);
  std::quick_exit(1);
}

// Ends the run when what the probe waits for has not happened within its
// bound. On a thread of its own, so that it also ends a run whose UI thread
// is stuck.
class Watchdog {
 public:
  explicit Watchdog(seconds budget) : end_of_run_(Clock::now() + budget) {
    std::thread([this] { watch(); }).detach();
  }

  // From now on the probe waits for `what`, for at most `limit` and never
  // beyond the run's budget.
  void wait_for(std::string what, seconds limit) {
    std::lock_guard lock(mutex_);
    what_ = std::move(what);
    since_ = Clock::now();
    deadline_ = std::min(since_ + limit, end_of_run_);
    ++generation_;
    changed_.notify_all();
  }

  // The step the page's script is at (any thread).
  void page_step(std::string step) {
    std::lock_guard lock(mutex_);
    step_ = std::move(step);
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (true) {
      const auto generation = generation_;
      if (generation == 0) {
        changed_.wait(lock, [&] { return generation_ != generation; });
        continue;
      }
      if (changed_.wait_until(lock, deadline_, [&] { return generation_ != generation; })) continue;
      const auto waited = std::chrono::duration_cast<seconds>(Clock::now() - since_).count();
      give_up("waited " + std::to_string(waited) + " s for " + what_ +
              (deadline_ == end_of_run_ ? " (the run's " + std::to_string(kRunBudget.count()) + " s are spent)" : "") +
              (step_.empty() ? "" : "; the page's last step: " + step_));
    }
  }

  const Clock::time_point end_of_run_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;
  std::string what_;
  Clock::time_point since_;
  Clock::time_point deadline_;
  std::string step_;
};

Watchdog& watchdog() {
  static Watchdog dog(kRunBudget);
  return dog;
}

// Page-side helpers shared by the modes: calls with ids far above the page's
// own, settled by a wrapper around window.__kestrix.settle. Every wait goes
// through `within`: when its time runs out the script fails with the step it
// was at and what it waited for.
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
const CALL_MS = 20000, FETCH_MS = 10000;
let step = 'start';
// Names the step the script is at, here and for the native side's watchdog
// (its answer goes to the page's own settle, which ignores it).
const at = (name) => {
  step = name;
  post(JSON.stringify({ id: nextId++, cmd: 'probe_step', args: { name } }));
};
const within = (ms, what, promise) => {
  const where = step;
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${where}: waited ${ms / 1000} s for ${what}`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
};
const send = (text, id) => new Promise((resolve) => { pending.set(id, resolve); post(text); });
const raw = (text, id, what, ms = CALL_MS) => within(ms, what, send(text, id));
const call = (cmd, args, ms = CALL_MS) => {
  const id = nextId++;
  return raw(JSON.stringify({ id, cmd, args }), id, `the answer to ${cmd}`, ms);
};
const restore = () => { k.settle = pageSettle; k.events = pageEvents; };
)JS";

constexpr const char* kChecks = R"JS(
const r = {};
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(`${e.violatedDirective} ${e.blockedURI}`));
at('rejected calls');
r.unknown = await call('no_such_command', {});
r.caseDiffers = await call('Get_Paths', {});
r.badCmd = await raw(JSON.stringify({ id: nextId, cmd: 5 }), nextId++, 'the answer to a call without a name');
r.badArgs = await call('stop_session', { id: '3' });
r.listenBad = await call('shell:listen', {});
r.shellUnknown = await call('shell:nope', {});
r.pickFileBad = await call('shell:pick_file', { title: 'x', filters: 'apk' });

// A call that waits holds back no other: while adb waits 10 s to connect, the
// listing, the device facts and the command preview answer, each on its own.
at('calls while a slow one waits');
let slowDone = false;
const slow = call('adb_connect', { addr: '10.0.0.99:5555' }, 60000).then((a) => { slowDone = true; return a; });
r.whileWaiting = [];
for (const [cmd, args] of [['list_devices', {}], ['device_info', { serial: 'S1' }],
                           ['build_command', { serial: 'S1', args: ['-m', '1024'] }]]) {
  const t = performance.now();
  const a = await call(cmd, args);
  r.whileWaiting.push({ cmd, ok: a.ok, ms: Math.round(performance.now() - t), slowPending: !slowDone });
}
// Answers come as each call finishes, not in the order of the calls.
at('answers in the order calls finish');
const order = [];
await Promise.all([
  call('probe_sleep', { ms: 400 }).then(() => order.push(1)),
  call('selftest_enabled', {}).then(() => order.push(2)),
]);
r.order = order;
// A call whose text holds a lone surrogate is still answered, under its id.
at('malformed calls');
r.loneSurrogate = await call('adb_connect', { addr: 'a\ud800' });
// So is a call nested beyond the bridge's limit.
r.deep = await raw('{"id":' + nextId + ',"cmd":"get_paths","args":{"x":' + '['.repeat(100000) + ']'.repeat(100000) + '}}',
                  nextId++, 'the answer to a call nested too deep');

// Events: only the subscribed name arrives, all of it, in order, in batches.
// How many arrived within 30 s is part of the result.
at('events');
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
at('content security policy');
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
const index = await within(FETCH_MS, 'the page file /index.html', fetch('/index.html'));
r.headers = { type: index.headers.get('content-type'), csp: index.headers.get('content-security-policy'),
              nosniff: index.headers.get('x-content-type-options') };
r.missing = await within(FETCH_MS, 'the answer for a file the page does not have',
                         fetch('/no-such-file.js').then((res) => res.status, () => 'refused'));
r.windowOpen = window.open('kestrix://app/') === null ? 'refused' : 'opened';

// Pickers: the call waits for the dialog, which the native side of the probe
// answers (and fails the run itself if a dialog does not do as told).
at('pickers');
const PICK_MS = 40000;
r.pickCancelled = await call('shell:pick_folder', { title: '选择 scrcpy 目录' }, PICK_MS);
r.pickFolder = await call('shell:pick_folder', { title: '选择 scrcpy 目录' }, PICK_MS);
r.pickFile = await call('shell:pick_file', { title: '选择要安装的 APK', filters: [{ name: 'APK', extensions: ['apk'] }] },
                        PICK_MS);
// Besides the three the probe provoked (eval, inline script, frame), the page
// itself must not run into its own policy while it works.
r.otherViolations = violations.filter((v) => !/^(script-src(-elem)? (eval|inline)|frame-src .*)$/.test(v));
r.provoked = violations.length - r.otherViolations.length;
at('the slow call');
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
// The page's clock is coarse (1 ms), so the whole run is timed, not each call;
// and bounded as a whole, so that each call costs what it does in the page.
step = 'round trips';
const t0 = performance.now();
await within(60000, 'COUNT answers to selftest_enabled', (async () => {
  for (let i = 0; i < COUNT; i++) {
    const id = nextId++;
    await send(JSON.stringify({ id, cmd: 'selftest_enabled', args: {} }), id);
  }
})());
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
// the second and third offered.
//
// A dialog loads its folder in the background and shows a chosen file only
// once it has; an Open it is not ready for is refused and the dialog stays
// open. So a dialog is answered only once it shows what was chosen, and
// counts as answered only once it has closed (it is answered again while it
// stays open). Each has kDialogLimit from showing to closed.
struct PickerUser {
  struct Pick {
    std::string name;
    GtkResponseType response;
    std::filesystem::path path;  // what to choose; empty: nothing
  };
  std::vector<Pick> picks;
  std::size_t current = 0;
  GtkWidget* dialog = nullptr;  // the one being answered, referenced
  Clock::time_point shown;
  bool answered = false;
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

  // What the picker answers if the dialog is accepted now.
  static std::string shown_path(GtkFileChooser* chooser) {
    gchar* file = gtk_file_chooser_get_filename(chooser);
    std::string path = file ? file : "";
    g_free(file);
    return path;
  }

  // One step per tick. False once every dialog has been answered.
  bool tick() {
    if (current == picks.size()) return false;
    const Pick& pick = picks[current];
    if (dialog == nullptr) {
      GtkFileChooserDialog* found = open_dialog();
      if (found == nullptr) return true;  // not asked for yet; the page bounds that wait
      dialog = GTK_WIDGET(g_object_ref(found));
      shown = Clock::now();
      answered = false;
      if (pick.path.empty()) return true;
      auto* chooser = GTK_FILE_CHOOSER(found);
      json filters = json::array();
      GSList* list = gtk_file_chooser_list_filters(chooser);
      for (GSList* f = list; f != nullptr; f = f->next)
        filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
      g_slist_free(list);
      const bool folder_mode = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
      seen.push_back(
          {{"title", gtk_window_get_title(GTK_WINDOW(found))}, {"folder_mode", folder_mode}, {"filters", filters}});
      if (folder_mode)
        gtk_file_chooser_set_current_folder(chooser, pick.path.c_str());
      else
        gtk_file_chooser_set_filename(chooser, pick.path.c_str());
      return true;
    }
    if (!gtk_widget_get_visible(dialog)) {
      g_object_unref(dialog);
      dialog = nullptr;
      return ++current < picks.size();
    }
    const std::string shows = shown_path(GTK_FILE_CHOOSER(dialog));
    const bool ready = pick.path.empty() || shows == pick.path.string();
    if (Clock::now() - shown > kDialogLimit)
      give_up(pick.name + ": waited " + std::to_string(kDialogLimit.count()) + " s for the dialog to " +
              (!ready     ? "show " + pick.path.string() + " (it shows \"" + shows + "\")"
               : answered ? "close after it was answered"
                          : "be answered"));
    if (ready) {
      gtk_dialog_response(GTK_DIALOG(dialog), pick.response);
      answered = true;
    }
    return true;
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
  expect(r["slow"] == json({{"ok", true}, {"value", "connected to 10.0.0.99:5555\n"}}),
         "the slow connection answers too", r["slow"]);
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
  expect(r["pickFolder"] == json({{"ok", true}, {"value", picker_user.picks.at(1).path.string()}}),
         "the folder picker answers the chosen folder", r["pickFolder"]);
  expect(r["pickFile"] == json({{"ok", true}, {"value", picker_user.picks.at(2).path.string()}}),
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
  // The page's script names each step it comes to, for the watchdog and the log.
  table.add("probe_step", [](const kx::Args& args, kx::AppState&) -> kx::CommandResult {
    KX_TRY_ARG(name, args.string("name"));
    std::printf("     step: %s\n", name.c_str());
    watchdog().page_step(std::move(name));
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
  const json scenario = {
      {"rules",
       {{{"args", {"connect", "10.0.0.99:5555"}}, {"delay_ms", 10000}, {"stdout", "connected to 10.0.0.99:5555\n"}},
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
  // Lines as they are printed: a run ended from outside still shows how far it got.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Watchdog& dog = watchdog();
  dog.wait_for("the page's first call to be answered (window, web process and page starting)", kStartLimit);
  if (mode == "check") install_fake_tools();
  kx::EventQueue events;
  kx::AppState state(events);
  const kx::CommandTable table = probe_commands();
  bool finished = false;

  kx::shell::harness::Hooks hooks;
  hooks.first_call_settled = [&](kx::shell::harness::PageControl& page) {
    dog.wait_for("the page's " + mode + " script to finish", kScriptLimit);
    if (mode == "check") {
      const auto folder = std::filesystem::temp_directory_path() / "probe-picks";
      std::filesystem::create_directories(folder);
      std::ofstream(folder / "Base.APK") << "not really an APK";
      picker_user.picks = {{"the first folder picker (cancelled)", GTK_RESPONSE_CANCEL, {}},
                           {"the second folder picker", GTK_RESPONSE_ACCEPT, folder},
                           {"the file picker", GTK_RESPONSE_ACCEPT, folder / "Base.APK"}};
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
        dog.wait_for("the window to close after the script failed", kCloseLimit);
        return page.quit();
      }
      if (mode == "roundtrip" || mode == "dark") {
        std::printf("%s\n", result->c_str());
        finished = true;
        dog.wait_for("the window to close", kCloseLimit);
        return page.quit();
      }
      check(json::parse(*result));
      // Last: the page cannot be led away from its origin.
      dog.wait_for("the page to be sent away and the check of where it is", kNavigationLimit);
      page.run_async_script("location.href = 'https://example.invalid/'; return null;",
                            [&](std::expected<std::string, std::string>) {});
      static auto after_navigation = [&] {
        expect(page.uri().starts_with("kestrix://app/"), "navigation away from the page is refused", page.uri());
        finished = true;
        dog.wait_for("the window to close", kCloseLimit);
        page.quit();
      };
      g_timeout_add(
          1000, [](gpointer) -> gboolean { return after_navigation(), G_SOURCE_REMOVE; }, nullptr);
    });
  };
  const int status = kx::shell::harness::run(kx::shell::WindowSettings{}, table, state, events, hooks);
  std::fflush(nullptr);
  if (status != 0) std::quick_exit(status);
  if (!finished) std::puts("FAIL the probe did not finish");
  std::quick_exit(finished && failures == 0 ? 0 : 1);
}

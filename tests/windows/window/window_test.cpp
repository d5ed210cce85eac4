// kestrix.exe under Wine against the stand-in web view: what the window asks
// of WebView2 and how it answers what the page and the runtime do.
// (Built when the window is: KX_APP names it.)
#ifdef KX_APP
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>

#include "core/events.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "shell/assets/assets.h"
#include "shell/host/page_files.h"
#include "shell/protocol.h"
#include "support/processes.h"
#include "window/run.h"

namespace kx::test {
namespace {

using nlohmann::json;

const std::string kOrigin(shell::kPageOrigin);
const std::string kStart(shell::kStartUri);

// A call as the page posts it, from `source`.
std::string call(std::uint64_t id, std::string_view cmd, const json& args = json::object(),
                 const std::string& source = kStart) {
  return "message " + source + " " + json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
}

// The script text that settles call `id`, to wait for.
std::string settle_of(std::uint64_t id) {
  return "window.__kestrix.settle(" + std::to_string(id) + ",";
}

// What the page was told about call `id`: {"ok": bool, "value": ...}, or
// nothing when no script settled it.
std::optional<json> settled(const Outcome& outcome, std::uint64_t id) {
  const std::string prefix = settle_of(id);
  for (const auto& script : outcome.all("script")) {
    const std::string text = script["text"];
    if (!text.starts_with(prefix) || !text.ends_with(");")) continue;
    const std::string rest = text.substr(prefix.size(), text.size() - prefix.size() - 2);
    const bool ok = rest.starts_with("true,");
    return json{{"ok", ok}, {"value", json::parse(rest.substr(ok ? 5 : 6))}};
  }
  return std::nullopt;
}

// Every event delivered by the event scripts, in order.
std::vector<json> delivered_events(const Outcome& outcome) {
  constexpr std::string_view kPrefix = "window.__kestrix.events(";
  std::vector<json> out;
  for (const auto& script : outcome.all("script")) {
    const std::string text = script["text"];
    if (!text.starts_with(kPrefix)) continue;
    for (auto& event : json::parse(text.substr(kPrefix.size(), text.size() - kPrefix.size() - 2))) out.push_back(event);
  }
  return out;
}

// Each test's own world: the user's folders (LOCALAPPDATA for the web view's
// data, the temporary folder for the ready log), no scrcpy folder unless the
// test makes one.
class Window : public ::testing::Test {
 protected:
  PrivateEnvironment env;
  fs::path local = env.tmp.path() / "local";
  fs::path temp = env.tmp.path() / "temp";
  ScopedEnv env_local{"LOCALAPPDATA", (fs::create_directories(local), local)};
  ScopedEnv env_temp{"TEMP", (fs::create_directories(temp), temp)};
  ScopedEnv env_tmp{"TMP", temp};
  ScopedEnv env_selftest{"KX_SELFTEST", nullptr};
  fs::path tools = env.tmp.path() / "tools";

  // Runs kestrix.exe through `steps`, which start once the page has loaded
  // and end by closing the window.
  Outcome run(const std::string& steps) {
    WindowRun window(platform::path_from_text(KX_APP));
    window.scenario("wait-loads 1 30\n" + steps + "close\n");
    return window.run(std::chrono::seconds(90));
  }
};

TEST_F(Window, CreatesTheWebViewWithItsArgumentsDataFolderAndSettings) {
  const auto outcome = run("");
  ASSERT_EQ(outcome.trouble(), "");
  EXPECT_EQ(outcome.code, 0u) << outcome.output;

  const auto environment = outcome.all("environment");
  ASSERT_EQ(environment.size(), 1u);
  EXPECT_EQ(environment[0]["arguments"], "--disable-gpu --disable-software-rasterizer --no-sandbox");
  EXPECT_EQ(environment[0]["user_data_folder"], platform::path_text(local / "Kestrix" / "WebView2"));
  EXPECT_EQ(environment[0]["browser_folder"], nullptr);  // the installed runtime
  EXPECT_EQ(environment[0]["apartment"], "STA");

  std::map<std::string, json> settings;
  for (const auto& s : outcome.all("setting")) settings[s["name"]] = s["value"];
  const std::map<std::string, bool> expected = {
      {"IsScriptEnabled", true},
      {"IsWebMessageEnabled", true},
      // On, and trimmed to the editing entries by the shell's handler.
      {"AreDefaultContextMenusEnabled", true},
      {"IsStatusBarEnabled", false},
      {"IsZoomControlEnabled", false},
      {"AreDevToolsEnabled", false},
      {"AreHostObjectsAllowed", false},
      {"AreBrowserAcceleratorKeysEnabled", false},
  };
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(settings.contains(name)) << name << " was never set";
    EXPECT_EQ(settings[name], value) << name;
  }
  std::map<std::string, json> controller;
  for (const auto& c : outcome.all("controller")) controller[c["name"]] = c["value"];
  EXPECT_EQ(controller["AllowExternalDrop"], false);  // the window takes drops, not the page
  EXPECT_EQ(controller["IsVisible"], true);

  const auto navigations = outcome.all("navigate");
  ASSERT_EQ(navigations.size(), 1u);
  EXPECT_EQ(navigations[0]["uri"], kStart);
  EXPECT_FALSE(outcome.all("handler").empty());
}

TEST_F(Window, ServesEveryFileOfThePageWithItsTypeAndPolicy) {
  std::string steps;
  for (const auto& file : shell::embedded_files()) steps += "request " + kOrigin + file.path + "\n";
  steps += "request " + kOrigin + "/assets/no-such-file.js\n";
  steps += "request https://elsewhere.example/index.html\n";
  const auto outcome = run(steps);
  ASSERT_EQ(outcome.trouble(), "");

  std::map<std::string, json> answers;
  for (const auto& r : outcome.all("response")) answers[r["uri"]] = r;
  // The start address itself, answered during the first navigation.
  ASSERT_TRUE(answers.contains(kStart));
  EXPECT_EQ(answers[kStart]["status"], 200);

  ASSERT_GE(shell::embedded_files().size(), 3u);
  for (const auto& file : shell::embedded_files()) {
    SCOPED_TRACE(file.path);
    const auto& r = answers[kOrigin + file.path];
    ASSERT_EQ(r["status"], 200) << r.dump();
    const auto asset = shell::load_asset(file.path);
    ASSERT_TRUE(asset.has_value());
    const json headers = json::array({{"Content-Type", std::string(shell::content_type_for(file.path))},
                                      {"Content-Security-Policy", std::string(shell::kContentSecurityPolicy)},
                                      {"X-Content-Type-Options", "nosniff"}});
    EXPECT_EQ(r["headers"], headers);
    EXPECT_TRUE(from_base64(r["body_base64"].get<std::string>()) == asset->bytes);
  }
  EXPECT_EQ(answers[kOrigin + "/assets/no-such-file.js"]["status"], 404);
  // Another host: either the shell never sees it (its filter is the page's
  // origin alone) or it refuses it; never a page file.
  const auto& other = answers["https://elsewhere.example/index.html"];
  if (other.value("filtered", true)) {
    EXPECT_EQ(other["status"], 403) << other.dump();
  }
}

TEST_F(Window, CallsFromThePageAreAnsweredAsTheCommandLineAnswersAndOthersGetNothing) {
  FakeTool scrcpy(tools, "scrcpy");
  FakeTool adb(tools, "adb");
  scrcpy.scenario({{"rules", {{{"args", {"--version"}}, {"stdout", "scrcpy 3.1 <https://example.org>\n"}}}}});
  ScopedEnv folder("SCRCPY_DIR", tools);

  // The calls that must get nothing use a command that starts no tool and
  // runs on the same worker as the page's own call 5, raised after them: once
  // 5 is answered, they would have been too.
  const auto outcome =
      run(call(1, "get_paths") + call(2, "selftest_enabled", {}, "https://elsewhere.example/") +
          call(3, "selftest_enabled", {}, "https://kestrix.app.elsewhere.example/") + "message-json " + kStart +
          R"({"id":4,"cmd":"selftest_enabled","args":{}})" + "\n" + call(5, "selftest_enabled") +
          call(6, "no_such_command") + "wait-script 1 30 " + settle_of(1) + "\n" + "wait-script 1 30 " + settle_of(5) +
          "\n" + "wait-script 1 30 " + settle_of(6) + "\n" + "sleep 200\n");
  ASSERT_EQ(outcome.trouble(), "");

  const auto cli = platform::run_captured({.program = KX_CLI, .args = {"call", "get_paths"}, .cwd = {}});
  ASSERT_TRUE(cli.has_value()) << cli.error();
  ASSERT_EQ(cli->exit_code, 0u) << cli->err;
  const auto answer = settled(outcome, 1);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ((*answer)["ok"], true);
  EXPECT_EQ((*answer)["value"], json::parse(cli->out));

  EXPECT_FALSE(settled(outcome, 2).has_value()) << "a call from another origin was answered";
  EXPECT_FALSE(settled(outcome, 3).has_value()) << "a call from a look-alike origin was answered";
  EXPECT_FALSE(settled(outcome, 4).has_value()) << "a message that is not text was taken as a call";
  EXPECT_EQ(settled(outcome, 5), (json{{"ok", true}, {"value", false}}));
  const auto unknown = settled(outcome, 6);
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(*unknown, (json{{"ok", false}, {"value", "unknown command: no_such_command"}}));
}

TEST_F(Window, ASessionsLinesAndExitArriveInOrderWithOneEventScriptInFlight) {
  FakeTool scrcpy(tools, "scrcpy");
  json lines = json::array();
  for (int i = 1; i <= 40; ++i)
    lines.push_back({{"stream", i % 4 == 0 ? "stderr" : "stdout"},
                     {"text", "line " + std::to_string(i) + "\n"},
                     // The first line alone, so that the first event script is held while the rest come in.
                     {"delay_ms", i == 2 ? 500 : 10}});
  scrcpy.scenario({{"default", {{"lines", lines}, {"exit", 3}}}});
  ScopedEnv folder("SCRCPY_DIR", tools);

  // The first event script is held (not completed) while the rest of the
  // lines and the exit come in: the window must wait for it.
  const auto outcome = run(
      call(1, "shell:listen", {{"event", kLogEvent}}) + call(2, "shell:listen", {{"event", "scrcpy-exit"}}) +
      "wait-script 1 30 " + settle_of(2) + "\n" + "hold window.__kestrix.events(\n" +
      call(3, "launch_scrcpy", {{"serial", ""}, {"args", json::array()}, {"title", "t"}}) +
      "wait-script 1 30 window.__kestrix.events(\n" + "sleep 1500\n" + "release\n" + "wait-script 1 30 scrcpy-exit\n");
  ASSERT_EQ(outcome.trouble(), "");
  ASSERT_TRUE(settled(outcome, 3).has_value());
  EXPECT_EQ((*settled(outcome, 3))["ok"], true);

  const auto scripts = outcome.all("script");
  std::size_t event_scripts = 0;
  for (const auto& s : scripts) {
    if (!s["text"].get<std::string>().starts_with("window.__kestrix.events(")) continue;
    ++event_scripts;
    EXPECT_EQ(s["events_in_flight"], 0) << "an event script started while another ran: " << s["text"];
  }
  EXPECT_GE(event_scripts, 2u);

  // Each stream's lines in order (the two streams are read side by side, so
  // their lines may interleave either way), then the exit notice.
  std::map<std::string, std::vector<std::string>> texts;
  const auto events = delivered_events(outcome);
  ASSERT_FALSE(events.empty());
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], kLogEvent);
    texts[events[i]["payload"]["stream"]].push_back(events[i]["payload"]["text"]);
  }
  std::map<std::string, std::vector<std::string>> expected;
  for (int i = 1; i <= 40; ++i) expected[i % 4 == 0 ? "stderr" : "stdout"].push_back("line " + std::to_string(i));
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(events.back(),
            (json{{"event", "scrcpy-exit"},
                  {"payload", {{"code", 3}, {"session_id", 1}, {"reason", "exited"}, {"signal", nullptr}}}}));
}

TEST_F(Window, NavigationOffThePageIsCancelledAndNoWindowOpens) {
  struct Case {
    std::string step;
    bool cancelled;
  };
  const std::vector<Case> cases = {
      {"navigation-starting https://elsewhere.example/", true},
      {"navigation-starting https://kestrix.app.elsewhere.example/", true},
      {"navigation-starting http://kestrix.app/", true},
      {"navigation-starting about:blank", true},
      {"frame-navigation-starting https://elsewhere.example/frame", true},
      {"navigation-starting " + kStart + "#again", false},
  };
  std::string steps;
  for (const auto& c : cases) steps += c.step + "\n";
  steps += "new-window https://elsewhere.example/popup\nwait-loads 2 30\n";
  const auto outcome = run(steps);
  ASSERT_EQ(outcome.trouble(), "");

  std::vector<json> by_page;
  for (const auto& r : outcome.all("navigation-starting"))
    if (r["by_page"] == true) by_page.push_back(r);
  ASSERT_EQ(by_page.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(by_page[i]["cancelled"], cases[i].cancelled) << cases[i].step;

  const auto windows = outcome.all("new-window");
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]["popup_opened"], false) << windows[0].dump();
  EXPECT_EQ(windows[0]["new_window_set"], false);
}

TEST_F(Window, ACrashedRendererReloadsOnceAndASecondCrashDuringTheReloadDoesNotLoop) {
  // Navigations stop after NavigationStarting until the scenario lets them go on.
  const auto outcome =
      run("navigation-auto off\n"
          "crash\n"
          "wait-navigations 2 30\n"
          "crash\n"
          "sleep 1000\n"
          "complete-navigation\n"
          "wait-loads 2 30\n"
          // A crash after the reload has finished reloads again.
          "crash\n"
          "wait-navigations 3 30\n"
          "complete-navigation\n"
          "wait-loads 3 30\n");
  ASSERT_EQ(outcome.trouble(), "");

  std::vector<std::string> loads;
  for (const auto& r : outcome.records)
    if (r["what"] == "navigate" || r["what"] == "reload")
      loads.push_back(r["what"].get<std::string>() + " " + r["uri"].get<std::string>());
  const std::vector<std::string> expected(3, "navigate " + kStart);
  EXPECT_EQ(loads, expected);
}

TEST_F(Window, ClosingTheWindowEndsTheProgramAndLeavesTheSessionRunning) {
  FakeTool scrcpy(tools, "scrcpy");
  scrcpy.scenario({{"default", {{"pid_file", true}, {"wait", true}}}});
  ScopedEnv folder("SCRCPY_DIR", tools);
  const auto outcome = run(call(1, "launch_scrcpy", {{"serial", ""}, {"args", json::array()}, {"title", "t"}}) +
                           "wait-script 1 30 " + settle_of(1) + "true,\n");
  ASSERT_EQ(outcome.trouble(), "");
  EXPECT_EQ(outcome.code, 0u) << outcome.output;
  // The simulated scrcpy writes its pid first thing, perhaps only after the window has gone.
  const fs::path pid_file = fs::path(scrcpy.path()) += ".pid";
  for (int i = 0; i < 200 && read_text(pid_file).find('\n') == std::string::npos; ++i) ::Sleep(100);
  ASSERT_NE(read_text(pid_file).find('\n'), std::string::npos) << "waited 20 s for the session's pid file";
  const long pid = std::stol(read_text(pid_file));
  EXPECT_TRUE(process_running(pid)) << "the session ended with the window";
  end_process(pid);
}

TEST_F(Window, SelfTestModeWritesThePagesReportToTheReadyLog) {
  ScopedEnv selftest("KX_SELFTEST", "1");
  const std::string report = R"({"ts":"2026-01-01T00:00:00.000Z","brand":"Kestrix","devices":[]})";
  const auto outcome = run(call(1, "selftest_enabled") + "wait-script 1 30 " + settle_of(1) + "\n" +
                           call(2, "report_ready", {{"payload", report}}) + "wait-script 1 30 " + settle_of(2) + "\n");
  ASSERT_EQ(outcome.trouble(), "");
  EXPECT_EQ(settled(outcome, 1), (json{{"ok", true}, {"value", true}}));
  const auto written = settled(outcome, 2);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ((*written)["ok"], true);
  const fs::path log = temp / "kestrix-ready.log";
  EXPECT_EQ(platform::path_from_text((*written)["value"].get<std::string>()), log);
  EXPECT_EQ(read_text(log), report + "\n");
}

}  // namespace
}  // namespace kx::test

#endif  // KX_APP

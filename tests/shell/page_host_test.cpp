// The page host on a fake toolkit: which messages it answers and with what,
// which answers it drops, how it paces events to the page, and how it brings
// the page back after its renderer died. The fake records every script and
// timer; the test completes scripts and fires timers itself, so nothing here
// depends on how fast the machine is.
#include "shell/host/page_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "shell/theme.h"

namespace kx::shell {
namespace {

using namespace std::chrono_literals;

class FakeHost final : public HostPrimitives {
 public:
  struct Script {
    std::string text;
    std::function<void()> done;
  };
  struct Timer {
    std::chrono::milliseconds delay;
    std::function<void()> task;
  };
  struct Notice {
    std::string text;
    bool offer_reload;
    bool operator==(const Notice&) const = default;
  };

  // --- the primitives ---
  void post_to_ui(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(task));
    }
    posted_ready_.notify_all();
  }
  void run_script(const std::string& script, std::function<void()> done) override {
    in_flight.push_back({script, std::move(done)});
    scripts.push_back(script);
  }
  void run_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    timers.push_back({delay, std::move(task)});
  }
  void load_start_page() override { ++start_page_loads; }
  void pick_folder(const std::string& title, PickDone done) override {
    pick_titles.push_back(title);
    picks.push_back(std::move(done));
  }
  void pick_file(const FilePickRequest& request, PickDone done) override {
    pick_titles.push_back(request.title);
    picks.push_back(std::move(done));
  }
  void apply_theme(bool dark) override { themes.push_back(dark); }
  void show_page_notice(std::string_view text, bool offer_reload) override {
    notices.push_back({std::string(text), offer_reload});
  }

  // --- the test's side: the UI thread's work, run when the test says ---
  // Runs what was posted, and what that posts in turn, until nothing is left.
  void run_posted() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return;
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
    }
  }
  // Waits until another thread (a command worker) has posted something.
  bool wait_posted(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    return posted_ready_.wait_for(lock, limit, [&] { return !posted_.empty(); });
  }
  // Completes the oldest script still running in the page.
  void complete_script() {
    ASSERT_FALSE(in_flight.empty()) << "no script to complete";
    auto script = std::move(in_flight.front());
    in_flight.pop_front();
    if (script.done) script.done();
  }
  void fire_timers() {
    auto due = std::move(timers);
    timers.clear();
    for (auto& timer : due) timer.task();
  }

  std::deque<Script> in_flight;
  std::vector<std::string> scripts;  // every script run, in order
  std::vector<Timer> timers;
  int start_page_loads = 0;
  std::vector<std::string> pick_titles;
  std::vector<PickDone> picks;
  std::vector<bool> themes;
  std::vector<Notice> notices;

 private:
  std::mutex mutex_;
  std::condition_variable posted_ready_;
  std::deque<std::function<void()>> posted_;
};

// A table of a few commands of the test's own; "wait" answers only once the
// test lets it.
struct Commands {
  Commands() {
    table.add("echo", [](const Args& args, AppState&) -> CommandResult {
      auto text = args.string("text");
      if (!text) return std::unexpected(text.error());
      return Json({{"echo", *text}});
    });
    table.add("fail", [](const Args&, AppState&) -> CommandResult { return std::unexpected("未找到 adb"); });
    table.add("wait", [this](const Args&, AppState&) -> CommandResult {
      release.get_future().wait();
      return Json("late");
    });
  }
  CommandTable table;
  std::promise<void> release;
};

const std::string kPage = std::string(kStartUri);

std::string call_text(std::uint64_t id, std::string_view cmd, const nlohmann::json& args = nlohmann::json::object()) {
  return nlohmann::json({{"id", id}, {"cmd", cmd}, {"args", args}}).dump();
}

// The events one script delivers, as (name, payload) pairs.
std::vector<std::pair<std::string, nlohmann::json>> delivered(const std::string& script) {
  const std::string head = "window.__kestrix.events(";
  EXPECT_TRUE(script.starts_with(head) && script.ends_with(");")) << script;
  std::vector<std::pair<std::string, nlohmann::json>> out;
  for (const auto& event : nlohmann::json::parse(script.substr(head.size(), script.size() - head.size() - 2)))
    out.emplace_back(event.at("event").get<std::string>(), event.at("payload"));
  return out;
}

class PageHostTest : public ::testing::Test {
 protected:
  explicit PageHostTest(EventQueue::Overflow overflow = EventQueue::Overflow::kBackPressure)
      : events_(overflow), state_(events_) {}

  void SetUp() override {
    page_.document_committed(kPage);
    host_.run_posted();
  }

  // A call from the page, and what the page gets back for it.
  std::string answer_to(std::string_view text) {
    const auto before = host_.scripts.size();
    page_.message_received(kPage, text);
    if (host_.scripts.size() == before) {
      EXPECT_TRUE(host_.wait_posted()) << "no answer within 10 s to " << text;
      host_.run_posted();
    }
    if (host_.scripts.size() != before + 1) return "(" + std::to_string(host_.scripts.size() - before) + " scripts)";
    host_.complete_script();
    return host_.scripts.back();
  }

  void listen(std::string_view event) {
    EXPECT_EQ(answer_to(call_text(900, "shell:listen", {{"event", event}})), settle_script(900, true, "null"));
  }

  void emit(std::string_view name, int n) { events_.emit(std::string(name), nlohmann::json({{"n", n}}).dump()); }

  Commands commands_;
  EventQueue events_;
  AppState state_;
  FakeHost host_;
  PageHost page_{host_, commands_.table, state_, events_};
};

TEST_F(PageHostTest, CallsAreAnsweredWithTheCommandsResult) {
  EXPECT_EQ(answer_to(call_text(1, "echo", {{"text", "投屏 \"A\""}})),
            settle_script(1, true, R"({"echo":"投屏 \"A\""})"));
  EXPECT_EQ(answer_to(call_text(2, "fail")), settle_error_script(2, "未找到 adb"));
  EXPECT_EQ(answer_to(call_text(3, "echo")),
            settle_error_script(3, "invalid args `text` for command `echo`: missing required key"));
  EXPECT_EQ(answer_to(call_text(4, "no_such")), settle_error_script(4, "unknown command: no_such"));
  EXPECT_EQ(answer_to(call_text(5, "Echo", {{"text", "x"}})), settle_error_script(5, "unknown command: Echo"));
}

TEST_F(PageHostTest, BadCallsAreRejectedUnderTheirIdOrIgnored) {
  // An id the page waits on is answered at once, before any command runs.
  struct Case {
    std::string text;
    std::string answer_starts;  // "" when nobody can be answered
  };
  for (const auto& c : std::vector<Case>{
           {R"({"id":3,"cmd":5})", "window.__kestrix.settle(3,false,\"invalid call: "},
           {R"({"id":4})", "window.__kestrix.settle(4,false,\"invalid call: "},
           {call_text(5, "shell:listen"),
            settle_error_script(5, "invalid args `event` for command `shell:listen`: missing required key")},
           {call_text(6, "shell:nope"), settle_error_script(6, "unknown command: shell:nope")},
           {call_text(7, "shell:theme", {{"dark", "yes"}}),
            "window.__kestrix.settle(7,false,\"invalid args `dark` for command `shell:theme`: "},
           {call_text(8, "shell:pick_file", {{"title", "x"}, {"filters", "apk"}}),
            "window.__kestrix.settle(8,false,\"invalid args `"},
           {"not json", ""},
           {R"({"cmd":"echo"})", ""},
           {R"({"id":-1,"cmd":"echo"})", ""},
       }) {
    SCOPED_TRACE(c.text);
    const auto before = host_.scripts.size();
    page_.message_received(kPage, c.text);
    host_.run_posted();
    if (c.answer_starts.empty()) {
      EXPECT_EQ(host_.scripts.size(), before);
    } else {
      ASSERT_EQ(host_.scripts.size(), before + 1);
      EXPECT_TRUE(host_.scripts.back().starts_with(c.answer_starts)) << host_.scripts.back();
      host_.complete_script();
    }
  }
  EXPECT_TRUE(host_.picks.empty());
  EXPECT_TRUE(host_.themes.empty());
}

TEST_F(PageHostTest, MessagesFromAnywhereButThePageGetNothing) {
  const std::string origin(kPageOrigin);
  for (const std::string& source :
       {std::string(), std::string("about:blank"), std::string("https://example.com/"), origin + ".evil/",
        origin + "@x/", origin + ":444/", origin + "s/", std::string("kestrix://other/"),
        std::string(kPageOrigin == "kestrix://app" ? "https://kestrix.app/" : "kestrix://app/"), "x" + origin + "/"}) {
    SCOPED_TRACE(source);
    page_.message_received(source, call_text(1, "echo", {{"text", "x"}}));
    page_.message_received(source, call_text(2, "shell:theme", {{"dark", true}}));
    page_.message_received(source, call_text(3, "shell:pick_folder", {{"title", "x"}}));
    page_.message_received(source, R"({"id":4,"cmd":5})");
    EXPECT_FALSE(host_.wait_posted(200ms)) << "a command ran";
    EXPECT_TRUE(host_.scripts.empty());
    EXPECT_TRUE(host_.themes.empty());
    EXPECT_TRUE(host_.picks.empty());
  }
  // The page itself is answered, at any address on its origin.
  for (const std::string& source : {origin, origin + "/", origin + "/index.html?x#y"}) {
    page_.message_received(source, call_text(9, "echo", {{"text", "x"}}));
    ASSERT_TRUE(host_.wait_posted());
    host_.run_posted();
  }
  EXPECT_EQ(host_.scripts.size(), 3u);
}

TEST_F(PageHostTest, AnAnswerForAnEarlierPageLoadIsDropped) {
  page_.message_received(kPage, call_text(1, "wait"));
  page_.message_received(kPage, call_text(2, "shell:pick_folder", {{"title", "选择文件夹"}}));
  ASSERT_EQ(host_.picks.size(), 1u);
  EXPECT_EQ(host_.pick_titles, std::vector<std::string>{"选择文件夹"});
  page_.document_committed(kPage);  // the page reloaded meanwhile
  commands_.release.set_value();
  ASSERT_TRUE(host_.wait_posted()) << "the waiting command never answered";
  host_.run_posted();
  host_.picks[0]("/home/u/scrcpy");
  EXPECT_TRUE(host_.scripts.empty()) << host_.scripts.front();
  // The new page load's own calls are answered, also with the same id.
  EXPECT_EQ(answer_to(call_text(1, "echo", {{"text", "new"}})), settle_script(1, true, R"({"echo":"new"})"));
}

TEST_F(PageHostTest, PickersAnswerWithThePathOrNull) {
  page_.message_received(kPage, call_text(1, "shell:pick_folder", {{"title", "选择 scrcpy 文件夹"}}));
  page_.message_received(kPage,
                         call_text(2, "shell:pick_file",
                                   {{"title", "选择 APK"}, {"filters", {{{"name", "APK"}, {"extensions", {"apk"}}}}}}));
  ASSERT_EQ(host_.picks.size(), 2u);
  EXPECT_EQ(host_.pick_titles, (std::vector<std::string>{"选择 scrcpy 文件夹", "选择 APK"}));
  EXPECT_TRUE(host_.scripts.empty()) << "answered before the user chose";
  host_.picks[1]("C:\\a \"b\"\\x.apk");
  host_.picks[0](std::nullopt);
  EXPECT_EQ(host_.scripts, (std::vector<std::string>{settle_script(2, true, R"("C:\\a \"b\"\\x.apk")"),
                                                     settle_script(1, true, "null")}));
}

TEST_F(PageHostTest, TheThemeIsPaintedAndKeptForTheNextStart) {
  const auto dir = platform::temp_dir() / ("kx-page-host-" + std::to_string(std::random_device{}()));
  // The user's data folder, as each system names it.
  ASSERT_TRUE(platform::set_env_var("XDG_DATA_HOME", platform::path_text(dir)));
  ASSERT_TRUE(platform::set_env_var("LOCALAPPDATA", platform::path_text(dir)));
  EXPECT_EQ(answer_to(call_text(1, "shell:theme", {{"dark", true}})), settle_script(1, true, "null"));
  EXPECT_EQ(saved_theme(), true);
  EXPECT_EQ(answer_to(call_text(2, "shell:theme", {{"dark", false}})), settle_script(2, true, "null"));
  EXPECT_EQ(saved_theme(), false);
  EXPECT_EQ(host_.themes, (std::vector<bool>{true, false}));
  EXPECT_TRUE(platform::is_regular_file(dir / "Kestrix" / "theme"));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST_F(PageHostTest, TheFirstSettleHookRunsOnceAfterThePageRanTheAnswer) {
  int runs = 0;
  page_.on_first_settle([&] { ++runs; });
  page_.message_received(kPage, call_text(1, "echo", {{"text", "x"}}));
  ASSERT_TRUE(host_.wait_posted());
  host_.run_posted();
  ASSERT_EQ(host_.in_flight.size(), 1u);
  EXPECT_EQ(runs, 0) << "ran before the page ran the answer";
  host_.complete_script();
  EXPECT_EQ(runs, 1);
  answer_to(call_text(2, "echo", {{"text", "x"}}));
  EXPECT_EQ(runs, 1);
}

TEST_F(PageHostTest, OnlyListenedEventsGoOutInOrderOneScriptAtATime) {
  listen("scrcpy-log");
  listen("scrcpy-exit");
  emit("scrcpy-log", 1);
  emit("files-dropped", 2);  // not listened to
  emit("scrcpy-exit", 3);
  host_.run_posted();
  ASSERT_EQ(host_.in_flight.size(), 1u);
  using Events = std::vector<std::pair<std::string, nlohmann::json>>;
  EXPECT_EQ(delivered(host_.in_flight.front().text), (Events{{"scrcpy-log", {{"n", 1}}}, {"scrcpy-exit", {{"n", 3}}}}));

  // While that script runs, new events wait for it.
  emit("scrcpy-log", 4);
  emit("scrcpy-log", 5);
  host_.run_posted();
  EXPECT_EQ(host_.in_flight.size(), 1u);
  host_.complete_script();
  EXPECT_TRUE(host_.in_flight.empty()) << "the next batch must go through the UI thread's queue";
  host_.run_posted();
  ASSERT_EQ(host_.in_flight.size(), 1u);
  EXPECT_EQ(delivered(host_.in_flight.front().text), (Events{{"scrcpy-log", {{"n", 4}}}, {"scrcpy-log", {{"n", 5}}}}));
  host_.complete_script();
  host_.run_posted();
  EXPECT_TRUE(host_.in_flight.empty());
  EXPECT_TRUE(host_.timers.empty());
}

TEST_F(PageHostTest, ABacklogGoesOutInBatchesOfAtMostKBatch) {
  listen("scrcpy-log");
  const int total = static_cast<int>(2 * PageHost::kBatch + 500);
  for (int n = 0; n < total; ++n) emit(n % 3 == 0 ? "other" : "scrcpy-log", n);
  host_.run_posted();
  std::vector<int> seen;
  while (!host_.in_flight.empty()) {
    const auto batch = delivered(host_.in_flight.front().text);
    EXPECT_LE(batch.size(), PageHost::kBatch);
    for (const auto& [name, payload] : batch) seen.push_back(payload.at("n").get<int>());
    host_.complete_script();
    // A queue that holds every line back is never paced: the sessions would
    // slow down to the pace.
    EXPECT_TRUE(host_.timers.empty());
    host_.run_posted();
  }
  std::vector<int> expected;
  for (int n = 0; n < total; ++n)
    if (n % 3 != 0) expected.push_back(n);
  EXPECT_EQ(seen, expected);
}

TEST_F(PageHostTest, ANewDocumentHasListenedToNothing) {
  listen("scrcpy-log");
  page_.document_committed(kPage);
  emit("scrcpy-log", 1);
  host_.run_posted();
  EXPECT_TRUE(host_.in_flight.empty());
  listen("scrcpy-log");
  emit("scrcpy-log", 2);
  host_.run_posted();
  ASSERT_EQ(host_.in_flight.size(), 1u);
  EXPECT_EQ(delivered(host_.in_flight.front().text).at(0).second, nlohmann::json({{"n", 2}}));
}

// A session's end is never lost to a page that is not listening yet: its
// notice waits for the next document that listens, while other events of
// nobody's are dropped.
TEST_F(PageHostTest, ExitNoticesWaitForAPageThatListens) {
  using Events = std::vector<std::pair<std::string, nlohmann::json>>;
  const auto next_batch = [&] {
    host_.run_posted();
    if (host_.in_flight.empty()) return Events{};
    auto batch = delivered(host_.in_flight.front().text);
    host_.complete_script();
    host_.run_posted();
    return batch;
  };

  // Before the page has subscribed.
  emit("scrcpy-exit", 1);
  emit("scrcpy-log", 2);
  EXPECT_EQ(next_batch(), Events{});
  listen("scrcpy-log");
  listen("scrcpy-exit");
  EXPECT_EQ(next_batch(), (Events{{"scrcpy-exit", {{"n", 1}}}}));

  // Sent, but the page reloaded before its script completed (a crash).
  emit("scrcpy-exit", 3);
  host_.run_posted();
  ASSERT_EQ(host_.in_flight.size(), 1u);
  page_.renderer_failed("crashed");
  page_.document_committed(kPage);
  host_.complete_script();
  emit("scrcpy-exit", 4);  // during the reload
  EXPECT_EQ(next_batch(), Events{});
  listen("scrcpy-exit");
  EXPECT_EQ(next_batch(), (Events{{"scrcpy-exit", {{"n", 3}}}, {"scrcpy-exit", {{"n", 4}}}}));

  // Delivered once only.
  emit("scrcpy-log", 5);
  EXPECT_EQ(next_batch(), Events{});

  // Kept within a bound: the newest notices.
  page_.document_committed(kPage);
  const int total = static_cast<int>(PageHost::kHeldExits) + 10;
  for (int n = 0; n < total; ++n) emit("scrcpy-exit", n);
  EXPECT_EQ(next_batch(), Events{});
  listen("scrcpy-exit");
  const auto held = next_batch();
  ASSERT_EQ(held.size(), PageHost::kHeldExits);
  EXPECT_EQ(held.front().second, nlohmann::json({{"n", 10}}));
  EXPECT_EQ(held.back().second, nlohmann::json({{"n", total - 1}}));
}

class FloodTest : public PageHostTest {
 protected:
  FloodTest() : PageHostTest(EventQueue::Overflow::kKeepNewest) {}
};

TEST_F(FloodTest, AFloodFromAKeepNewestQueueWaitsForTheTimer) {
  listen("scrcpy-log");
  for (int n = 0; n < static_cast<int>(PageHost::kFloodBatch); ++n) emit("scrcpy-log", n);
  host_.run_posted();
  ASSERT_EQ(host_.in_flight.size(), 1u);
  host_.complete_script();
  emit("scrcpy-log", 1000);
  host_.run_posted();
  EXPECT_TRUE(host_.in_flight.empty()) << "the next batch went out before the pause";
  ASSERT_EQ(host_.timers.size(), 1u);
  EXPECT_LE(host_.timers[0].delay, PageHost::kFloodInterval);
  host_.fire_timers();
  ASSERT_EQ(host_.in_flight.size(), 1u);
  EXPECT_EQ(delivered(host_.in_flight.front().text).at(0).second, nlohmann::json({{"n", 1000}}));
  // A small batch is no flood: the next goes out without a pause.
  host_.complete_script();
  emit("scrcpy-log", 1001);
  host_.run_posted();
  EXPECT_TRUE(host_.timers.empty());
  EXPECT_EQ(host_.in_flight.size(), 1u);
}

TEST_F(PageHostTest, ACrashedRendererIsReloadedOncePerCrash) {
  using Notice = FakeHost::Notice;
  const Notice reloaded{"页面意外终止，已重新加载。", false};
  const Notice again{"页面再次意外终止，未自动重新加载。", true};

  // Each crash after a finished load: one reload each.
  for (int crash = 1; crash <= 2; ++crash) {
    page_.renderer_failed("crashed");
    EXPECT_EQ(host_.start_page_loads, crash);
    EXPECT_EQ(host_.notices.back(), reloaded);
    page_.document_committed(kPage);
    page_.load_finished();
  }
  // A crash before that reload finished: no reload (it would loop), a button.
  page_.renderer_failed("crashed");
  page_.document_committed(kPage);
  page_.renderer_failed("crashed");
  EXPECT_EQ(host_.start_page_loads, 3);
  EXPECT_EQ(host_.notices.back(), again);
  // The next crash is a new one and gets its reload.
  page_.renderer_failed("was terminated");
  EXPECT_EQ(host_.start_page_loads, 4);
  EXPECT_EQ(host_.notices.back(), reloaded);
  page_.renderer_failed("crashed");
  EXPECT_EQ(host_.start_page_loads, 4);

  // The user's reload puts the notice away; a crash during it is not reloaded.
  page_.reload_page();
  EXPECT_EQ(host_.start_page_loads, 5);
  EXPECT_EQ(host_.notices.back(), (Notice{"", false}));
  page_.renderer_failed("crashed");
  EXPECT_EQ(host_.start_page_loads, 5);
  EXPECT_EQ(host_.notices.back(), again);
  page_.reload_page();
  page_.load_finished();
  page_.renderer_failed("crashed");
  EXPECT_EQ(host_.start_page_loads, 7);
  EXPECT_EQ(host_.notices.back(), reloaded);
}

// Closing the window: the page is asked only while a session runs and the
// page listens; the window can always close in the end.
class CloseTest : public PageHostTest {
 protected:
  // A running session (one an earlier run left: no child process needed).
  void session_runs() {
    std::lock_guard lock(state_.sessions.table()->mutex);
    state_.sessions.table()->entries.insert_or_assign(7, SessionEntry{.record = {.id = 7, .pid = 1}});
  }
  void request() {
    page_.request_close([this] { ++closed_; });
    host_.run_posted();
  }
  // The page's answer to the question.
  std::string answer(std::string_view what) { return answer_to(call_text(50, "shell:close", {{"answer", what}})); }
  // The events the page was sent, by name.
  std::vector<std::string> sent() {
    std::vector<std::string> names;
    while (!host_.in_flight.empty()) {
      if (host_.in_flight.front().text.starts_with("window.__kestrix.events("))
        for (const auto& [name, payload] : delivered(host_.in_flight.front().text)) names.push_back(name);
      host_.complete_script();
      host_.run_posted();
    }
    return names;
  }
  int closed_ = 0;
};

TEST_F(CloseTest, WithoutARunningSessionOrAListeningPageItClosesAtOnce) {
  listen(PageHost::kCloseEvent);
  request();
  EXPECT_EQ(closed_, 1) << "no session runs";
  session_runs();
  page_.document_committed(kPage);  // a page that has not listened yet
  request();
  EXPECT_EQ(closed_, 2) << "nobody to ask";
  EXPECT_TRUE(sent().empty());
}

TEST_F(CloseTest, ThePageIsAskedAndItsAnswerDecides) {
  session_runs();
  listen(PageHost::kCloseEvent);
  request();
  EXPECT_EQ(sent(), std::vector<std::string>{PageHost::kCloseEvent});
  ASSERT_EQ(host_.timers.size(), 1u);
  EXPECT_EQ(host_.timers[0].delay, PageHost::kCloseAskLimit);
  EXPECT_EQ(answer("asking"), settle_script(50, true, "null"));
  host_.fire_timers();
  EXPECT_EQ(closed_, 0) << "the page asks the user: the window waits";
  answer("cancel");
  EXPECT_EQ(closed_, 0);
  answer("close");
  EXPECT_EQ(closed_, 0) << "an answer after the cancel closes nothing";

  request();
  EXPECT_EQ(sent(), std::vector<std::string>{PageHost::kCloseEvent}) << "a later close asks again";
  answer("asking");
  answer("close");
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(answer("close"), settle_script(50, true, "null"));
  EXPECT_EQ(closed_, 1) << "closed once";
}

TEST_F(CloseTest, APageThatDoesNotSayItAsksCannotKeepTheWindowOpen) {
  session_runs();
  listen(PageHost::kCloseEvent);
  request();
  EXPECT_EQ(sent().size(), 1u);
  host_.fire_timers();
  EXPECT_EQ(closed_, 1) << "no \"asking\" within the limit";

  // A page that said "asking" and then hung: the next click asks again under
  // a new limit, which the earlier timer does not cut short.
  request();
  EXPECT_EQ(sent().size(), 1u);
  answer("asking");
  auto first = std::move(host_.timers);
  host_.timers.clear();
  request();
  EXPECT_EQ(sent(), std::vector<std::string>{PageHost::kCloseEvent});
  for (auto& timer : first) timer.task();
  EXPECT_EQ(closed_, 1);
  host_.fire_timers();
  EXPECT_EQ(closed_, 2);
}

TEST_F(CloseTest, ANewPageLoadForgetsTheQuestion) {
  session_runs();
  listen(PageHost::kCloseEvent);
  request();
  EXPECT_EQ(sent().size(), 1u);
  answer("asking");
  page_.document_committed(kPage);
  answer("close");
  host_.fire_timers();
  EXPECT_EQ(closed_, 0);
  // The new page has not listened: the next close goes at once.
  request();
  EXPECT_EQ(closed_, 1);
}

TEST_F(CloseTest, AnUnknownAnswerIsRefused) {
  EXPECT_EQ(answer("maybe"),
            settle_error_script(
                50, R"(invalid args `answer` for command `shell:close`: expected "asking", "close" or "cancel")"));
  EXPECT_EQ(answer_to(call_text(51, "shell:close")),
            settle_error_script(51, "invalid args `answer` for command `shell:close`: missing required key"));
}

}  // namespace
}  // namespace kx::shell

// The command bridge: names, argument decoding and the records' exact JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/bridge/records.h"
#include "core/bridge/request_text.h"
#include "core/command_pool.h"
#include "core/events.h"
#include "support/fake_tools.h"

namespace kx {
namespace {

// events stands before state because state is built from it. Members are built in this order and
// destroyed in reverse, so the queue outlives the state that was given it. The folder comes after
// state, which is why its path is handed over in SetUp.
struct Bridge : ::testing::Test {
  EventQueue events;
  AppState state{events};
  // An empty scrcpy folder: accepted calls fail for want of tools and can
  // never reach a real adb or scrcpy on this machine.
  test::TempDir empty;
  void SetUp() override { state.dir_override = empty.path(); }

  // The two layers of the result mean different things: an empty optional says that the table has
  // no such command, while a CommandResult holds either the value or the error text. args must be
  // valid JSON, since a malformed literal throws in parse before dispatch is reached.
  std::optional<CommandResult> call(std::string_view name, const char* args) {
    return command_table().dispatch(name, nlohmann::json::parse(args), state);
  }
};

TEST_F(Bridge, HandlesExactlyItsCommands) {
  std::vector<std::string> expected = {
      "get_paths",         "set_dir",          "open_dir",          "list_devices",    "device_info",
      "adb_connect",       "adb_disconnect",   "adb_tcpip",         "adb_pair",        "adb_reconnect_offline",
      "adb_kill_server",   "adb_batch",        "install_apk",       "take_screenshot", "launch_scrcpy",
      "list_sessions",     "stop_session",     "clear_sessions",    "build_command",   "scrcpy_query",
      "report_ready",      "selftest_enabled", "adb_mdns_services", "adb_push",        "adb_reconnect",
      "adb_version",       "cancel_batch",     "track_devices",     "adb_servers",     "add_adb_server",
      "remove_adb_server", "set_lang",         "session_route"};
  // names() is compared element by element and has to come in ascending order, so the list above
  // can stay grouped by hand and is sorted here.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(command_table().names(), expected);
}

TEST_F(Bridge, NamesDifferingOnlyInCaseAreNotHandled) {
  EXPECT_FALSE(call("Get_Paths", "{}").has_value());
  // A trailing space is enough to miss: the name is looked up as it stands, without trimming.
  EXPECT_FALSE(call("get_paths ", "{}").has_value());
  EXPECT_FALSE(call("", "{}").has_value());
}

// Each row: command, arguments, the key the rejection must name (empty: accepted).
struct ArgCase {
  const char* command;
  const char* args;
  const char* rejected_key;
};

// Bridge brings the Test base, the state and call(). The parameter interface adds GetParam()
// without a second Test base, which TestWithParam would bring along.
class ArgumentDecoding : public Bridge, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgumentDecoding, RejectsNamingCommandAndKeyOrAccepts) {
  const auto& c = GetParam();
  const auto result = call(c.command, c.args);
  // A row must name a real command: a misspelt one gives an empty optional and stops here, before
  // it could pass for a rejection.
  ASSERT_TRUE(result.has_value());
  // The key is sought together with its backquotes, since a bare id would already be found inside
  // the word invalid.
  const std::string marker = std::string("`") + c.rejected_key + "`";
  // An accepted call may still fail later, for want of tools or because there is no such session,
  // so these rows rule out just an error about the arguments.
  if (*c.rejected_key == '\0') {
    if (!result->has_value()) {
      EXPECT_EQ(result->error().find("invalid args"), std::string::npos) << result->error();
    }
  } else {
    ASSERT_FALSE(result->has_value());
    EXPECT_NE(result->error().find(marker), std::string::npos) << result->error();
    EXPECT_NE(result->error().find(std::string("`") + c.command + "`"), std::string::npos) << result->error();
  }
}

// The number rows sit on the borders of their ranges: 4294967295 is the largest 32-bit value and
// passes, 4294967296 is refused. 3.0 and 3e0 equal 3, but the parser reads them as floating-point
// numbers, so they are refused as well. A null port counts as left out, while a null dir or id is
// an error. Each row runs with a fresh fixture, so the folder set by one row is not in the
// AppState of the next.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentDecoding,
    ::testing::Values(
        // strings
        ArgCase{"set_dir", R"({})", "dir"}, ArgCase{"set_dir", R"({"dir":null})", "dir"},
        ArgCase{"set_dir", R"({"dir":5})", "dir"}, ArgCase{"set_dir", R"({"dir":["a"]})", "dir"},
        ArgCase{"set_dir", R"({"dir":""})", ""}, ArgCase{"set_dir", R"([])", "dir"},
        // the mixed-case key is spelled exactly
        ArgCase{"take_screenshot", R"({"serial":"x","outdir":""})", "outDir"},
        ArgCase{"take_screenshot", R"({"serial":"x","out_dir":""})", "outDir"},
        // the first bad argument in listed order is the one reported
        ArgCase{"adb_pair", R"({})", "addr"}, ArgCase{"adb_pair", R"({"addr":"a"})", "code"},
        // arrays of strings
        ArgCase{"adb_batch", R"({"serials":[],"args":[]})", ""},
        ArgCase{"adb_batch", R"({"serials":["a",1],"args":[]})", "serials"},
        ArgCase{"adb_batch", R"({"serials":null,"args":[]})", "serials"},
        ArgCase{"adb_batch", R"({"serials":"a","args":[]})", "serials"},
        ArgCase{"adb_batch", R"({"serials":[],"args":[null]})", "args"},
        // unsigned 32-bit integers
        ArgCase{"stop_session", R"({"id":3})", ""}, ArgCase{"stop_session", R"({"id":0})", ""},
        ArgCase{"stop_session", R"({"id":4294967295})", ""}, ArgCase{"stop_session", R"({"id":4294967296})", "id"},
        ArgCase{"stop_session", R"({"id":3.0})", "id"}, ArgCase{"stop_session", R"({"id":3e0})", "id"},
        ArgCase{"stop_session", R"({"id":-1})", "id"}, ArgCase{"stop_session", R"({"id":"3"})", "id"},
        ArgCase{"stop_session", R"({"id":null})", "id"},
        // the optional port
        ArgCase{"adb_tcpip", R"({"serial":"X"})", ""}, ArgCase{"adb_tcpip", R"({"serial":"X","port":null})", ""},
        ArgCase{"adb_tcpip", R"({"serial":"X","port":65535})", ""},
        ArgCase{"adb_tcpip", R"({"serial":"X","port":70000})", "port"},
        ArgCase{"adb_tcpip", R"({"serial":"X","port":-1})", "port"},
        ArgCase{"adb_tcpip", R"({"serial":"X","port":"5555"})", "port"},
        ArgCase{"adb_tcpip", R"({"serial":"X","port":5555.5})", "port"},
        // the language: one of the two the program speaks (only Chinese is accepted
        // here, which these tests' texts are in)
        ArgCase{"set_lang", R"({"lang":"zh"})", ""}, ArgCase{"set_lang", R"({})", "lang"},
        ArgCase{"set_lang", R"({"lang":"fr"})", "lang"}, ArgCase{"set_lang", R"({"lang":"EN"})", "lang"},
        ArgCase{"set_lang", R"({"lang":1})", "lang"}));

TEST(Records, AreCompactWithKeysInOrderAndRawUtf8) {
  // adopted is left out and takes its default, which the expected text shows as false between
  // running and background.
  Session s{.id = 7,
            .serial = "设备\"1\"",
            .title = "我的手机",
            .args = {"--a", "b c"},
            .pid = 42,
            .running = true,
            .background = true};
  EXPECT_EQ(to_json_text(to_json(s)),
            R"({"id":7,"serial":"设备\"1\"","title":"我的手机","args":["--a","b c"],"pid":42,"running":true,)"
            R"("adopted":false,"background":true})");

  // Unset fields are written as null and not dropped, so a reader finds the same keys whatever is
  // known.
  EXPECT_EQ(to_json_text(to_json(ToolPaths{})),
            R"({"dir":null,"scrcpy":null,"adb":null,"version":null,"videos":null})");

  // Unlike ToolPaths, a Device writes its unset texts as empty strings, not as null.
  Device d{.serial = "emulator-5554", .state = "unauthorized", .transport_id = "11"};
  EXPECT_EQ(
      to_json_text(to_json(d)),
      R"({"serial":"emulator-5554","state":"unauthorized","model":"","product":"","device":"","transport_id":"11","is_tcpip":false})");

  DeviceInfo info;
  info.model = "Pixel 7";
  info.battery = "78%";
  EXPECT_EQ(
      to_json_text(to_json(info)),
      R"({"model":"Pixel 7","brand":null,"android":null,"sdk":null,"resolution":null,"density":null,"battery":"78%","ip":null,"abi":null})");

  EXPECT_EQ(to_json_text(to_json(BatchResult{"a", true, "Success", ""})),
            R"({"serial":"a","ok":true,"output":"Success","reason":""})");
  // The tab has a short escape of its own; byte 1 has none and comes out as a four-digit one.
  EXPECT_EQ(to_json_text(to_json(LogLine{1, "stderr", "tab\there\x01"})),
            R"({"session_id":1,"stream":"stderr","text":"tab\there\u0001"})");
  // The code comes first and the session second, while a LogLine starts with its session. With
  // nothing more given, the reason falls back to exited and the signal to null.
  EXPECT_EQ(to_json_text(to_json(ExitNotice{-1, 1})), R"({"code":-1,"session_id":1,"reason":"exited","signal":null})");
  // 137 is 128 + 9, the shell's way of reporting death by signal 9. The signal is still given and
  // written as a field of its own.
  EXPECT_EQ(to_json_text(to_json(ExitNotice{137, 2, kEndKilled, 9})),
            R"({"code":137,"session_id":2,"reason":"killed","signal":9})");
  EXPECT_EQ(to_json_text(to_json(ExitNotice{1, 3, kEndStopped, std::nullopt})),
            R"({"code":1,"session_id":3,"reason":"stopped","signal":null})");
}

// Console lines have a writer of their own. The general writer serves as the reference here, so no
// expected JSON is spelled out and a difference in a single byte fails.
TEST(Records, ConsoleLinesAreWrittenAsTheGeneralWriterWouldWriteThem) {
  std::string every_control;
  // Collects the 31 control characters from 1 to 31; NUL is not among them.
  for (char c = 1; c < 0x20; ++c) every_control.push_back(c);
  for (const std::string& text : {std::string(), std::string("plain"), std::string("中文 \"引号\" \\ /"),
                                  every_control + "\x7F", std::string("\xEF\xBF\xBD tail\r")}) {
    // The largest 32-bit id makes the writer put out all ten digits.
    const LogLine line{4294967295u, "stdout", text};
    EXPECT_EQ(log_line_json_text(line), to_json_text(to_json(line))) << text;
  }
  // Plain text is stepped over eight bytes at a time: a character to escape
  // (or one just outside that set) at every place of a word and of the tail.
  for (const char c : {'"', '\\', '\x01', '\x1F', '\n', ' ', '!', '#', '[', ']', '\x7F'}) {
    // 21 characters make two words of eight and a tail of five, so the character visits places 0
    // to 7, 8 to 15 and 16 to 20.
    for (std::size_t at = 0; at < 21; ++at) {
      std::string text(21, 'a');
      text[at] = c;
      const LogLine line{1, "stdout", text};
      EXPECT_EQ(log_line_json_text(line), to_json_text(to_json(line))) << int(c) << " at " << at;
    }
  }
}

// A gate that test commands wait at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened_cv;
  // Guarded by mutex. It goes from false to true and is not set back, so a second open() changes
  // nothing and late waiters pass at once.
  bool opened = false;
  void wait() {
    std::unique_lock lock(mutex);
    // The predicate is tested before sleeping and after each wake-up, so an earlier open() is not
    // missed and a spurious wake-up lets nobody through.
    opened_cv.wait(lock, [&] { return opened; });
  }
  void open() {
    {
      // Setting the flag under the mutex closes the gap between a waiter's test and its sleep;
      // without the lock the notification could fall into that gap and be lost. It is sent after
      // the block, so woken threads need not wait for this one to unlock.
      std::lock_guard lock(mutex);
      opened = true;
    }
    opened_cv.notify_all();
  }
};

// The table holds test commands, not the bridge's own. Pools are made inside the test bodies and
// so are gone before the gate, table and state that their calls use.
struct Pool : ::testing::Test {
  EventQueue events;
  AppState state{events};
  Gate gate;
  CommandTable table;
  void SetUp() override {
    // "held" waits at the gate like an adb run that does not end; "echo"
    // answers its argument after a short random pause; "list_sessions" stands
    // for the calls that never wait on a tool: its entry says so, and the
    // pool reads the entry.
    table.add("held", [this](const Args&, AppState&) -> CommandResult {
      gate.wait();
      return Json("held");
    });
    table.add("echo", [](const Args& args, AppState&) -> CommandResult {
      KX_TRY_ARG(n, args.u32("n"));
      // One generator per thread, since sharing one would be a data race. The thread id as seed
      // makes the pauses differ between workers, which mixes the order in which calls finish. A
      // pause lasts 0 to 1999 microseconds.
      thread_local std::minstd_rand random(
          static_cast<std::minstd_rand::result_type>(std::hash<std::thread::id>()(std::this_thread::get_id())));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
      return Json(n);
    });
    table.add({.name = "list_sessions", .kind = WorkKind::instant},
              [](const Args&, AppState&) -> CommandResult { return Json("sessions"); });
  }
  void TearDown() override { gate.open(); }

  // Submits and gives the answer's future.
  std::future<std::optional<CommandResult>> submit(CommandPool& pool, std::string name, nlohmann::json args = {}) {
    // A promise can be moved but not copied. Holding it by shared_ptr lets the callback be copied
    // and keeps the promise alive until the answer is set.
    auto promise = std::make_shared<std::promise<std::optional<CommandResult>>>();
    auto future = promise->get_future();
    // The default argument is a JSON null, which becomes an empty object here, so a command
    // without arguments gets the same shape as one with them.
    pool.submit(std::move(name), args.is_null() ? nlohmann::json::object() : std::move(args),
                [promise](std::optional<CommandResult> result) { promise->set_value(std::move(result)); });
    return future;
  }
};

constexpr auto kHang = std::chrono::seconds(10);  // only a hang takes this long

TEST_F(Pool, ACallThatWaitsHoldsBackNoOther) {
  CommandPool pool(table, state);
  auto held = submit(pool, "held");
  auto quick = submit(pool, "echo", {{"n", 7}});
  // Waiting with a limit first turns a hang into a failure; get() alone would block for good.
  ASSERT_EQ(quick.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(quick.get(), std::optional<CommandResult>(Json(7)));
  // A wait of zero merely asks: timeout means that held has no answer yet, so echo did overtake
  // it.
  EXPECT_EQ(held.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  auto unknown = submit(pool, "no_such_command");
  ASSERT_EQ(unknown.wait_for(kHang), std::future_status::ready);
  EXPECT_FALSE(unknown.get().has_value());
  // The gate has to open before pool leaves the scope: the pool finishes its submitted calls
  // before it goes, and TearDown runs only after that.
  gate.open();
  ASSERT_EQ(held.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(held.get(), std::optional<CommandResult>(Json("held")));
}

TEST_F(Pool, CallsThatNeverWaitOnAToolPassAFullPool) {
  // Five held calls against a limit of two leave three still queued when list_sessions arrives, so
  // it can be answered only if it does not join that queue.
  CommandPool pool(table, state, 2);
  std::vector<std::future<std::optional<CommandResult>>> held;
  for (int i = 0; i < 5; ++i) held.push_back(submit(pool, "held"));
  auto sessions = submit(pool, "list_sessions");
  ASSERT_EQ(sessions.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(sessions.get(), std::optional<CommandResult>(Json("sessions")));
  // The general calls wait for a worker, and all get one in the end.
  gate.open();
  for (auto& h : held) ASSERT_EQ(h.wait_for(kHang), std::future_status::ready);
}

TEST_F(Pool, EveryOneOfManyConcurrentCallsGetsItsOwnAnswer) {
  constexpr std::uint32_t kCalls = 200;
  // The map and its mutex stand outside the block because callbacks use them until the pool is
  // gone.
  std::mutex mutex;
  std::map<std::uint32_t, Json> answers;
  {
    CommandPool pool(table, state);
    for (std::uint32_t i = 0; i < kCalls; ++i)
      pool.submit(i % 10 == 0 ? "list_sessions" : "echo", {{"n", i}}, [&, i](std::optional<CommandResult> result) {
        // Callbacks may run on several workers at once, and a std::map does not allow concurrent
        // inserts.
        std::lock_guard lock(mutex);
        // An unknown command and a command's error both become the text failed, which equals none
        // of the expected answers.
        answers.emplace(i, result && *result ? **result : Json("failed"));
      });
  }  // every submitted call is finished before the pool goes
  ASSERT_EQ(answers.size(), kCalls);
  // Calls 0, 10, 20 and so on went to list_sessions, the other 180 to echo, so entry 37 must hold
  // 37. The pool has finished by now, so reading needs no lock.
  for (std::uint32_t i = 0; i < kCalls; ++i) EXPECT_EQ(answers[i], i % 10 == 0 ? Json("sessions") : Json(i)) << i;
}

TEST(NeverWaitsOnATool, NamesOnlyCommandsThatStartNoTool) {
  for (const char* name : {"list_sessions", "stop_session", "clear_sessions", "build_command", "selftest_enabled"})
    EXPECT_EQ(command_table().kind_of(name), WorkKind::instant) << name;
  // Stop_Session is listed for its capitals: the kind is looked up by the exact name, and an
  // unknown name does not count as instant.
  for (const char* name : {"list_devices", "device_info", "adb_connect", "get_paths", "launch_scrcpy", "Stop_Session"})
    EXPECT_NE(command_table().kind_of(name), WorkKind::instant) << name;
}

// Call texts the JSON parser cannot be trusted with, and what is still read.
struct RequestCase {
  const char* name;
  std::string text;
  std::string error;  // empty: accepted
  nlohmann::json id;  // the id still readable from a refused text
};

TEST(ParseRequest, RefusesDeepNestingAndLoneSurrogatesUnderTheirOwnId) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The request object and its args object already take two levels, so two fewer brackets land
  // exactly on the limit: with 64 levels, 62 brackets.
  const std::string just_deep_enough = std::string(kMaxJsonNesting - 2, '[') + std::string(kMaxJsonNesting - 2, ']');
  const RequestCase cases[] = {
      {"100,000 brackets in args", R"({"id":4,"cmd":"get_paths","args":{"x":)" + deep + "}}",
       "invalid request: nested deeper than 64 levels", 4},
      {"brackets alone", deep, "invalid request: nested deeper than 64 levels", nullptr},
      {"at the limit", R"({"id":4,"cmd":"get_paths","args":{"x":)" + just_deep_enough + "}}", "", 4},
      {"brackets inside a string are text", R"({"id":4,"cmd":"a","args":{"x":")" + std::string(1000, '[') + R"("}})",
       "", 4},
      {"lone high surrogate in an argument", R"({"id":5,"cmd":"adb_connect","args":{"addr":"a\ud800b"}})",
       "invalid args `addr` for command `adb_connect`: holds a lone UTF-16 surrogate", 5},
      {"lone low surrogate in an array argument",
       R"({"id":6,"cmd":"adb_batch","args":{"args":["x"],"serials":["ok","\udc00"]}})",
       "invalid args `serials` for command `adb_batch`: holds a lone UTF-16 surrogate", 6},
      {"high surrogate followed by a non-surrogate escape", R"({"id":7,"cmd":"set_dir","args":{"dir":"\ud83d\u0041"}})",
       "invalid args `dir` for command `set_dir`: holds a lone UTF-16 surrogate", 7},
      {"surrogate at the very end", R"({"id":8,"cmd":"set_dir","args":{"dir":"\ud83d"}})",
       "invalid args `dir` for command `set_dir`: holds a lone UTF-16 surrogate", 8},
      {"lone surrogate in the name", R"({"id":9,"cmd":"x\ud800"})",
       "invalid request: text holds a lone UTF-16 surrogate", 9},
      {"a proper pair is text", R"({"id":10,"cmd":"set_dir","args":{"dir":"\ud83d\ude00"}})", "", 10},
      {"an escaped backslash before u is no escape", R"({"id":11,"cmd":"set_dir","args":{"dir":"\\ud800"}})", "", 11},
      {"not JSON", "{\"id\":1", "invalid request: not a JSON object", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument begins the text for a request that is wrong as a whole. A fault inside
    // one argument is worded as invalid args instead, naming key and command.
    const auto parsed = parse_request(c.text, "invalid request");
    if (c.error.empty()) {
      ASSERT_TRUE(parsed.has_value()) << parsed.error().error;
      EXPECT_EQ((*parsed)["id"], c.id);
      continue;
    }
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().error, c.error);
    const auto& partial = parsed.error().message;
    // What is left of a refused text may be no object or lack an id; both count as null. The check
    // must come first, since indexing a const object with a missing key is undefined.
    EXPECT_EQ(partial.is_object() && partial.contains("id") ? partial["id"] : nlohmann::json(nullptr), c.id);
  }
}

}  // namespace
}  // namespace kx

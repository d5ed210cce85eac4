// kestrix-cli as a user or a script drives it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "core/adb/wireless.h"
#include "platform/texts.h"
#include "support/fake_tools.h"
#include "support/processes.h"
#include "support/shell_command.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// One answer line of `serve` and when it arrived, counted from the start.
struct TimedLine {
  nlohmann::json line;
  std::chrono::milliseconds at;
};

// Runs a shell command line, noting when each line of its output arrives.
std::vector<TimedLine> run_timed(const std::string& command) {
  std::vector<TimedLine> lines;
  const auto start = std::chrono::steady_clock::now();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return lines;
  // getline allocates this buffer and enlarges it as needed. It is reused from line to line and
  // freed once after the loop, which also ends at the end of the output.
  char* text = nullptr;
  std::size_t size = 0;
  while (::getline(&text, &size, pipe) > 0) {
    // Parsing without exceptions stores a line that is not JSON as a discarded value, so reading
    // goes on and the test sees the odd line.
    lines.push_back({nlohmann::json::parse(text, nullptr, false),
                     std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)});
  }
  std::free(text);
  ::pclose(pipe);
  return lines;
}

// tmp, env and cli are built in this order, each from the one before. Variables that env does not
// list are passed through, so a test can put KX_SELFTEST or TMPDIR in front of cli. An assignment
// added after env, such as another SCRCPY_DIR, wins over the earlier one.
struct Cli : ::testing::Test {
  test::TempDir tmp;
  // Nothing of the machine's own set-up can be found, and its locale does not
  // choose the language of the texts checked here.
  std::string env = "env HOME=" + tmp.path().string() + " XDG_CONFIG_HOME=" + tmp.path().string() +
                    " PATH=/nonexistent-kx SCRCPY_DIR= LC_ALL= LC_MESSAGES= LANG= ";
  std::string cli = env + KX_CLI;
};

TEST_F(Cli, CallAnswersJsonErrorTextOrNotHandled) {
  // Without tools the call still succeeds with nulls; videos is the temporary folder, which is
  // HOME here.
  const auto ok = test::run_shell(cli + " call get_paths");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "{\"dir\":null,\"scrcpy\":null,\"adb\":null,\"version\":null,\"videos\":\"" + tmp.path().string() +
                        "\"}\n");

  // Standard error is folded into the output so that the error text can be compared. It is printed
  // as plain text, not as JSON, and with status 1.
  const auto failed = test::run_shell(cli + " call set_dir '{\"dir\":\"\"}' 2>&1");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "目录不存在: \n");

  const auto bad_arg = test::run_shell(cli + " call set_dir '{\"dir\":1}' 2>&1");
  EXPECT_EQ(bad_arg.status, 1);
  EXPECT_NE(bad_arg.out.find("`dir`"), std::string::npos);

  // Status 2 is kept for a name that is not handled, so a script can tell it from a command that
  // failed with 1.
  EXPECT_EQ(test::run_shell(cli + " call Get_Paths 2>/dev/null").status, 2);
  EXPECT_NE(test::run_shell(cli + " call get_paths 'not json' 2>/dev/null").status, 0);
}

TEST_F(Cli, ServeAnswersEveryLineAndSurvivesBadOnes) {
  const std::string input =
      "{\"id\":1,\"cmd\":\"get_paths\",\"args\":{}}\n"
      "this is not json\n"
      "{\"id\":\"b\",\"cmd\":\"nope\"}\n"
      "{\"id\":3,\"cmd\":\"stop_session\",\"args\":{\"id\":-1}}\n"
      "[1,2]\n"
      "{\"id\":5,\"cmd\":\"selftest_enabled\"}\n";
  test::write_text(tmp.path() / "in.jsonl", input);
  // Reading from a file gives serve an end of input after the last line; it must still answer all
  // the calls it took before it exits with 0.
  const auto r = test::run_shell(cli + " serve < " + (tmp.path() / "in.jsonl").string());
  EXPECT_EQ(r.status, 0);
  std::vector<nlohmann::json> lines;
  std::size_t start = 0;
  while (start < r.out.size()) {
    const auto end = r.out.find('\n', start);
    lines.push_back(nlohmann::json::parse(r.out.substr(start, end - start)));
    start = end + 1;
  }
  // Malformed lines are answered at once; commands as each finishes.
  ASSERT_EQ(lines.size(), 6u) << r.out;
  // Answers may come in any order, so they are looked up by id. An id without an answer gives a
  // null value, whose members read as null and fail the comparison without a crash.
  auto by_id = [&](const nlohmann::json& id) {
    for (const auto& l : lines)
      if (l["id"] == id) return l;
    return nlohmann::json();
  };
  EXPECT_EQ(by_id(1)["ok"], true);
  EXPECT_EQ(by_id(1)["value"]["dir"], nullptr);
  EXPECT_EQ(by_id("b")["ok"], false);
  EXPECT_NE(by_id("b")["error"].get<std::string>().find("nope"), std::string::npos);
  EXPECT_EQ(by_id(3)["ok"], false);
  EXPECT_NE(by_id(3)["error"].get<std::string>().find("`id`"), std::string::npos);
  EXPECT_EQ(by_id(5)["value"], false);
  // The two lines without a usable id are the plain text and the array, which is valid JSON but
  // not an object. Both are answered under a null id.
  int unanswerable = 0;
  for (const auto& l : lines)
    if (l["id"].is_null()) {
      ++unanswerable;
      EXPECT_EQ(l["ok"], false);
    }
  EXPECT_EQ(unanswerable, 2);
}

// A lab's hundreds of sessions need more descriptors than the usual soft
// limit: Kestrix takes what the system allows, and so do the tools it starts.
TEST_F(Cli, TheOpenFileLimitIsRaisedToWhatTheSystemAllows) {
  const fs::path tools = tmp.path() / "tools";
  fs::create_directories(tools);
  test::FakeTool scrcpy(tools, "scrcpy");
  // An adb that writes down the limits it was started with.
  const fs::path seen = tmp.path() / "limits";
  // The first redirection empties the file and the second appends, so it holds the soft limit on
  // line one and the hard limit on line two, from the latest start of adb.
  test::write_text(tools / "adb",
                   "#!/bin/sh\nulimit -Sn > " + seen.string() + "\nulimit -Hn >> " + seen.string() + "\n");
  fs::permissions(tools / "adb", fs::perms::owner_all);
  // Just the soft limit is lowered to 256, and kestrix-cli inherits it from the shell. The hard
  // limit stays as the system set it, so there is room to raise the soft one again.
  const auto r = test::run_shell("ulimit -Sn 256; " + env + "PATH=/usr/bin:/bin SCRCPY_DIR=" + tools.string() + " " +
                                 KX_CLI + R"( call adb_batch '{"serials":["A"],"args":["reboot"]}')");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string limits = test::read_text(seen);
  const auto line = limits.find('\n');
  ASSERT_NE(line, std::string::npos) << limits;
  const std::string soft = limits.substr(0, line);
  // For 4096, newline, 4096, newline, the first break is at 4 and the second at 9: the hard limit
  // starts at 5 and is 9 - 4 - 1 = 4 characters long.
  const std::string hard = limits.substr(line + 1, limits.find('\n', line + 1) - line - 1);
  EXPECT_EQ(soft, hard) << "soft limit " << soft << ", hard limit " << hard;
}

TEST_F(Cli, SelfTestSwitchIsExactlyOne) {
  // The values are shell words: the quotes around the 1 with a space keep that space, and the
  // empty pair sets the variable to an empty text, which differs from leaving it unset.
  for (const auto& [value, expected] : std::vector<std::pair<std::string, std::string>>{
           {"1", "true"}, {"0", "false"}, {"true", "false"}, {"'1 '", "false"}, {"01", "false"}, {"''", "false"}}) {
    EXPECT_EQ(test::run_shell("KX_SELFTEST=" + value + " " + cli + " call selftest_enabled").out, expected + "\n")
        << value;
  }
  // The variable is removed explicitly, since the environment the tests run in might carry it.
  EXPECT_EQ(test::run_shell("unset KX_SELFTEST; " + cli + " call selftest_enabled").out, "false\n");
}

TEST_F(Cli, ReportReadyAppendsPayloadUnchanged) {
  const auto log = tmp.path() / "kestrix-ready.log";
  const std::string with_tmp = "TMPDIR=" + tmp.path().string() + " KX_SELFTEST=1 " + cli;
  // The answer is the path of the log as a JSON string. The payload's escaped line break reaches
  // the file as a real one.
  EXPECT_EQ(test::run_shell(with_tmp + " call report_ready '{\"payload\":\"not json\\nline\"}'").out,
            nlohmann::json(log.string()).dump() + "\n");
  test::run_shell(with_tmp + " call report_ready '{\"payload\":\"{}\"}'");
  // The second call appends, and each payload is followed by a line break. The text need not be
  // JSON, nor is it changed if it is.
  EXPECT_EQ(test::read_text(log), "not json\nline\n{}\n");

  // TMPDIR names a folder that does not exist, so opening the log fails with error 2, no such file
  // or directory. Just the end of the text is compared, as the words before it are not the point
  // here.
  const auto blocked = test::run_shell("TMPDIR=" + (tmp.path() / "missing").string() + " KX_SELFTEST=1 " + cli +
                                       " call report_ready '{\"payload\":\"x\"}' 2>&1");
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(blocked.out.ends_with(" (os error 2)\n")) << blocked.out;
}

TEST_F(Cli, ReportReadyWritesOnlyInSelfTestModeAndOnlyTheUsersOwnFile) {
  const auto log = tmp.path() / "kestrix-ready.log";
  const std::string report = " call report_ready '{\"payload\":\"x\"}' 2>&1";
  // Unset, 0 and true all leave the mode off; a refusal must also leave no file behind, which is
  // checked after the loop.
  for (const char* off : {"", "KX_SELFTEST=0 ", "KX_SELFTEST=true "}) {
    const auto refused = test::run_shell("TMPDIR=" + tmp.path().string() + " " + off + cli + report);
    EXPECT_EQ(refused.status, 1) << off;
    EXPECT_EQ(refused.out, "report_ready 仅在自检模式下可用（KX_SELFTEST=1）\n") << off;
  }
  EXPECT_FALSE(fs::exists(log));

  const auto written = test::run_shell("TMPDIR=" + tmp.path().string() + " KX_SELFTEST=1 " + cli + report);
  EXPECT_EQ(written.status, 0) << written.out;
  // The mode must be exactly 0600: the mask keeps all permission and special bits, so one extra
  // bit fails the test.
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Giving a file to another user needs root. Without it the test ends here as skipped, after the
  // checks above have run.
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's file needs root";
  // Another user planted the log, writable by all, to read what we write.
  fs::remove(log);
  test::write_text(log, "planted\n");
  fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                           fs::perms::others_read | fs::perms::others_write);
  // The owner is changed last, once the file has its content and mode. Any user may write to it by
  // its permission bits, so the refusal below has to rest on who owns it.
  ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
  const auto planted = test::run_shell("TMPDIR=" + tmp.path().string() + " KX_SELFTEST=1 " + cli + report);
  EXPECT_EQ(planted.status, 1);
  // Error 13 is permission denied.
  EXPECT_TRUE(planted.out.ends_with(" (os error 13)\n")) << planted.out;
  EXPECT_EQ(test::read_text(log), "planted\n");
}

TEST_F(Cli, ServeEchoesEveryIdExactlyAsWritten) {
  // Numbers beyond what a double or a 64-bit integer holds, a string with a
  // lone surrogate, and the usual kinds.
  const std::vector<std::string> ids = {"18446744073709551616",
                                        "-9223372036854775809",
                                        "100000000000000000000000000000",
                                        "1.50",
                                        "-0",
                                        R"("\ud800")",
                                        R"("a\u0022b")",
                                        "7",
                                        R"("x")",
                                        "null"};
  std::string input;
  for (const auto& id : ids) input += R"({"cmd":"selftest_enabled","id":)" + id + "}\n";
  // The id also comes back when the call is refused (a lone surrogate in an argument).
  input += R"({"id":18446744073709551617,"cmd":"set_dir","args":{"dir":"\udc00"}})"
           "\n";
  // A number the JSON reader cannot hold at all makes the line unreadable:
  // refused under a null id.
  input += R"({"cmd":"selftest_enabled","id":1e400})"
           "\n";
  test::write_text(tmp.path() / "in.jsonl", input);
  const auto r = test::run_shell(cli + " serve < " + (tmp.path() / "in.jsonl").string());
  // A multiset, because answers may come in any order and null is expected twice: once as an id
  // that was sent and once for the unreadable line.
  std::multiset<std::string> answered;
  for (std::size_t at = 0; at < r.out.size();) {
    const auto end = r.out.find('\n', at);
    const std::string line = r.out.substr(at, end - at);
    at = end + 1;
    // The line is cut as text and not parsed, since parsing would lose the very spelling under
    // test. The opening up to the colon is six characters long, so in a line that starts with id 7
    // the comma is at 7 and the id is the one character at 6.
    ASSERT_TRUE(line.starts_with(R"({"id":)")) << line;
    const auto comma = line.find(",\"ok\":");
    ASSERT_NE(comma, std::string::npos) << line;
    answered.insert(line.substr(6, comma - 6));
  }
  std::multiset<std::string> expected(ids.begin(), ids.end());
  expected.insert("18446744073709551617");
  expected.insert("null");
  EXPECT_EQ(answered, expected) << r.out;
}

TEST_F(Cli, ServeCancelsARunningBatchAndItsAdb) {
  const auto tools = tmp.path() / "tools";
  test::FakeTool scrcpy(tools, "scrcpy");
  test::FakeTool adb(tools, "adb");
  // The simulated adb records its process id, ignores SIGTERM and waits, so a polite request to
  // end is not enough to get rid of it.
  adb.scenario({{"default", {{"pid_file", true}, {"ignore_term", true}, {"wait", true}}}});
  const auto pid_file = tools / "adb.pid";
  // The cancel is sent once adb runs (bounded: 20 s at most).
  const std::string script =
      "(echo '{\"id\":1,\"cmd\":\"adb_batch\",\"args\":{\"serials\":[\"A\"],"
      "\"args\":[\"shell\",\"input\",\"keyevent\",\"3\"],\"job\":\"j\"}}'; "
      "i=0; while [ ! -s " +
      pid_file.string() +
      " ] && [ $i -lt 400 ]; do sleep 0.05; "
      "i=$((i+1)); done; echo '{\"id\":2,\"cmd\":\"cancel_batch\",\"args\":{\"job\":\"j\"}}')";
  const auto lines =
      run_timed(script + " | env HOME=" + tmp.path().string() + " XDG_CONFIG_HOME=" + tmp.path().string() +
                " PATH=/usr/bin:/bin SCRCPY_DIR=" + tools.string() + " " + KX_CLI + " serve");
  std::map<int, nlohmann::json> by_id;
  // Answers only: the batch's progress events are lines of their own.
  for (const auto& l : lines)
    if (l.line.contains("id")) by_id[l.line["id"].get<int>()] = l.line;
  // The cancel answers 1, and the batch still gives its usual list: device A is marked as not ok
  // with the cancelled text, and the call as a whole is no error.
  EXPECT_EQ(by_id[2]["value"], 1);
  EXPECT_EQ(by_id[1]["value"],
            nlohmann::json::parse(R"([{"serial":"A","ok":false,"output":"已取消","reason":"已取消"}])"));
  const auto pid = test::read_text(pid_file);
  // An empty text would make stol throw, so this stops first when adb left no pid.
  ASSERT_FALSE(pid.empty());
  EXPECT_TRUE(test::process_gone(std::stol(pid))) << "adb " << pid << " was left";
}

TEST_F(Cli, ServeRefusesDeepNestingAndBrokenTextUnderTheCallsIdAndGoesOn) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The input has four lines: deep nesting with an id, brackets alone, a lone surrogate, and a
  // good call that shows serve still working after the three refusals.
  const std::string input = R"({"id":1,"cmd":"get_paths","args":{"x":)" + deep + "}}\n" +  //
                            deep + "\n" + R"({"id":2,"cmd":"adb_connect","args":{"addr":"\ud800:5555"}})" + "\n" +
                            R"({"id":3,"cmd":"selftest_enabled"})" + "\n";
  test::write_text(tmp.path() / "in.jsonl", input);
  const auto lines = run_timed(cli + " serve < " + (tmp.path() / "in.jsonl").string());
  ASSERT_EQ(lines.size(), 4u);
  std::map<std::string, nlohmann::json> by_id;
  // The key is the id as JSON text, so the number 1 and the null id fit in one map, as 1 and null.
  for (const auto& l : lines) by_id[l.line["id"].dump()] = l.line;
  EXPECT_EQ(by_id["1"],
            nlohmann::json::parse(R"({"id":1,"ok":false,"error":"invalid request: nested deeper than 64 levels"})"));
  EXPECT_EQ(by_id["null"]["error"], "invalid request: nested deeper than 64 levels");
  EXPECT_EQ(by_id["2"]["error"], "invalid args `addr` for command `adb_connect`: holds a lone UTF-16 surrogate");
  EXPECT_EQ(by_id["3"]["value"], false);
}

TEST_F(Cli, CallPrintsAnErrorTextWholeEvenWithANul) {
  // The refusal quotes the query it does not allow, NUL and all: `call`
  // prints exactly the text that `serve` answers.
  const std::string args = R"({"serial":"S","query":"--list\u0000tail"})";
  const auto failed = test::run_shell(cli + " call scrcpy_query '" + args + "' 2>&1");
  EXPECT_EQ(failed.status, 1);
  test::write_text(tmp.path() / "in.jsonl", R"({"id":1,"cmd":"scrcpy_query","args":)" + args + "}\n");
  const auto served = test::run_shell(cli + " serve < " + (tmp.path() / "in.jsonl").string());
  const std::string error = nlohmann::json::parse(served.out)["error"];
  EXPECT_NE(error.find('\0'), std::string::npos) << error;
  // Text handled as a C string would stop at the NUL and lose tail, so the whole output is
  // compared with the answer of serve plus the line break.
  EXPECT_EQ(failed.out, error + "\n");
}

// A scrcpy folder whose adb waits 10 s to connect and answers everything else
// at once, echoing its arguments so that each answer shows whose it is.
struct ServeWithSlowAdb : Cli {
  test::FakeTool adb{tmp.path() / "tools", "adb"};
  test::FakeTool scrcpy{tmp.path() / "tools", "scrcpy"};
  // This only builds the command; the shell opens in.jsonl when it runs. input() must therefore be
  // called before the command is run.
  std::string serve = env + "SCRCPY_DIR=" + (tmp.path() / "tools").string() + " " + KX_CLI + " serve < " +
                      (tmp.path() / "in.jsonl").string();
  void SetUp() override {
    // A run that matches the args of a rule gets that rule's answer; any other run falls to the
    // default and has its arguments echoed.
    adb.scenario({{"rules",
                   {{{"args", {"connect", "10.0.0.99:5555"}}, {"delay_ms", 10000}, {"echo_args", true}},
                    {{"args", {"devices", "-l"}}, {"stdout", "List of devices attached\nS1 device model:M\n"}}}},
                  {"default", {{"echo_args", true}}}});
  }
  void input(const std::vector<nlohmann::json>& calls) {
    std::string text;
    // dump() writes line breaks inside strings as escapes, so each call stays on one line, as
    // serve expects.
    for (const auto& c : calls) text += c.dump() + "\n";
    test::write_text(tmp.path() / "in.jsonl", text);
  }
};

TEST_F(ServeWithSlowAdb, OtherCallsAnswerWhileAConnectionWaits) {
  // The slow call is sent first, so a serve that took its calls one after another would hold back
  // the other three.
  input({{{"id", "slow"}, {"cmd", "adb_connect"}, {"args", {{"addr", "10.0.0.99:5555"}}}},
         {{"id", "list"}, {"cmd", "list_devices"}},
         {{"id", "info"}, {"cmd", "device_info"}, {"args", {{"serial", "S1"}}}},
         {{"id", "preview"}, {"cmd", "build_command"}, {"args", {{"serial", "S1"}, {"args", {"-m", "1024"}}}}}});
  const auto lines = run_timed(serve);
  // An ASSERT, because back() below must not be called on an empty list.
  ASSERT_EQ(lines.size(), 4u);
  // The connection answers last, after its 10 s; the others long before it.
  EXPECT_EQ(lines.back().line["id"], "slow");
  // The simulated adb echoes its arguments, which is no reply of adb's to a connect.
  EXPECT_EQ(lines.back().line["error"], "连接失败\nconnect 10.0.0.99:5555");
  // Leaves out the last line, the connection. Writing i + 1 on the left avoids a subtraction from
  // an unsigned size.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].line.dump());
    EXPECT_EQ(lines[i].line["ok"], true);
    EXPECT_LT(lines[i].at, std::chrono::seconds(5));  // only a call held behind the connection takes this long
  }
}

TEST_F(ServeWithSlowAdb, ManyConcurrentMixedCallsEachGetTheirOwnAnswer) {
  std::vector<nlohmann::json> calls;
  std::map<int, nlohmann::json> expected;  // id → the answer's value ("error:…" for a failure)
  // The remainder by 6 spreads the 200 ids over six kinds of call. Id, address, serial and port
  // are derived from the same number, so an answer given to the wrong call shows.
  for (int id = 0; id < 200; ++id) {
    const std::string n = std::to_string(id);
    switch (id % 6) {
      case 0:
        // The last part of the address is a multiple of 6 and thus not 99, so none of these
        // connections meets the rule with the 10 s delay.
        calls.push_back({{"id", id}, {"cmd", "adb_connect"}, {"args", {{"addr", "10.0.0." + n + ":5555"}}}});
        // The simulated adb echoes its arguments: judged as adb's, a failure.
        expected[id] = "error:连接失败\nconnect 10.0.0." + n + ":5555";
        break;
      case 1:
        calls.push_back({{"id", id}, {"cmd", "adb_tcpip"}, {"args", {{"serial", "S" + n}, {"port", 5000 + id}}}});
        // Id 7 asks for port 5007 on S7, so its answer must end with the echo -s S7 tcpip 5007.
        expected[id] = "error:开启无线调试失败\n-s S" + n + " tcpip " + std::to_string(5000 + id);
        break;
      case 2:
        calls.push_back({{"id", id}, {"cmd", "list_devices"}});
        expected[id] = nlohmann::json::parse(
            R"([{"serial":"S1","state":"device","model":"M","product":"","device":"","transport_id":"","is_tcpip":false}])");
        break;
      case 3:
        calls.push_back({{"id", id}, {"cmd", "selftest_enabled"}});
        expected[id] = false;
        break;
      case 4:
        calls.push_back({{"id", id}, {"cmd", "stop_session"}, {"args", {{"id", id}}}});
        // No session was started, so each stop fails. The bare word error asks for a failure
        // without fixing its text.
        expected[id] = "error";
        break;
      default:
        calls.push_back({{"id", id}, {"cmd", "no_such_" + n}});
        expected[id] = "error:command not handled: no_such_" + n;
    }
  }
  input(calls);
  const auto lines = run_timed(serve);
  std::map<int, int> answered;
  for (const auto& l : lines) {
    // Checked before the conversion to int, which would throw on a null or text id.
    ASSERT_TRUE(l.line["id"].is_number()) << l.line.dump();
    const int id = l.line["id"];
    ++answered[id];
    SCOPED_TRACE(l.line.dump());
    const auto& want = expected[id];
    // Three kinds of expectation: the bare word, a text with the prefix error: whose six
    // characters are cut off before comparing, and otherwise the value itself.
    if (want == "error") {
      EXPECT_EQ(l.line["ok"], false);
    } else if (want.is_string() && want.get<std::string>().starts_with("error:")) {
      EXPECT_EQ(l.line["error"], want.get<std::string>().substr(6));
    } else {
      EXPECT_EQ(l.line["value"], want);
    }
  }
  // The size shows that no call went unanswered, and the counts that none was answered twice.
  EXPECT_EQ(answered.size(), 200u);
  for (const auto& [id, count] : answered) EXPECT_EQ(count, 1) << id;
}

// What the wireless and server commands answer when adb says it failed: a
// script reads the outcome from the exit status, never from adb's wording.
// Each row gives the adb run that fails, as adb prints it (most with exit 0).
TEST_F(Cli, WirelessFailuresExitOneWithTheReasonAndSuccessesZeroWithTheReply) {
  // rules are the simulated adb's answers, status is the exit status of kestrix-cli and not of
  // adb, and out is the whole output with both streams merged. A success is printed as a JSON
  // string, with quotes and escaped line breaks; a failure is printed as plain text.
  struct Case {
    const char* command;
    const char* args;
    nlohmann::json rules;
    int status;
    std::string out;
  };
  const auto rule = [](std::vector<std::string> args, const char* out, const char* err, int exit) {
    return nlohmann::json{{"args", args}, {"stdout", out}, {"stderr", err}, {"exit", exit}};
  };
  // The pairing rows answer the version query too; without this rule it would meet the failing
  // default.
  const auto adb34 = rule({"version"}, "Android Debug Bridge version 1.0.41\nVersion 34.0.5-10900879\n", "", 0);
  // Stopping the server involves a look at the device list, which is empty in that row.
  const auto no_devices = rule({"devices", "-l"}, "List of devices attached\n\n", "", 0);
  // Several failing rows let adb exit with 0, as with the refused connection, so status 1 must
  // come from reading its reply. In the kill-server row the harmless line about starting the
  // daemon is left out of the answer and only the failure remains. Reconnecting needs two rules,
  // as it disconnects first and then connects.
  const Case cases[] = {
      {"adb_connect",
       R"({"addr":"10.0.0.1:5555"})",
       {rule({"connect", "10.0.0.1:5555"}, "failed to connect to '10.0.0.1:5555': Connection refused\n", "", 0)},
       1,
       "连接失败\nfailed to connect to '10.0.0.1:5555': Connection refused\n"},
      {"adb_connect",
       R"({"addr":"10.0.0.1:5555"})",
       {rule({"connect", "10.0.0.1:5555"}, "connected to 10.0.0.1:5555\n", "", 0)},
       0,
       "\"connected to 10.0.0.1:5555\\n\"\n"},
      {"adb_disconnect",
       R"({"addr":"10.0.0.1:5555"})",
       {rule({"disconnect", "10.0.0.1:5555"}, "", "error: no such device '10.0.0.1:5555'\n", 1)},
       1,
       "断开失败\nerror: no such device '10.0.0.1:5555'\n"},
      {"adb_pair",
       R"({"addr":"10.0.0.1:37011","code":"000000"})",
       {adb34,
        rule({"pair", "10.0.0.1:37011", "000000"}, "Failed: Wrong password or connection was dropped.\n", "", 0)},
       1,
       std::string(kx::platform::text(kx::platform::Text::PairWrongCode)) +
           "\nFailed: Wrong password or connection was dropped.\n"},
      {"adb_pair",
       R"({"addr":"10.0.0.1:37011","code":"123456"})",
       {adb34,
        rule({"pair", "10.0.0.1:37011", "123456"}, "Successfully paired to 10.0.0.1:37011 [guid=adb-X]\n", "", 0)},
       0,
       "\"Successfully paired to 10.0.0.1:37011 [guid=adb-X]\\n\"\n"},
      {"adb_tcpip",
       R"({"serial":"S1"})",
       {rule({"-s", "S1", "tcpip", "5555"}, "", "error: device 'S1' not found\n", 1)},
       1,
       "开启无线调试失败\nerror: device 'S1' not found\n"},
      {"adb_reconnect",
       R"({"serial":"10.0.0.2:5555"})",
       {rule({"disconnect", "10.0.0.2:5555"}, "disconnected 10.0.0.2:5555\n", "", 0),
        rule({"connect", "10.0.0.2:5555"}, "failed to connect to '10.0.0.2:5555': No route to host\n", "", 0)},
       1,
       "连接失败\nfailed to connect to '10.0.0.2:5555': No route to host\n"},
      {"adb_reconnect_offline",
       "{}",
       {rule({"reconnect", "offline"}, "", "error: cannot connect to daemon\n", 0)},
       1,
       "重连离线设备失败\nerror: cannot connect to daemon\n"},
      {"adb_kill_server",
       "{}",
       {no_devices, rule({"kill-server"}, "", "", 0),
        rule({"start-server"}, "", "* daemon not running; starting now at tcp:5037\n* failed to start daemon\n", 1)},
       1,
       "启动 adb 服务失败\n* failed to start daemon\n"},
  };
  const auto tools = tmp.path() / "tools";
  test::FakeTool scrcpy(tools, "scrcpy");
  test::FakeTool adb(tools, "adb");
  const std::string with_tools = env + "SCRCPY_DIR=" + tools.string() + " " + KX_CLI;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    // The scenario is replaced for each row. A run that the row does not list fails with its own
    // text, so an unplanned adb call shows in the output.
    adb.scenario({{"rules", c.rules}, {"default", {{"stderr", "unexpected call\n"}, {"exit", 1}}}});
    // The arguments stand in single quotes for the shell, so a row's JSON must not contain one.
    const auto answered = test::run_shell(with_tools + " call " + c.command + " '" + c.args + "' 2>&1");
    EXPECT_EQ(answered.status, c.status);
    EXPECT_EQ(answered.out, c.out);
  }
}

TEST_F(Cli, ServeAskedToEndEndsTheAdbItStarted) {
  const auto tools = tmp.path() / "tools";
  test::FakeTool scrcpy(tools, "scrcpy");
  test::FakeTool adb(tools, "adb");
  // As in the cancel test, SIGTERM alone does not end this adb.
  adb.scenario({{"default", {{"pid_file", true}, {"ignore_term", true}, {"wait", true}}}});
  const auto pid_file = tools / "adb.pid";
  const auto in = tmp.path() / "in";
  // serve reads from a pipe kept open; once adb runs (bounded: 20 s at most)
  // serve is asked to end.
  const std::string script =
      "mkfifo " + in.string() + "; env HOME=" + tmp.path().string() + " XDG_CONFIG_HOME=" + tmp.path().string() +
      " SCRCPY_DIR=" + tools.string() + " " + KX_CLI + " serve < " + in.string() + " > /dev/null & serve=$!; exec 3> " +
      in.string() +
      "; echo '{\"id\":1,\"cmd\":\"adb_batch\",\"args\":{\"serials\":[\"A\"],\"args\":[\"reboot\"]}}' >&3; "
      "i=0; while [ ! -s " +
      pid_file.string() +
      " ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; "
      "kill -TERM $serve; wait $serve; echo $?; exec 3>&-";
  const auto ended = test::run_shell(script);
  // 143 is 128 + 15, the shell's status for an end by SIGTERM.
  EXPECT_EQ(ended.out, "143\n");
  const auto pid = test::read_text(pid_file);
  ASSERT_FALSE(pid.empty()) << "adb never ran";
  // The result is kept before any leftover adb is ended, so the test still fails for it but does
  // not leave it waiting on the machine.
  const bool gone = test::process_gone(std::stol(pid));
  if (!gone) test::end_process(std::stol(pid));
  EXPECT_TRUE(gone) << "adb " << pid << " outlived serve";
}

}  // namespace
}  // namespace kx

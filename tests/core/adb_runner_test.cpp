// Running adb: the arguments it receives, the text chosen from its two
// streams, and every way a run can fail.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "adb_fixture.h"
#include "core/adb/batch.h"
#include "core/adb/devices.h"
#include "core/adb/runner.h"
#include "core/tool_limits.h"
#include "core/tools/locator.h"
#include "support/processes.h"

namespace kx {
namespace {

using test::AdbTest;
using test::rule;

struct OutputCase {
  const char* out;
  const char* err;
  const char* expected;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.out)) << " / " << ::testing::PrintToString(std::string(c.err));
}

class AdbOutputText : public ::testing::TestWithParam<OutputCase> {};

TEST_P(AdbOutputText, PrefersStandardOutputUnlessBlank) {
  EXPECT_EQ(adb_output_text(GetParam().out, GetParam().err), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Adb, AdbOutputText,
    ::testing::Values(OutputCase{"", "error: device offline\n", "error: device offline\n"},
                      OutputCase{"\n", "msg", "msg"},                   // a lone line break is blank
                      OutputCase{" \t\r\n", "", ""},                    // both blank: standard error as it is
                      OutputCase{"\u3000", " err ", " err "},           // Unicode white space counts as blank
                      OutputCase{"text  \n", "warning\n", "text  \n"},  // never combined, never trimmed
                      OutputCase{"\n connected to x \n", "", "\n connected to x \n"}));

TEST_F(AdbTest, PassesEachArgumentAsOneAndAnswersItsText) {
  answer({rule({"install", "-r", "/my files/app one.apk", ""}, {{"stdout", "Success\r\n"}})});
  const auto text = run_adb(state, {"install", "-r", "/my files/app one.apk", ""}, AdbRun::listing);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "Success\r\n");
  EXPECT_EQ(adb_calls(), (test::CallList{{"install", "-r", "/my files/app one.apk", ""}}));
}

// What adb printed and how it ended, against the text run_adb answers.
struct RunCase {
  const char* name;
  nlohmann::json answer;
  std::string expected;
};

TEST_F(AdbTest, AnswersTextWhateverTheExitCode) {
  const RunCase cases[] = {
      {"message on stderr only",
       {{"stderr", "adb: device 'x' not found\n"}, {"exit", 1}},
       "adb: device 'x' not found\n"},
      {"stdout wins over a warning", {{"stdout", "ok\n"}, {"stderr", "warn"}, {"exit", 0}}, "ok\n"},
      {"non-zero exit is no error", {{"stdout", "failed to connect\n"}, {"exit", 1}}, "failed to connect\n"},
      {"nothing at all", nlohmann::json::object(), ""},
      {"invalid UTF-8",
       {{"stdout_hex", "61ff62c30a"}},
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\n"},
      {"line break only, then stderr", {{"stdout", "\n"}, {"stderr", "error: closed"}}, "error: closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer({}, c.answer);
    const auto text = run_adb(state, {"devices"}, AdbRun::listing);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, c.expected);
  }
}

TEST_F(AdbTest, ErrorsWhenAdbCannotBeFoundOrStarted) {
  {
    test::ScopedEnv no_folder("SCRCPY_DIR", nullptr);
    EXPECT_EQ(run_adb(state, {"devices"}, AdbRun::listing),
              std::unexpected(std::string("未找到 scrcpy，请先设置目录")));
  }
  fs::permissions(adb.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  const auto not_executable = run_adb(state, {"devices"}, AdbRun::listing);
  ASSERT_FALSE(not_executable.has_value());
  EXPECT_TRUE(not_executable.error().ends_with(" (os error 13)")) << not_executable.error();

  fs::remove(adb.path());
  EXPECT_EQ(run_adb(state, {"devices"}, AdbRun::listing), std::unexpected(std::string("未找到 adb")));
  EXPECT_EQ(no_adb_text(), "未找到 adb");
}

TEST_F(AdbTest, ErrorFloodBeforeOutputDoesNotStall) {
  // Far more than a pipe buffer on standard error before a byte of standard
  // output: a runner reading one pipe after the other would wait forever.
  answer({}, {{"stderr_flood", 4 << 20}, {"stdout", "after the flood\n"}});
  const auto text = run_adb(state, {"devices"}, AdbRun::listing);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "after the flood\n");
}

TEST_F(AdbTest, ReturnsWhileALeftoverProcessStillHoldsThePipes) {
  // Like adb starting its server: a process it leaves behind keeps both pipes
  // open for ten minutes. run_adb must answer while that process still lives.
  answer({}, {{"stdout", "* daemon started successfully\n"}, {"orphan_ms", 600000}});
  const auto text = run_adb(state, {"start-server"}, AdbRun::listing);
  const long orphan = std::stol(test::read_text(fs::path(adb.path()) += ".orphan.pid"));
  const bool orphan_alive = test::process_running(orphan);
  test::end_process(orphan);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "* daemon started successfully\n");
  EXPECT_TRUE(orphan_alive) << "the scenario did not keep a process holding the pipes";
}

bool running(long pid) {
  return test::process_running(pid);
}

long pid_in(const fs::path& file) {
  return std::stol(test::read_text(file));
}

// Every limit short, so that a stuck tool costs a test a fraction of a second.
struct ShortLimits {
  ToolLimits saved = tool_limits();
  ShortLimits() {
    const std::chrono::milliseconds short_limit(400);
    set_tool_limits({short_limit, short_limit, short_limit, short_limit});
  }
  ~ShortLimits() { set_tool_limits(saved); }
};

using Clock = std::chrono::steady_clock;

TEST_F(AdbTest, EndsAToolThatNeverFinishesAndNamesTheLimit) {
  ShortLimits limits;
  answer({}, {{"wait", true}, {"pid_file", true}, {"stdout", "partial\n"}});
  const auto started = Clock::now();
  const auto text = run_adb(state, {"connect", "10.0.0.9:5555"}, AdbRun::connection);
  // Generous: only a hang fails this.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  // The wording is TimeLimitText's; "adb" or "adb.exe" as the system names it.
  const std::string limit_text = platform::time_limit_text(adb.path(), std::chrono::milliseconds(400));
  EXPECT_EQ(text, std::unexpected(limit_text));
  // A tool ended before it could write its pid (a slow start) has ended all the same.
  if (const auto pid_text = test::read_text(fs::path(adb.path()) += ".pid"); !pid_text.empty()) {
    EXPECT_FALSE(running(std::stol(pid_text)));
  }

  // Every way of running adb is bounded, each by its own limit.
  EXPECT_EQ(list_devices(state), std::unexpected(limit_text));
  const auto batch = run_batch(state, {"A"}, {"install", "-r", "/x.apk"});
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_FALSE(batch[0].ok);
  EXPECT_EQ(batch[0].output, limit_text);
}

TEST(TimeLimitText, SaysTheLimitInTheLargestWholeUnit) {
  using std::chrono::milliseconds;
  EXPECT_EQ(platform::time_limit_text("/opt/sdk/adb", milliseconds(20000)), "adb 未在 20 秒内结束，已终止");
  EXPECT_EQ(platform::time_limit_text("adb", milliseconds(1800000)), "adb 未在 30 分钟内结束，已终止");
  EXPECT_EQ(platform::time_limit_text("scrcpy", milliseconds(1500)), "scrcpy 未在 1500 毫秒内结束，已终止");
}

TEST_F(AdbTest, AnswersWhenAdbEndsThoughItsLeftoverWritesForEver) {
  // A child of adb, in adb's process group, keeps the inherited pipes open and
  // never stops writing: the call ends with adb itself, and so does the child.
  answer({}, {{"stdout", "connected to 10.0.0.9:5555\n"}, {"chatty_child", true}});
  const auto started = Clock::now();
  const auto text = run_adb(state, {"connect", "10.0.0.9:5555"}, AdbRun::connection);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  const long chatty = pid_in(fs::path(adb.path()) += ".chatty.pid");
  // A kill takes effect when the process is next scheduled; give it time.
  const auto end = Clock::now() + std::chrono::seconds(3);
  while (running(chatty) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool left_running = running(chatty);
  if (left_running) test::end_process(chatty);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_TRUE(text->starts_with("connected to 10.0.0.9:5555\n")) << *text;
  EXPECT_FALSE(left_running) << "the leftover in adb's process group was not ended";
}

TEST_F(AdbTest, KeepsAtMostSixteenMegabytesAndSaysSo) {
  // 17 MB of output: the text keeps 16 MB and ends saying the rest was dropped;
  // callers that read the bytes (the device list) refuse a cut answer instead.
  const long lines = (17l << 20) / 8;
  answer({}, {{"repeat", {{"text", "0123456"}, {"count", lines}}}});
  const auto text = run_adb(state, {"shell", "cat", "big"}, AdbRun::transfer);
  ASSERT_TRUE(text.has_value()) << text.error();
  const std::string note = "\n…（输出超过 16 MB，其余部分未保留）";
  ASSERT_TRUE(text->ends_with(note)) << text->substr(text->size() - 100);
  EXPECT_EQ(text->size(), (16u << 20) + note.size());

  EXPECT_EQ(list_devices(state), std::unexpected(std::string("adb 的输出超过 16 MB，无法完整读取")));

  const auto batch = run_batch(state, {"A"}, {"shell", "cat", "big"});
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_TRUE(batch[0].ok);
  EXPECT_TRUE(batch[0].output.ends_with(note));
}

}  // namespace
}  // namespace kx

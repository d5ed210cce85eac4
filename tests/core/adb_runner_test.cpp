// Running adb: the arguments it receives, the text chosen from its two
// streams, and every way a run can fail.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "adb_fixture.h"
#include "core/adb/runner.h"
#include "core/tools/locator.h"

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
  const auto text = run_adb(state, {"install", "-r", "/my files/app one.apk", ""});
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
    const auto text = run_adb(state, {"devices"});
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, c.expected);
  }
}

TEST_F(AdbTest, ErrorsWhenAdbCannotBeFoundOrStarted) {
  {
    test::ScopedEnv no_folder("SCRCPY_DIR", nullptr);
    EXPECT_EQ(run_adb(state, {"devices"}), std::unexpected(std::string("未找到 scrcpy，请先设置目录")));
  }
  fs::permissions(adb.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  const auto not_executable = run_adb(state, {"devices"});
  ASSERT_FALSE(not_executable.has_value());
  EXPECT_TRUE(not_executable.error().ends_with(" (os error 13)")) << not_executable.error();

  fs::remove(adb.path());
  EXPECT_EQ(run_adb(state, {"devices"}), std::unexpected(std::string("未找到 adb")));
  EXPECT_EQ(no_adb_text(), "未找到 adb");
}

TEST_F(AdbTest, ErrorFloodBeforeOutputDoesNotStall) {
  // Far more than a pipe buffer on standard error before a byte of standard
  // output: a runner reading one pipe after the other would wait forever.
  answer({}, {{"stderr_flood", 4 << 20}, {"stdout", "after the flood\n"}});
  const auto text = run_adb(state, {"devices"});
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "after the flood\n");
}

TEST_F(AdbTest, ReturnsWhileALeftoverProcessStillHoldsThePipes) {
  // Like adb starting its server: a process it leaves behind keeps both pipes
  // open for ten minutes. run_adb must answer while that process still lives.
  answer({}, {{"stdout", "* daemon started successfully\n"}, {"orphan_ms", 600000}});
  const auto text = run_adb(state, {"start-server"});
  const auto orphan = static_cast<pid_t>(std::stoi(test::read_text(adb.path().string() + ".orphan.pid")));
  const bool orphan_alive = ::kill(orphan, 0) == 0;
  ::kill(orphan, SIGKILL);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "* daemon started successfully\n");
  EXPECT_TRUE(orphan_alive) << "the scenario did not keep a process holding the pipes";
}

}  // namespace
}  // namespace kx

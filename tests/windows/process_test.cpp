// Child processes on Windows: the command line every argument survives, the
// exit code as Windows gives it, stopping, and handles kept to their child.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <windows.h>
// Needs the types of windows.h first.
#include <shellapi.h>

#include <array>
#include <future>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/win32/command_line.h"
#include "platform/win32/wide.h"
#include "support/fake_tools.h"

namespace kx::platform {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// Arguments that the splitting rules treat specially, each on its own and
// beside others.
const Args kAwkwardArguments = {
    "",       " ",           "\t",    "a b",     "a\tb",     "\"",          "a\"b",        "\"quoted\"",
    "\\",     "a\\",         "a\\\\", "a\\\"b",  "a\\\\\"b", "trailing\\ ", "C:\\dir\\",   "\\\\srv\\share\\",
    "\"\"\"", "--x=\"y z\"", "中文",  "emoji 😀", "a\nb",     "-s",          "x\\\\\\\"\\", "end\\\\"};

TEST(CommandLine, EveryArgumentSplitsBackUnchanged) {
  std::vector<std::wstring> args;
  for (const auto& arg : kAwkwardArguments) args.push_back(wide(arg));
  const std::wstring line = command_line(L"C:\\Program Files\\scrcpy\\scrcpy.exe", args);
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(args.size()) + 1) << narrow(line);
  EXPECT_EQ(std::wstring(split[0]), L"C:\\Program Files\\scrcpy\\scrcpy.exe");
  for (std::size_t i = 0; i < args.size(); ++i)
    EXPECT_EQ(narrow(split[i + 1]), kAwkwardArguments[i]) << "argument " << i << " in " << narrow(line);
  ::LocalFree(split);
}

TEST(CommandLine, PlainArgumentsStayUnquoted) {
  std::wstring line;
  append_quoted_argument(line, L"--max-size=1024");
  EXPECT_EQ(line, L"--max-size=1024");
}

struct WindowsProcess : ::testing::Test {
  test::TempDir tmp;
  test::FakeTool tool{tmp.path(), "tool"};
};

TEST_F(WindowsProcess, ArgumentsReachARealChildUnchanged) {
  const auto result = run_captured({.program = tool.path(), .args = kAwkwardArguments});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(tool.calls().size(), 1u);
  EXPECT_EQ(tool.calls()[0].args, kAwkwardArguments);
}

TEST_F(WindowsProcess, ExitCodeIsAllThirtyTwoBits) {
  tool.scenario({{"default", {{"exit", 0xFFFFFFFFu}}}});
  const auto result = run_captured({.program = tool.path()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->exit_code, 0xFFFFFFFFu);
}

TEST_F(WindowsProcess, StopEndsTheChildWithExitCodeOneAndMayBeRepeated) {
  tool.scenario({{"default", {{"wait", true}}}});
  auto child = spawn({.program = tool.path()});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ((*child)->try_wait().value(), std::nullopt);
  ASSERT_TRUE((*child)->terminate());
  EXPECT_EQ((*child)->wait().value(), 1u);
  // Already ended: the system refuses to end it again, which still counts as done.
  EXPECT_TRUE((*child)->terminate());
  EXPECT_TRUE((*child)->kill());
  EXPECT_EQ((*child)->try_wait().value(), std::optional<std::uint32_t>(1));
}

TEST_F(WindowsProcess, AFileThatIsNoProgramIsRefusedWithTheSystemsReason) {
  test::write_text(tool.path(), "not a program");
  const auto result = run_captured({.program = tool.path()});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().ends_with(")")) << result.error();
  EXPECT_NE(result.error().find(" (os error "), std::string::npos) << result.error();
}

// Reads the pipe to its end on another thread; true when the end came within
// the time. A pipe whose write end `other` holds ends only when `other` is
// stopped, which happens here after the time has passed.
bool ends_within(PipeReader& pipe, std::chrono::milliseconds time, Child& other) {
  auto done = std::async(std::launch::async, [&pipe] {
    std::array<char, 4096> buffer{};
    while (true) {
      const auto got = pipe.read(buffer);
      if (!got || *got == 0) return;
    }
  });
  const bool ended = done.wait_for(time) == std::future_status::ready;
  if (!ended) (void)other.terminate();
  return ended;
}

// Disabled: under Wine 8 a child's pipe now and then stays open after the
// child has ended (in about one run in ten), whichever way it was started;
// the cause was not found. Run it on Windows, or by hand under Wine with
// --gtest_also_run_disabled_tests.
TEST_F(WindowsProcess, DISABLED_ChildrenStartedAtOnceHoldOnlyTheirOwnPipes) {
  // Two children started at the same moment from two threads, many times:
  // the short one's output must end when it does, while the long one runs
  // on. Had the long one inherited the short one's pipe ends, it would hold
  // them open.
  tool.scenario(
      {{"rules", {{{"args", {"short"}}, {"delay_ms", 300}, {"stdout", "bye\n"}}}}, {"default", {{"wait", true}}}});
  for (int round = 0; round < 10; ++round) {
    std::latch go(3);
    std::optional<std::expected<std::unique_ptr<Child>, std::string>> quick, lasting;
    std::thread first([&] { go.arrive_and_wait(), quick = spawn({.program = tool.path(), .args = {"short"}}); });
    std::thread second([&] { go.arrive_and_wait(), lasting = spawn({.program = tool.path()}); });
    go.arrive_and_wait();
    first.join();
    second.join();
    ASSERT_TRUE(quick && *quick && lasting && *lasting);
    PipeReader out = (**quick)->take_stdout();
    PipeReader err = (**quick)->take_stderr();
    EXPECT_TRUE(ends_within(out, 10s, ***lasting)) << "round " << round << ": the other child holds standard output";
    EXPECT_TRUE(ends_within(err, 10s, ***lasting)) << "round " << round << ": the other child holds standard error";
    EXPECT_EQ((**quick)->wait().value(), 0u);
    ASSERT_TRUE((**lasting)->terminate());
    (void)(**lasting)->wait();
  }
}

}  // namespace
}  // namespace kx::platform

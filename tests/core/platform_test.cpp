// The platform layer: text decoding and child processes.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/texts.h"
#include "support/fake_tools.h"
#include "support/processes.h"

namespace kx::platform {
namespace {

// The system's code for an invalid argument (EINVAL; ERROR_INVALID_PARAMETER).
#ifdef _WIN32
constexpr int kInvalidArgumentCode = 87;
#else
constexpr int kInvalidArgumentCode = 22;
#endif

TEST(Text, LossyDecodingReplacesEachBadSequenceOnce) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"中文", "中文"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE4\xB8", "\xEF\xBF\xBD"},  // truncated sequence: one replacement
      {"\xE4\xB8"
       "x",
       "\xEF\xBF\xBD"
       "x"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      // Long ASCII runs, read eight bytes at a time, with the bad byte at
      // the start, middle and end of a word, and in the tail after the words.
      {"01234567\xFF", "01234567\xEF\xBF\xBD"},
      {"0123456789abc\xFFxyz", "0123456789abc\xEF\xBF\xBDxyz"},
      {"0123456789abcde\xFF", "0123456789abcde\xEF\xBF\xBD"},
      {"01234567中文01234567\xE4\xB8", "01234567中文01234567\xEF\xBF\xBD"},
      {"INFO: Renderer: opengl 中文 texture 1080x2400", "INFO: Renderer: opengl 中文 texture 1080x2400"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8_lossy(in), out);
    EXPECT_EQ(is_valid_utf8(in), in == out);
  }
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim(" \t\r\n x y \n"), "x y");
  EXPECT_EQ(trim("\u3000全角\u00A0"), "全角");
  EXPECT_EQ(trim("\u200Bzero-width\u200B"), "\u200Bzero-width\u200B");  // not white space
  EXPECT_EQ(trim("   "), "");
  EXPECT_TRUE(is_blank("\n\t "));
}

TEST(Text, LinesAndTokens) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_lines("a\r\nb\n\nc"), (V{"a", "b", "", "c"}));
  EXPECT_EQ(split_lines("a\n"), (V{"a"}));
  EXPECT_EQ(split_lines("a\r\r\n"), (V{"a\r"}));
  EXPECT_EQ(split_lines(""), V{});
  EXPECT_EQ(split_whitespace("  a \t b\n c  "), (V{"a", "b", "c"}));
}

struct Process : ::testing::Test {
  test::TempDir tmp;
  test::FakeTool tool{tmp.path(), "tool"};
};

TEST_F(Process, ArgumentsArriveOneEachAndEnvironmentIsInherited) {
  const auto result = run_captured({.program = tool.path(), .args = {"a b", "", "\"q\"", "中文"}, .cwd = tmp.path()});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(tool.calls().size(), 1u);
  EXPECT_EQ(tool.calls()[0].args, (std::vector<std::string>{"a b", "", "\"q\"", "中文"}));
  EXPECT_EQ(tool.calls()[0].cwd, path_text(tmp.path()));
}

TEST_F(Process, AChildGetsItsOwnVariablesOverWhatItInherits) {
  using Env = std::map<std::string, std::string>;
  const test::ScopedEnv kept("KX_TEST_KEPT", "from us");
  const test::ScopedEnv replaced("KX_TEST_REPLACED", "ours");
  const std::vector<std::pair<std::string, std::string>> env = {
      {"KX_TEST_REPLACED", "the child's"}, {"KX_TEST_ADDED", "一"}, {"KX_TEST_ADDED", "二"}};
  const Env expected = {{"KX_TEST_KEPT", "from us"}, {"KX_TEST_REPLACED", "the child's"}, {"KX_TEST_ADDED", "二"}};

  const auto captured = run_captured({.program = tool.path(), .env = env});
  ASSERT_TRUE(captured) << captured.error();
  auto child = spawn({.program = tool.path(), .env = env});
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE((*child)->wait());
  ASSERT_TRUE(run_captured({.program = tool.path()}));

  const auto calls = tool.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].env, expected) << "run_captured";
  EXPECT_EQ(calls[1].env, expected) << "spawn";
  // Our own environment stays as it was, and so does the next child's.
  EXPECT_EQ(calls[2].env, (Env{{"KX_TEST_KEPT", "from us"}, {"KX_TEST_REPLACED", "ours"}}));
  EXPECT_EQ(env_var("KX_TEST_REPLACED"), "ours");
  EXPECT_EQ(env_var("KX_TEST_ADDED"), std::nullopt);
}

TEST_F(Process, AVariableNoSystemCanHoldStartsNothing) {
  struct Case {
    std::string name, value, error;
  };
  const std::string invalid = system_error_text(kInvalidArgumentCode);
  const Case cases[] = {{"", "v", invalid},
                        {"A=B", "v", invalid},
                        {std::string("A\0B", 3), "v", std::string(kNulInArgument)},
                        {"A", std::string("v\0w", 3), std::string(kNulInArgument)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto captured = run_captured({.program = tool.path(), .env = {{c.name, c.value}}});
    ASSERT_FALSE(captured);
    EXPECT_EQ(captured.error(), c.error);
    const auto child = spawn({.program = tool.path(), .env = {{"KX_TEST_FINE", "v"}, {c.name, c.value}}});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error(), c.error);
  }
  EXPECT_TRUE(tool.calls().empty());
}

TEST_F(Process, BothPipesAreDrainedTogether) {
  // Far more than a pipe holds on standard error before standard output.
  tool.scenario({{"default", {{"stderr_flood", 1 << 20}, {"stdout", "done"}, {"exit", 7}}}});
  const auto result = run_captured({.program = tool.path()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->out, "done");
  EXPECT_EQ(result->err.size(), 1u << 20);
  EXPECT_EQ(result->exit_code, 7u);
}

TEST_F(Process, ALeftoverHoldingThePipesDoesNotHoldTheCaller) {
  // Were the caller to wait for the pipes to close, this would outlast the
  // test's time limit.
  tool.scenario({{"default", {{"stdout", "started"}, {"orphan_ms", 600000}}}});
  const auto result = run_captured({.program = tool.path()});
  const long orphan = std::stol(test::read_text(std::filesystem::path(tool.path()) += ".orphan.pid"));
  test::end_process(orphan);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->out, "started");
}

TEST_F(Process, StartFailuresAreSystemErrorTexts) {
  const auto missing = run_captured({.program = tmp.path() / "missing"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), system_error_text(2));
  EXPECT_TRUE(missing.error().ends_with(" (os error 2)"));

  const auto nul = run_captured({.program = tool.path(), .args = {std::string("a\0b", 3)}});
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "nul byte found in provided data");
  EXPECT_TRUE(tool.calls().empty());
}

TEST_F(Process, ChildStatusIsRememberedAndNeverSignalledAfterReaping) {
  tool.scenario({{"default", {{"exit", 3}}}});
  auto child = spawn({.program = tool.path()});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ((*child)->wait().value(), 3u);
  EXPECT_EQ((*child)->try_wait().value(), std::optional<std::uint32_t>(3));
  EXPECT_EQ((*child)->try_wait().value(), std::optional<std::uint32_t>(3));
  EXPECT_TRUE((*child)->terminate());
}

TEST_F(Process, TerminatedChildReportsTheSignal) {
  tool.scenario({{"default", {{"wait", true}}}});
  auto child = spawn({.program = tool.path()});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ((*child)->try_wait().value(), std::optional<std::uint32_t>());
  ASSERT_TRUE((*child)->terminate());
  EXPECT_EQ((*child)->wait().value(), 128u + 15u);
}

TEST_F(Process, ACancelEndsARunAndWhatItStartedAtOnce) {
  // The tool ignores the polite stop and never ends; the cancel ends it as a
  // time limit would (with its process group, where the system has them).
  tool.scenario({{"default", {{"pid_file", true}, {"ignore_term", true}, {"wait", true}}}});
  CancelSignal cancel;
  std::thread canceller([&] {
    // Cancels once the tool has started (its pid is written first).
    const auto pid_file = std::filesystem::path(tool.path()) += ".pid";
    for (int i = 0; i < 2000 && test::read_text(pid_file).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel.raise();
  });
  const auto result =
      run_captured({.program = tool.path()}, {.time_limit = std::chrono::minutes(5), .cancel = &cancel});
  canceller.join();
  EXPECT_EQ(result, std::unexpected(std::string(kx::platform::text(kx::platform::Text::Cancelled))));
  const long pid = std::stol(test::read_text(std::filesystem::path(tool.path()) += ".pid"));
  // Ended at once; the system lets go of it soon after (Wine's console host
  // holds it a moment longer).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!test::process_gone(pid) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(test::process_gone(pid)) << "the cancelled tool " << pid << " is left";
  // A run whose signal was raised before it started starts nothing lasting.
  const auto again = run_captured({.program = tool.path()}, {.cancel = &cancel});
  EXPECT_EQ(again, std::unexpected(std::string(kx::platform::text(kx::platform::Text::Cancelled))));
}

TEST_F(Process, ACancelledReadEndsAtOnceWhateverHoldsThePipe) {
  tool.scenario({{"default", {{"wait", true}}}});
  auto child = spawn({.program = tool.path()});
  ASSERT_TRUE(child) << child.error();
  PipeReader pipe = (*child)->take_stdout();
  CancelSignal cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel.raise();
  });
  char buffer[64];
  const auto got = pipe.read(buffer, &cancel);  // the child writes nothing and never ends
  canceller.join();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, 0u);
  const auto again = pipe.read(buffer, &cancel);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, 0u);
  (void)(*child)->kill();
  (void)(*child)->wait();
}

// What a session's reader relies on once its process has ended: every byte
// the process wrote is in the pipe by then, and the pipe says how many, so
// taking exactly those never waits for anything that outlives the process.
TEST_F(Process, AnEndedChildsBytesAreAllThereAndAWakeIsAnsweredAtOnce) {
  tool.scenario({{"default", {{"lines", {{{"text", "one\n"}}, {{"delay_ms", 200}, {"text", "two\n"}}}}, {"exit", 4}}}});
  auto child = spawn({.program = tool.path()});
  ASSERT_TRUE(child) << child.error();
  PipeReader pipe = (*child)->take_stdout();
  CancelSignal wake;
  wake.raise();
  char buffer[64];
  const auto woken = pipe.read_or_wake(buffer, nullptr, &wake);
  ASSERT_TRUE(woken) << woken.error();
  EXPECT_EQ(*woken, std::nullopt);

  EXPECT_EQ((*child)->wait().value(), 4u);
  const auto held = pipe.available();
  ASSERT_TRUE(held) << held.error();
  ASSERT_EQ(*held, 8u);
  std::string text;
  while (text.size() < *held) {
    const auto got = pipe.read(std::span(buffer).first(*held - text.size()));
    ASSERT_TRUE(got && *got > 0);
    text.append(buffer, *got);
  }
  EXPECT_EQ(text, "one\ntwo\n");
  EXPECT_EQ(pipe.available().value_or(99), 0u);
}

}  // namespace
}  // namespace kx::platform

// Session output: cutting it into lines, forwarding both streams, and the
// pipes reaching their end when scrcpy does.
#include "core/sessions/launch.h"
#include "core/sessions/line_assembler.h"
#include "platform/process.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::string bytes;
  Lines expected;
};

// Every line the assembler gives for the bytes fed in pieces of `step` bytes.
Lines assemble(const std::string& bytes, std::size_t step) {
  LineAssembler assembler;
  Lines out;
  for (std::size_t at = 0; at < bytes.size(); at += step)
    assembler.feed(std::string_view(bytes).substr(at, step), [&](std::string line) { out.push_back(line); });
  if (auto last = assembler.finish()) out.push_back(*last);
  return out;
}

class LineSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitting, GivesTheSameLinesHoweverTheBytesArrive) {
  const auto& c = GetParam();
  for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8192}})
    EXPECT_EQ(assemble(c.bytes, step), c.expected) << "pieces of " << step;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineSplitting,
    ::testing::Values(SplitCase{"CrLf", "abc\r\n", {"abc"}}, SplitCase{"Lf", "abc\n", {"abc"}},
                      SplitCase{"CrCrLfKeepsOneCr", "abc\r\r\n", {"abc\r"}},
                      SplitCase{"LastLineWithoutLf", "one\nabc", {"one", "abc"}},
                      SplitCase{"LastLineKeepsItsCr", "abc\r", {"abc\r"}},
                      SplitCase{"LoneCrInsideStays", "a\rb\n", {"a\rb"}},
                      SplitCase{"EmptyLinesForwarded", "\n\nx\n", {"", "", "x"}},
                      SplitCase{"NoTrimming", " \tx \t\r\n", {" \tx \t"}}, SplitCase{"NothingAtAll", "", {}},
                      SplitCase{"InvalidUtf8Replaced",
                                "a\xFF"
                                "b\nnext\n",
                                {"a\xEF\xBF\xBD"
                                 "b",
                                 "next"}},
                      SplitCase{"TruncatedSequenceAtLineEnd", "\xE4\xB8\n\xE4\xB8\xAD\n", {"\xEF\xBF\xBD", "中"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LineSplittingLong, AssemblesALineFarLongerThanOneRead) {
  const std::string big(100 * 1024, 'x');
  EXPECT_EQ(assemble(big + "\nnext\n", 8192), (Lines{big, "next"}));
  EXPECT_EQ(assemble("a\n" + big, 8192), (Lines{"a", big}));
}

TEST(LineSplittingLong, ALineWithoutLineFeedsComesInBoundedPiecesCutBetweenCharacters) {
  constexpr std::size_t max = LineAssembler::kMaxLine;
  const std::string plain(2 * max + max / 2, 'x');
  EXPECT_EQ(assemble(plain + "\nnext\n", 8192),
            (Lines{std::string(max, 'x'), std::string(max, 'x'), std::string(max / 2, 'x'), "next"}));

  std::string wide;  // three bytes a character, so kMaxLine falls inside one
  while (wide.size() < 2 * max) wide += "中";
  const Lines pieces = assemble(wide, 65536);
  std::string joined;
  for (const auto& piece : pieces) {
    EXPECT_LE(piece.size(), max);
    EXPECT_EQ(piece.find("\xEF\xBF\xBD"), std::string::npos) << "a character was split";
    joined += piece;
  }
  EXPECT_EQ(joined, wide);
}

std::string hex_of(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

TEST_F(SessionFixture, ForwardsEveryLineOfBothStreamsInOrder) {
  const std::string big(100 * 1024, 'y');
  nlohmann::json script = nlohmann::json::array();
  const auto out = [&](const std::string& bytes) { script.push_back({{"stream", "stdout"}, {"hex", hex_of(bytes)}}); };
  const auto err = [&](const std::string& bytes) { script.push_back({{"stream", "stderr"}, {"hex", hex_of(bytes)}}); };
  out("INFO: scrcpy 3.1\r\n");
  err("WARN: one\n");
  out("abc\r\r\n");
  out("\n");
  out("bad \xFF byte\n");  // forwarded with U+FFFD; the stream goes on
  err(big + "\n");
  out("中文\n");
  err("last without newline");
  out("tail");
  answer({{"default", {{"lines", script}, {"exit", 5}}}});

  const auto id = launch("dev");
  ASSERT_TRUE(wait_exit(id));
  EXPECT_EQ(exits(id)[0].payload["code"], 5);
  const Lines want_out = {"INFO: scrcpy 3.1", "abc\r", "", "bad \xEF\xBF\xBD byte", "中文", "tail"};
  const Lines want_err = {"WARN: one", big, "last without newline"};
  ASSERT_TRUE(eventually([&] { return lines(id, "stdout").size() == want_out.size(); }));
  ASSERT_TRUE(eventually([&] { return lines(id, "stderr").size() == want_err.size(); }));
  EXPECT_EQ(lines(id, "stdout"), want_out);
  EXPECT_EQ(lines(id, "stderr"), want_err);

  for (const auto& e : events()) {
    if (e.name == "scrcpy-log" && e.payload["text"] == "tail") {
      EXPECT_EQ(e.payload_text, R"({"session_id":1,"stream":"stdout","text":"tail"})");
    }
  }
}

TEST_F(SessionFixture, ManyLinesKeepTheirOrder) {
  answer({{"default", {{"repeat", {{"stream", "stderr"}, {"text", "same"}, {"count", 20000}}}}}});
  const auto id = launch();
  ASSERT_TRUE(eventually([&] { return lines(id, "stderr").size() == 20000u; }));
  ASSERT_TRUE(wait_exit(id));
  EXPECT_TRUE(lines(id, "stdout").empty());
}

// scrcpy prints a last line without a line feed and waits: that line can
// only be forwarded once the stream ends, which is when scrcpy ends — unless
// a pipe of this session leaked into a child started later and kept it open.
TEST_F(SessionFixture, OutputEndsWithScrcpyWhateverWasStartedMeanwhile) {
  answer({{"rules",
           {{{"args", {"--first"}}, {"lines", {{{"text", "partial"}}}}, {"wait", true}},
            {{"args", {"--daemon"}}, {"orphan_ms", 30000}, {"exit", 0}}}},
          {"default", {{"wait", true}}}});
  const auto first = launch("", {"--first"});
  // Started while the first session runs: another session, a short run that
  // leaves a daemon behind holding its own pipes, and one more session.
  const auto second = launch("", {"--second"});
  const auto daemon = platform::run_captured({.program = scrcpy.path(), .args = {"--daemon"}, .cwd = {}});
  ASSERT_TRUE(daemon) << daemon.error();
  const auto third = launch("", {"--daemon"});
  ASSERT_TRUE(wait_exit(third));

  ASSERT_TRUE(call("stop_session", {{"id", first}}));
  EXPECT_TRUE(eventually([&] { return lines(first, "stdout") == Lines{"partial"}; }))
      << "the first session's output never ended";
  call("stop_session", {{"id", second}});
}

// Children started at the same moment from several threads: none may hold
// another's pipe, so stopping one ends its output while the rest run on.
// Each is stopped once its first line is in, so that what ends it is the
// stop and not a start cut short (under Wine, a child stopped while the
// system is still setting it up leaves its console host behind, and the host
// holds the child's pipes).
TEST_F(SessionFixture, OutputEndsWithScrcpyWhenSessionsStartTogether) {
  answer({{"default", {{"stdout", "up\n"}, {"lines", {{{"text", "partial"}}}}, {"wait", true}}}});
  constexpr int kThreads = 4, kEach = 5;
  std::vector<std::thread> starters;
  for (int t = 0; t < kThreads; ++t)
    starters.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) (void)launch_scrcpy(state, "", {}, "");
    });
  for (auto& t : starters) t.join();
  const auto all = sessions();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  for (const auto& s : all)
    ASSERT_TRUE(eventually([&] { return lines(s.id, "stdout") == Lines{"up"}; })) << "session " << s.id;
  const Lines whole{"up", "partial"};
  for (const auto& s : all) {
    ASSERT_TRUE(call("stop_session", {{"id", s.id}}));
    EXPECT_TRUE(eventually([&] { return lines(s.id, "stdout") == whole; }))
        << "session " << s.id << "'s output did not end with it";
  }
}

}  // namespace
}  // namespace kx::test

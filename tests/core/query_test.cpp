// The read-only scrcpy listings.
#include <sys/stat.h>

#include "session_fixture.h"

namespace kx::test {
namespace {

using Argv = std::vector<std::string>;

// Runs scrcpy for one listing through the scrcpy_query command and checks the text or error that
// comes back. The tests follow the command's checks in order: the query itself, then the folder
// and program, then the start. They steer it through state.dir_override and the fake scrcpy's
// scenario, and read the recorded calls to see what was started.
struct QueryFixture : SessionFixture {
  CommandResult query(const std::string& serial, const std::string& q) {
    return call("scrcpy_query", {{"serial", serial}, {"query", q}});
  }
};

class RefusedQuery : public QueryFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(RefusedQuery, IsRefusedBeforeAnythingIsLookedUp) {
  state.dir_override.reset();  // no folder at all: the query check still comes first
  EXPECT_EQ(error_of(query("S", GetParam())), "不允许的查询: " + GetParam());
  state.dir_override = folder;
  EXPECT_EQ(error_of(query("", GetParam())), "不允许的查询: " + GetParam());
  EXPECT_TRUE(scrcpy.calls().empty());
}

// Only an exact match passes. The s suffix keeps the last value's NUL, making it 12 characters; as
// a plain literal it would end at the NUL and be the allowed --list-apps.
INSTANTIATE_TEST_SUITE_P(Table, RefusedQuery,
                         ::testing::Values("--list-apps ", " --list-apps", "--LIST-APPS", "--list-app", "list-apps", "",
                                           "--version", "--list-apps --list-encoders", "--list-apps\0"s));

class AllowedQuery : public QueryFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(AllowedQuery, RunsInTheFolderAndAnswersOutputThenErrorWhateverTheCode) {
  // The byte ff is not valid UTF-8, so it comes back as one U+FFFD (EF BF BD); exit code 3 does
  // not turn the answer into an error.
  answer({{"default", {{"stdout", "list:\n  - one\n"}, {"stderr_hex", "5741524eff0a"}, {"exit", 3}}}});
  EXPECT_EQ(*query("dev 1", GetParam()), "list:\n  - one\nWARN\xEF\xBF\xBD\n");
  EXPECT_EQ(*query("", GetParam()), "list:\n  - one\nWARN\xEF\xBF\xBD\n");
  const auto calls = scrcpy.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (Argv{"-s", "dev 1", GetParam()}));
  // The "-s" pair is always there; an empty serial is an empty argument.
  EXPECT_EQ(calls[1].args, (Argv{"-s", "", GetParam()}));
  EXPECT_EQ(fs::path(calls[0].cwd), fs::canonical(folder));
}

INSTANTIATE_TEST_SUITE_P(Table, AllowedQuery,
                         ::testing::Values("--list-apps", "--list-displays", "--list-cameras", "--list-camera-sizes",
                                           "--list-encoders"));

TEST_F(QueryFixture, FailuresOfFindingOrStartingScrcpy) {
  EXPECT_EQ(error_of(query("a\0b"s, "--list-apps")), "nul byte found in provided data");

  // Must come before the removal below, since a missing file gives a different error.
  fs::permissions(scrcpy.path(), fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);  // present, but the system refuses to run it
  const auto refused = error_of(query("S", "--list-apps"));
  EXPECT_TRUE(refused.ends_with(" (os error 13)") && !refused.starts_with("启动失败")) << refused;

  fs::remove(scrcpy.path());
  EXPECT_EQ(error_of(query("S", "--list-displays")), "未找到 scrcpy");
  state.dir_override.reset();
  EXPECT_EQ(error_of(query("S", "--list-displays")), "未找到 scrcpy，请先设置目录");
}

TEST_F(QueryFixture, RelativeFolderStillRunsTheProgram) {
  answer({{"default", {{"stdout", "ok"}}}});
  // The child runs inside the folder, so a program path left relative to the test's own directory
  // would no longer lead to scrcpy.
  state.dir_override = fs::relative(folder, fs::current_path());
  EXPECT_EQ(*query("S", "--list-encoders"), "ok");
}

}  // namespace
}  // namespace kx::test

// The command-line preview: what a POSIX shell makes of it, and the folder it names.
#include <nlohmann/json.hpp>

#include "command_text_cases.h"
#include "core/sessions/preview.h"
#include "platform/process.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

// The words /bin/sh splits a command line into, after expansions, each as it
// would reach the program.
std::vector<std::string> shell_words(const std::string& line) {
  TempDir tmp;
  const auto script = tmp.path() / "words.sh";
  // set -- makes the line's words the positional parameters without running
  // anything; each is then written whole, NUL-terminated.
  write_text(script, "set -- " + line + "\nfor w in \"$@\"; do printf '%s\\0' \"$w\"; done\n");
  const auto captured = platform::run_captured({.program = "/bin/sh", .args = {script.string()}, .cwd = {}});
  std::vector<std::string> words;
  if (!captured) return words;
  std::string_view rest = captured->out;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    words.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return words;
}

TEST(PosixPreview, TheShellGivesBackExactlyTheArgumentsOfTheLaunch) {
  const auto table = nlohmann::json::parse(kCommandTextCases);
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    std::optional<std::string> program;
    if (!c.at("program").is_null()) program = c.at("program").get<std::string>();
    const std::string serial = c.at("serial");
    // A variable's assignment comes to `set --` as one word, its value unquoted.
    EnvVars env;
    std::vector<std::string> expected;
    for (const auto& variable : c.value("env", nlohmann::json::array())) {
      env.emplace_back(variable.at(0), variable.at(1));
      expected.push_back(env.back().first + "=" + env.back().second);
    }
    expected.push_back(program.value_or("scrcpy"));
    if (!serial.empty()) expected.insert(expected.end(), {"-s", serial});
    const auto args = c.at("args").get<std::vector<std::string>>();
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(shell_words(command_text(program, serial, args, platform::QuotingRule::posix, env)), expected);
  }
}

TEST_F(SessionFixture, BuildCommandUsesTheFolderAsItResolvesNow) {
  const nlohmann::json args = {{"serial", "S"}, {"args", {"--a b"}}};
  EXPECT_EQ(*call("build_command", args), platform::posix_quoted((folder / "scrcpy").string()) + " -s S '--a b'");
  // Whether the program is there does not matter; without any folder the bare word stands.
  fs::remove(scrcpy.path());
  EXPECT_EQ(*call("build_command", args), platform::posix_quoted((folder / "scrcpy").string()) + " -s S '--a b'");
  state.dir_override.reset();
  EXPECT_EQ(*call("build_command", args), "scrcpy -s S '--a b'");
}

}  // namespace
}  // namespace kx::test

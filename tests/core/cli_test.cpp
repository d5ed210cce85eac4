// kestrix-cli as a user or a script drives it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "support/fake_tools.h"

namespace kx {
namespace {

struct Run {
  int status;
  std::string out;
};

// Runs a shell command line and captures its standard output.
Run run(const std::string& command) {
  Run r{-1, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

struct Cli : ::testing::Test {
  test::TempDir tmp;
  // Nothing of the machine's own set-up can be found.
  std::string env = "env HOME=" + tmp.path().string() + " XDG_CONFIG_HOME=" + tmp.path().string() +
                    " PATH=/nonexistent-kx SCRCPY_DIR= ";
  std::string cli = env + KX_CLI;
};

TEST_F(Cli, CallAnswersJsonErrorTextOrNotHandled) {
  const auto ok = run(cli + " call get_paths");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "{\"dir\":null,\"scrcpy\":null,\"adb\":null,\"version\":null}\n");

  const auto failed = run(cli + " call set_dir '{\"dir\":\"\"}' 2>&1");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "目录不存在: \n");

  const auto bad_arg = run(cli + " call set_dir '{\"dir\":1}' 2>&1");
  EXPECT_EQ(bad_arg.status, 1);
  EXPECT_NE(bad_arg.out.find("`dir`"), std::string::npos);

  EXPECT_EQ(run(cli + " call Get_Paths 2>/dev/null").status, 2);
  EXPECT_NE(run(cli + " call get_paths 'not json' 2>/dev/null").status, 0);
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
  const auto r = run(cli + " serve < " + (tmp.path() / "in.jsonl").string());
  EXPECT_EQ(r.status, 0);
  std::vector<nlohmann::json> lines;
  std::size_t start = 0;
  while (start < r.out.size()) {
    const auto end = r.out.find('\n', start);
    lines.push_back(nlohmann::json::parse(r.out.substr(start, end - start)));
    start = end + 1;
  }
  // Malformed lines are answered at once; commands in order on the command thread.
  ASSERT_EQ(lines.size(), 6u) << r.out;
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
  int unanswerable = 0;
  for (const auto& l : lines)
    if (l["id"].is_null()) {
      ++unanswerable;
      EXPECT_EQ(l["ok"], false);
    }
  EXPECT_EQ(unanswerable, 2);
}

TEST_F(Cli, SelfTestSwitchIsExactlyOne) {
  for (const auto& [value, expected] : std::vector<std::pair<std::string, std::string>>{
           {"1", "true"}, {"0", "false"}, {"true", "false"}, {"'1 '", "false"}, {"01", "false"}, {"''", "false"}}) {
    EXPECT_EQ(run("KX_SELFTEST=" + value + " " + cli + " call selftest_enabled").out, expected + "\n") << value;
  }
  EXPECT_EQ(run("unset KX_SELFTEST; " + cli + " call selftest_enabled").out, "false\n");
}

TEST_F(Cli, ReportReadyAppendsPayloadUnchanged) {
  const auto log = tmp.path() / "kestrix-ready.log";
  const std::string with_tmp = "TMPDIR=" + tmp.path().string() + " " + cli;
  EXPECT_EQ(run(with_tmp + " call report_ready '{\"payload\":\"not json\\nline\"}'").out,
            nlohmann::json(log.string()).dump() + "\n");
  run(with_tmp + " call report_ready '{\"payload\":\"{}\"}'");
  EXPECT_EQ(test::read_text(log), "not json\nline\n{}\n");

  const auto blocked =
      run("TMPDIR=" + (tmp.path() / "missing").string() + " " + cli + " call report_ready '{\"payload\":\"x\"}' 2>&1");
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(blocked.out.ends_with(" (os error 2)\n")) << blocked.out;
}

}  // namespace
}  // namespace kx

// Sessions on Windows: how a stop and a full 32-bit exit code are reported,
// and a session seen from outside through kestrix-cli.exe serve.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/session_fixture.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace kx::test {
namespace {

// A stop terminates with exit code 1, as an end of the program's own with
// code 1 would: only the reason tells them apart.
TEST_F(SessionFixture, StopIsReportedAsStoppedThoughItsCodeIsOne) {
  answer({{"rules", {{{"args", {"--fail"}}, {"exit", 1}}}}, {"default", {{"stdout", "up\n"}, {"wait", true}}}});
  const auto id = launch();
  const auto failed = launch("", {"--fail"});
  // Under Wine a child ended before its start is complete leaves its console
  // host behind: stop it once it has printed.
  ASSERT_TRUE(eventually([&] { return !lines(id, "stdout").empty(); }));
  ASSERT_TRUE(call("stop_session", {{"id", id}}));
  EXPECT_FALSE(sessions()[0].running);
  ASSERT_TRUE(wait_exit(id));
  ASSERT_TRUE(wait_exit(failed));
  EXPECT_EQ(exits(id)[0].payload_text, R"({"code":1,"session_id":1,"reason":"stopped","signal":null})");
  EXPECT_EQ(exits(failed)[0].payload_text, R"({"code":1,"session_id":2,"reason":"exited","signal":null})");
  // Stopping it again changes nothing and says nothing.
  EXPECT_TRUE(call("stop_session", {{"id", id}}));
  EXPECT_EQ(exits(id).size(), 1u);
}

// An unhandled exception ends a Windows program with an error-severity
// status as its exit code: that is its "killed"; -1 is a code of its own.
TEST_F(SessionFixture, ExitCodesAreReadAsSigned32BitAndAnExceptionIsAKill) {
  answer(
      {{"rules",
        {{{"args", {"all-ones"}}, {"exit", 0xFFFFFFFFu}}, {{"args", {"access-violation"}}, {"exit", 0xC0000005u}}}}});
  const auto all_ones = launch("", {"all-ones"});
  const auto violation = launch("", {"access-violation"});
  ASSERT_TRUE(wait_exit(all_ones));
  ASSERT_TRUE(wait_exit(violation));
  EXPECT_EQ(exits(all_ones)[0].payload_text, R"({"code":-1,"session_id":1,"reason":"exited","signal":null})");
  EXPECT_EQ(exits(violation)[0].payload_text, R"({"code":-1073741819,"session_id":2,"reason":"killed","signal":null})");
}

// kestrix-cli.exe serve with our end of its standard input and output.
class Serve {
 public:
  Serve() {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    ::CreatePipe(&in_read, &in_write, &inheritable, 0);
    ::CreatePipe(&out_read, &out_write, &inheritable, 0);
    platform::Handle child_in(in_read), child_out(out_write);
    in_.reset(in_write);
    out_.reset(out_read);
    ::SetHandleInformation(in_.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(out_.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in.get();
    startup.hStdOutput = child_out.get();
    startup.hStdError = child_out.get();
    const std::wstring program = platform::path_from_text(KX_CLI).make_preferred().native();
    std::wstring line = L"\"" + program + L"\" serve";
    PROCESS_INFORMATION info{};
    started_ = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                nullptr, &startup, &info);
    if (started_) {
      process_.reset(info.hProcess);
      ::CloseHandle(info.hThread);
    }
  }
  ~Serve() {
    in_.reset();
    if (process_ && ::WaitForSingleObject(process_.get(), 10000) != WAIT_OBJECT_0)
      ::TerminateProcess(process_.get(), 1);
  }

  bool started() const { return started_; }

  void send(const std::string& line) {
    const std::string bytes = line + "\n";
    DWORD written = 0;
    ::WriteFile(in_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }

  // The next whole line it wrote (without its line feed); empty at the end.
  std::string next_line() {
    while (true) {
      if (const auto end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      char buffer[4096];
      DWORD got = 0;
      if (!::ReadFile(out_.get(), buffer, sizeof buffer, &got, nullptr) || got == 0) return {};
      pending_.append(buffer, got);
    }
  }

  // Closes its input and answers its exit code.
  DWORD finish() {
    in_.reset();
    ::WaitForSingleObject(process_.get(), 10000);
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    return code;
  }

 private:
  platform::Handle in_, out_, process_;
  bool started_ = false;
  std::string pending_;
};

TEST(ServeOnWindows, ASessionsLinesAndExitNoticeArriveAsJsonLines) {
  PrivateEnvironment env;
  const fs::path tools = env.tmp.path() / "tools";
  FakeTool scrcpy(tools, "scrcpy");
  scrcpy.scenario({{"default",
                    {{"lines",
                      {{{"text", "INFO: 第一行\r\n"}},
                       {{"stream", "stderr"}, {"text", "WARN: two\n"}},
                       {{"delay_ms", 100}, {"text", "last\n"}}}},
                     {"exit", 5}}}});
  ScopedEnv found("SCRCPY_DIR", tools);  // the child inherits it
  Serve serve;
  ASSERT_TRUE(serve.started()) << platform::last_system_error_text();
  serve.send(R"({"id":1,"cmd":"launch_scrcpy","args":{"serial":"","args":["--x y"],"title":"t"}})");
  std::vector<std::string> lines;
  const std::string exit_line =
      R"({"event":"scrcpy-exit","payload":{"code":5,"session_id":1,"reason":"exited","signal":null}})";
  for (std::string line = serve.next_line(); !line.empty(); line = serve.next_line()) {
    lines.push_back(line);
    if (line == exit_line) break;
  }
  const auto has = [&](const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
  };
  EXPECT_TRUE(has(R"({"event":"scrcpy-log","payload":{"session_id":1,"stream":"stdout","text":"INFO: 第一行"}})"));
  EXPECT_TRUE(has(R"({"event":"scrcpy-log","payload":{"session_id":1,"stream":"stderr","text":"WARN: two"}})"));
  EXPECT_TRUE(has(R"({"event":"scrcpy-log","payload":{"session_id":1,"stream":"stdout","text":"last"}})"));
  EXPECT_TRUE(has(exit_line)) << ::testing::PrintToString(lines);
  bool answered = false;
  for (const auto& line : lines) {
    const auto json = nlohmann::json::parse(line);
    if (json.contains("id") && json["id"] == 1) {
      answered = true;
      EXPECT_EQ(json["ok"], true) << line;
      EXPECT_EQ(json["value"]["args"], nlohmann::json::array({"--x y"}));
    }
  }
  EXPECT_TRUE(answered) << ::testing::PrintToString(lines);
  EXPECT_EQ(scrcpy.calls().at(0).args, (std::vector<std::string>{"--x y"}));
  EXPECT_EQ(serve.finish(), 0u);
}

}  // namespace
}  // namespace kx::test

// End to end: session events leave `kestrix-cli serve` as JSON lines, in order.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "session_fixture.h"

#ifndef KX_CLI
#error "KX_CLI must name the built kestrix-cli"
#endif

namespace kx::test {
namespace {

// kestrix-cli serve with our pipes on its standard input and output.
class ServeProcess {
 public:
  ServeProcess() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execl(KX_CLI, "kestrix-cli", "serve", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~ServeProcess() {
    close_input();
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  void send(const nlohmann::json& message) {
    const std::string line = message.dump() + "\n";
    ASSERT_EQ(::write(to_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // The next output line, or nothing when the deadline passes or output ends.
  std::optional<std::string> next_line() {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (true) {
      if (const auto lf = buffer_.find('\n'); lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{from_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t got = ::read(from_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  void close_input() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }

  // Exit status once its input is closed.
  int finish() {
    close_input();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

TEST_F(SessionFixture, ServeWritesEachEventAsOneJsonLineInOrder) {
  ScopedEnv env("SCRCPY_DIR", folder.c_str());
  std::vector<nlohmann::json> script;
  for (int i = 1; i <= 50; ++i) {
    script.push_back({{"stream", "stdout"}, {"text", "out " + std::to_string(i) + "\n"}});
    if (i % 10 == 0) script.push_back({{"stream", "stderr"}, {"text", "err " + std::to_string(i) + "\r\n"}});
  }
  answer({{"default", {{"lines", script}, {"exit", 4}}}});

  ServeProcess serve;
  serve.send({{"id", 1}, {"cmd", "launch_scrcpy"}, {"args", {{"serial", "S"}, {"args", {"--x"}}, {"title", "标题"}}}});
  std::vector<std::string> out, err;
  std::optional<nlohmann::json> exit_payload, answer_line;
  while (out.size() < 50 || err.size() < 5 || !exit_payload || !answer_line) {
    const auto line = serve.next_line();
    ASSERT_TRUE(line) << "got " << out.size() << " + " << err.size() << " lines";
    const auto j = nlohmann::json::parse(*line);
    if (j.contains("id")) {
      answer_line = j;
    } else if (j["event"] == "scrcpy-exit") {
      exit_payload = j["payload"];
    } else {
      ASSERT_EQ(j["event"], "scrcpy-log") << *line;
      ASSERT_EQ(j["payload"]["session_id"], 1);
      (j["payload"]["stream"] == "stdout" ? out : err).push_back(j["payload"]["text"].get<std::string>());
    }
  }
  EXPECT_EQ((*answer_line)["ok"], true);
  EXPECT_EQ((*answer_line)["value"]["title"], "标题");
  EXPECT_EQ(*exit_payload, nlohmann::json::parse(R"({"code":4,"session_id":1})"));
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], "out " + std::to_string(i + 1));
  EXPECT_EQ(err, (std::vector<std::string>{"err 10", "err 20", "err 30", "err 40", "err 50"}));

  serve.send({{"id", 2}, {"cmd", "list_sessions"}});
  const auto listed = serve.next_line();
  ASSERT_TRUE(listed);
  EXPECT_EQ(nlohmann::json::parse(*listed)["value"][0]["running"], false);
  EXPECT_EQ(serve.finish(), 0);
}

}  // namespace
}  // namespace kx::test

// End to end: session events leave `kestrix-cli serve` as JSON lines, in order.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/process.h"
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

  // Hands every whole output line to on_line until it answers false or the
  // output ends or stays quiet past the deadline; answers whether on_line
  // asked to stop.
  bool read_lines(const std::function<bool(std::string_view)>& on_line) {
    std::vector<char> chunk(1 << 16);
    while (true) {
      std::size_t from = 0;
      for (std::size_t lf; (lf = buffer_.find('\n', from)) != std::string::npos; from = lf + 1) {
        if (!on_line(std::string_view(buffer_).substr(from, lf - from))) {
          buffer_.erase(0, lf + 1);
          return true;
        }
      }
      buffer_.erase(0, from);
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count())) <= 0) return false;
      const ssize_t got = ::read(from_, chunk.data(), chunk.size());
      if (got <= 0) return false;
      buffer_.append(chunk.data(), static_cast<std::size_t>(got));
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
  EXPECT_EQ(*exit_payload, nlohmann::json::parse(R"({"code":4,"session_id":1,"reason":"exited","signal":null})"));
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], "out " + std::to_string(i + 1));
  EXPECT_EQ(err, (std::vector<std::string>{"err 10", "err 20", "err 30", "err 40", "err 50"}));

  serve.send({{"id", 2}, {"cmd", "list_sessions"}});
  const auto listed = serve.next_line();
  ASSERT_TRUE(listed);
  EXPECT_EQ(nlohmann::json::parse(*listed)["value"][0]["running"], false);
  EXPECT_EQ(serve.finish(), 0);
}

// A program reading `kestrix-cli serve` gets every line of a flood, in order:
// the session is slowed down to its pace instead.
TEST_F(SessionFixture, FloodThroughServeLosesNothing) {
  ScopedEnv env("SCRCPY_DIR", folder.c_str());
  answer(kFlood);
  ServeProcess serve;
  serve.send({{"id", 1},
              {"cmd", "launch_scrcpy"},
              {"args", {{"serial", ""}, {"args", nlohmann::json::array()}, {"title", ""}}}});
  long last = 0;
  bool exited = false, answered = false;
  const bool finished = serve.read_lines([&](std::string_view line) {
    if (line.starts_with(R"({"event":"scrcpy-log")")) {
      const long n = flood_line_number(line.substr(0, line.size() - 1));
      if (n != last + 1) {
        ADD_FAILURE() << "line " << n << " after line " << last;
        return false;
      }
      last = n;
    } else if (line.starts_with(R"({"event":"scrcpy-exit")")) {
      EXPECT_EQ(line, R"({"event":"scrcpy-exit","payload":{"code":3,"session_id":1,"reason":"exited","signal":null}})");
      // The notice comes after the session's last line, however far behind
      // the reader is.
      EXPECT_EQ(last, kFloodLines) << "the exit notice overtook the session's lines";
      exited = true;
    } else {
      answered = true;
    }
    return !(exited && last == kFloodLines && answered);
  });
  EXPECT_TRUE(finished) << "the output ended or stalled after line " << last;
  EXPECT_EQ(last, kFloodLines);
  EXPECT_EQ(serve.finish(), 0);
}

// A session keeps running once the program that started it has ended, though
// every line it prints from then on finds no reader.
TEST_F(SessionFixture, SessionOutlivesTheCliThatStartedIt) {
  ScopedEnv env("SCRCPY_DIR", folder.c_str());
  answer({{"default", {{"tick_ms", 100}}}});
  const nlohmann::json launch_args = {{"serial", ""}, {"args", nlohmann::json::array()}, {"title", ""}};

  const auto called =
      platform::run_captured({.program = KX_CLI, .args = {"call", "launch_scrcpy", launch_args.dump()}});
  ASSERT_TRUE(called) << called.error();
  ASSERT_EQ(called->exit_code, 0u) << called->err;
  const auto by_call = static_cast<pid_t>(nlohmann::json::parse(called->out)["pid"].get<int>());

  ServeProcess serve;
  serve.send({{"id", 1}, {"cmd", "launch_scrcpy"}, {"args", launch_args}});
  pid_t by_serve = 0;
  while (by_serve == 0) {
    const auto line = serve.next_line();
    ASSERT_TRUE(line);
    const auto j = nlohmann::json::parse(*line);
    if (j.contains("id")) by_serve = j["value"]["pid"].get<int>();
  }
  // Its first lines were read; the rest will find no reader.
  ASSERT_TRUE(serve.next_line());
  EXPECT_EQ(serve.finish(), 0);

  std::this_thread::sleep_for(3s);
  for (const auto& [how, pid] : {std::pair{"call", by_call}, std::pair{"serve", by_serve}}) {
    EXPECT_TRUE(alive(pid)) << "the session started by " << how << " ended with the program";
    ::kill(pid, SIGKILL);  // not our child: whoever adopted it reaps it
  }
}

// The answers to calls of a serve run by id, once all of `ids` have come
// (the events between them are skipped; calls may be answered in any order).
std::map<int, nlohmann::json> answers_to(ServeProcess& serve, std::set<int> ids) {
  std::map<int, nlohmann::json> answers;
  while (answers.size() < ids.size()) {
    const auto line = serve.next_line();
    if (!line) break;
    auto j = nlohmann::json::parse(*line);
    if (j.contains("id") && j["id"].is_number_integer() && ids.contains(j["id"].get<int>()))
      answers[j["id"].get<int>()] = j;
  }
  for (const int id : ids) EXPECT_TRUE(answers.contains(id)) << "no answer to call " << id;
  return answers;
}

nlohmann::json answer_to(ServeProcess& serve, int id) {
  return answers_to(serve, {id})[id];
}

// A session started by one serve run is listed by the next as adopted, and
// stopped by it; one that ended meanwhile is not listed.
TEST_F(SessionFixture, NextServeRunListsAndStopsTheSessionsOfTheLast) {
  ScopedEnv env("SCRCPY_DIR", folder.c_str());
  answer({{"rules", {{{"args", {"-s", "R58M", "--brief"}}, {"delay_ms", 200}, {"exit", 0}}}},
          {"default", {{"wait", true}}}});
  const auto launch_args = [](std::vector<std::string> args) {
    return nlohmann::json{{"serial", "R58M"}, {"args", args}, {"title", "Pixel 7"}};
  };
  std::vector<std::uint32_t> pids;
  {
    ServeProcess first;
    // One launch after the other: serve runs calls side by side, so launches
    // sent together take their session ids in whichever order they get there.
    for (const auto& [call, args] : {std::pair{1, "--no-window"}, std::pair{2, "--brief"}}) {
      first.send({{"id", call}, {"cmd", "launch_scrcpy"}, {"args", launch_args({args})}});
      const auto answered = answer_to(first, call);
      ASSERT_EQ(answered["ok"], true) << answered;
      ASSERT_EQ(answered["value"]["id"], call) << answered;
      pids.push_back(answered["value"]["pid"].get<std::uint32_t>());
    }
    // The brief one's end is recorded while the run goes on.
    const auto record = tmp.path() / "state" / "kestrix" / "sessions.json";
    EXPECT_TRUE(eventually([&] {
      return fs::exists(record) && nlohmann::json::parse(read_text(record))["sessions"].size() == 1;
    })) << "the record did not follow the session's end";
    EXPECT_EQ(first.finish(), 0);
  }
  ASSERT_TRUE(eventually([&] { return !alive(pids[1]); }));

  ServeProcess next;
  next.send({{"id", 1}, {"cmd", "list_sessions"}});
  const auto listed = answer_to(next, 1)["value"];
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0]["id"], 1);
  EXPECT_EQ(listed[0]["pid"], pids[0]);
  EXPECT_EQ(listed[0]["adopted"], true);
  EXPECT_EQ(listed[0]["background"], true);
  EXPECT_EQ(listed[0]["running"], true);

  next.send({{"id", 2}, {"cmd", "stop_session"}, {"args", {{"id", 1}}}});
  EXPECT_EQ(answer_to(next, 2)["ok"], true);
  EXPECT_TRUE(eventually([&] { return !alive(pids[0]); })) << "the adopted session's process did not end";
  next.send({{"id", 3}, {"cmd", "launch_scrcpy"}, {"args", launch_args({"--brief"})}});
  EXPECT_EQ(answer_to(next, 3)["value"]["id"], 2) << "ids do not continue after the recorded one";
  EXPECT_EQ(next.finish(), 0);
}

}  // namespace
}  // namespace kx::test

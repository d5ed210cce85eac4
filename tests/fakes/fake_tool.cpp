// A stand-in for adb and scrcpy in tests. Copied into a fixture folder under
// the tool's name, it appends every invocation (arguments, working directory)
// to "<name>.calls.jsonl" beside itself and answers from "<name>.scenario.json":
//
//   {"rules": [RULE, ...], "default": RULE}
//   RULE: {"args": [...exact...] | "args_prefix": [...],
//          "delay_ms": n, "stderr_flood": n (bytes written to stderr first),
//          "stdout": "text", "stdout_hex": "hex", "stderr": "text", "stderr_hex": "hex",
//          "lines": [{"stream": "stdout"|"stderr", "text": "..." | "hex": "...", "delay_ms": n}],
//          "repeat": {"stream": "stdout", "text": "...", "count": n,
//                     "numbered": true (each line ends in " " and its number, from 1)},
//          "orphan_ms": n (leave a process behind that holds both pipes for n ms;
//                          its pid is written to "<name>.orphan.pid"),
//          "wait": true (keep running until terminated),
//          "ignore_term": true (SIGTERM does not end it),
//          "tick_ms": n (after everything else, prints "tick N" on standard
//                        output every n ms, for ever; write errors ignored),
//          "echo_args": true (write the arguments, joined by spaces, and a line feed
//                             to standard output),
//          "chatty_child": true (leave a child behind in our process group that
//                                writes a line to standard output every 5 ms
//                                for ever; its pid goes to "<name>.chatty.pid"),
//          "pid_file": true (write our own pid to "<name>.pid" first),
//          "exit": code}
// The first rule whose "args" equal the arguments (or whose "args_prefix"
// begins them) applies; otherwise "default"; otherwise it exits 0 silently.
// A rule with "after_ms": n is passed over until the scenario was written at
// least n ms ago (a phone that starts offering a service some time later).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string bytes_of(const json& rule, const std::string& key) {
  if (rule.contains(key + "_hex")) return from_hex(rule[key + "_hex"].get<std::string>());
  if (rule.contains(key)) return rule[key].get<std::string>();
  return {};
}

void sleep_ms(long ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How long ago the scenario was written.
long scenario_age_ms(const std::string& scenario_path) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(scenario_path, error);
  if (error) return 0;
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::filesystem::file_time_type::clock::now() - written)
          .count());
}

const json* pick_rule(const json& scenario, const std::vector<std::string>& args, long age_ms) {
  if (scenario.contains("rules")) {
    for (const auto& rule : scenario["rules"]) {
      if (rule.value("after_ms", 0L) > age_ms) continue;
      if (rule.contains("args") && rule["args"].get<std::vector<std::string>>() == args) return &rule;
      if (rule.contains("args_prefix")) {
        const auto prefix = rule["args_prefix"].get<std::vector<std::string>>();
        if (prefix.size() <= args.size() && std::equal(prefix.begin(), prefix.end(), args.begin())) return &rule;
      }
    }
  }
  if (scenario.contains("default")) return &scenario["default"];
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  std::vector<std::string> args(argv + 1, argv + argc);

  char cwd[PATH_MAX] = "";
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  {
    json call = {{"args", args}, {"cwd", cwd}};
    std::ofstream log(self + ".calls.jsonl", std::ios::app);
    log << call.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  }

  json scenario = json::object();
  {
    std::ifstream in(self + ".scenario.json");
    if (in) scenario = json::parse(in, nullptr, false);
    if (scenario.is_discarded()) scenario = json::object();
  }
  const json* rule = pick_rule(scenario, args, scenario_age_ms(self + ".scenario.json"));
  if (rule == nullptr) return 0;
  const json& r = *rule;

  if (r.value("pid_file", false)) std::ofstream(self + ".pid") << ::getpid() << "\n";
  if (r.value("ignore_term", false)) ::signal(SIGTERM, SIG_IGN);
  sleep_ms(r.value("delay_ms", 0L));
  if (r.value("echo_args", false)) {
    std::string line;
    for (const auto& arg : args) line += (line.empty() ? "" : " ") + arg;
    write_all(1, line + "\n");
  }
  if (const long flood = r.value("stderr_flood", 0L); flood > 0)
    write_all(2, std::string(static_cast<std::size_t>(flood), 'e'));
  write_all(1, bytes_of(r, "stdout"));
  write_all(2, bytes_of(r, "stderr"));
  if (r.contains("lines")) {
    for (const auto& line : r["lines"]) {
      sleep_ms(line.value("delay_ms", 0L));
      const int fd = line.value("stream", std::string("stdout")) == "stderr" ? 2 : 1;
      write_all(fd,
                line.contains("hex") ? from_hex(line["hex"].get<std::string>()) : line.value("text", std::string()));
    }
  }
  if (r.contains("repeat")) {
    const auto& rep = r["repeat"];
    const int fd = rep.value("stream", std::string("stdout")) == "stderr" ? 2 : 1;
    const std::string text = rep.value("text", std::string("line")) + "\n";
    const long count = rep.value("count", 0L);
    const bool numbered = rep.value("numbered", false);
    const std::string stem = rep.value("text", std::string("line")) + " ";
    std::string chunk;
    for (long i = 0; i < count; ++i) {
      if (numbered)
        chunk += stem + std::to_string(i + 1) + "\n";
      else
        chunk += text;
      if (chunk.size() >= 65536) write_all(fd, chunk), chunk.clear();
    }
    write_all(fd, chunk);
  }
  if (const long orphan = r.value("orphan_ms", 0L); orphan > 0) {
    // A daemon-like leftover: it keeps our standard output and error open.
    // Its pid goes to "<name>.orphan.pid" so that a test can end it.
    if (const pid_t pid = ::fork(); pid == 0) {
      ::setsid();
      sleep_ms(orphan);
      _exit(0);
    } else if (pid > 0) {
      std::ofstream(self + ".orphan.pid") << pid << "\n";
    }
  }
  if (const long tick = r.value("tick_ms", 0L); tick > 0) {
    for (long n = 1;; ++n) {
      write_all(1, "tick " + std::to_string(n) + "\n");
      sleep_ms(tick);
    }
  }
  if (r.value("chatty_child", false)) {
    // Like a helper a tool starts and forgets: it holds the inherited pipes
    // and never stops writing. It stays in our process group.
    if (const pid_t pid = ::fork(); pid == 0) {
      ::signal(SIGPIPE, SIG_IGN);  // outlives its reader too; only being killed ends it
      while (true) {
        write_all(1, "still here\n");
        sleep_ms(5);
      }
    } else if (pid > 0) {
      std::ofstream(self + ".chatty.pid") << pid << "\n";
    }
  }
  if (r.value("wait", false)) {
    while (true) ::pause();
  }
  return r.value("exit", 0);
}

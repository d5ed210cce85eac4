// A stand-in for adb and scrcpy in tests. Copied into a fixture folder under
// the tool's name, it appends every invocation (arguments, working directory,
// and ADB_SERVER_SOCKET and the KX_TEST_* variables when set) to
// "<name>.calls.jsonl" beside itself and answers from "<name>.scenario.json":
//
//   {"rules": [RULE, ...], "default": RULE}
//   RULE: {"args": [...exact...] | "args_prefix": [...],
//          "delay_ms": n, "stderr_flood": n (bytes written to stderr first),
//          "stdout": "text", "stdout_hex": "hex", "stderr": "text", "stderr_hex": "hex",
//          "lines": [{"stream": "stdout"|"stderr", "text": "..." | "hex": "...", "delay_ms": n}],
//          "repeat": {"stream": "stdout", "text": "...", "count": n,
//                     "numbered": true (each line ends in " " and its number, from 1),
//                     "per_second": n (paced at n lines a second; unpaced without)},
//          "orphan_ms": n (leave a process behind that holds both pipes for n ms;
//                          its pid is written to "<name>.orphan.pid"),
//          "wait": true (keep running until terminated),
//          "ignore_term": true (SIGTERM does not end it; nothing on Windows),
//          "tick_ms": n (after everything else, prints "tick N" on standard
//                        output every n ms, for ever; write errors ignored),
//          "echo_args": true (write the arguments, joined by spaces, and a line feed
//                             to standard output),
//          "chatty_child": true (leave a child behind in our process group that
//                                writes a line to standard output every 5 ms
//                                for ever; its pid goes to "<name>.chatty.pid"),
//          "pid_file": true (write our own pid to "<name>.pid" first),
//          "pid_log": true (append our own pid and a line feed to "<name>.pids" first),
//          "exit": code}
// The first rule whose "args" equal the arguments (or whose "args_prefix"
// begins them) applies; otherwise "default"; otherwise it exits 0 silently.
// A rule with "after_ms": n is passed over until the scenario was written at
// least n ms ago (a phone that starts offering a service some time later).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_os.h"

using nlohmann::json;

namespace {

std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

using kx::fake::write_all;

// A file named by UTF-8 text (the C++ library would read a plain string in
// Windows' legacy code page).
std::filesystem::path file_at(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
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
  const auto written = std::filesystem::last_write_time(file_at(scenario_path), error);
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
  if (kx::fake::run_as_leftover(argc, argv)) return 0;
  const std::string self = kx::fake::own_path(argv);
  const std::vector<std::string> args = kx::fake::arguments(argc, argv);

  {
    // The variables a test may look at: adb's server address and the tests' own.
    json env = json::object();
    // (Windows names compare without regard to case: "kx_test_a" is one too.)
    for (const auto& [name, value] : kx::fake::environment()) {
      std::string upper = name;
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (upper == "ADB_SERVER_SOCKET" || upper.starts_with("KX_TEST_")) env[name] = value;
    }
    json call = {{"args", args}, {"cwd", kx::fake::working_folder()}, {"env", env}};
    std::ofstream log(file_at(self + ".calls.jsonl"), std::ios::app | std::ios::binary);
    log << call.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  }

  json scenario = json::object();
  {
    std::ifstream in(file_at(self + ".scenario.json"), std::ios::binary);
    if (in) scenario = json::parse(in, nullptr, false);
    if (scenario.is_discarded()) scenario = json::object();
  }
  const json* rule = pick_rule(scenario, args, scenario_age_ms(self + ".scenario.json"));
  if (rule == nullptr) return 0;
  const json& r = *rule;

  if (r.value("pid_file", false)) std::ofstream(file_at(self + ".pid")) << kx::fake::own_pid() << "\n";
  if (r.value("pid_log", false)) std::ofstream(file_at(self + ".pids"), std::ios::app) << kx::fake::own_pid() << "\n";
  if (r.value("ignore_term", false)) kx::fake::ignore_stop_request();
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
    // Paced: the lines due by now go out every 2 ms; unpaced: as fast as
    // the pipe takes them.
    const long per_second = rep.value("per_second", 0L);
    const auto started = std::chrono::steady_clock::now();
    std::string chunk;
    for (long i = 0; i < count;) {
      long due = count;
      if (per_second > 0) {
        const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        due = std::min(count, static_cast<long>(elapsed * static_cast<double>(per_second)) + 1);
      }
      for (; i < due; ++i) {
        if (numbered)
          chunk += stem + std::to_string(i + 1) + "\n";
        else
          chunk += text;
        if (chunk.size() >= 65536) write_all(fd, chunk), chunk.clear();
      }
      write_all(fd, chunk);
      chunk.clear();
      if (i < count) sleep_ms(2);
    }
  }
  if (const long orphan = r.value("orphan_ms", 0L); orphan > 0) {
    // Its pid goes to "<name>.orphan.pid" so that a test can end it.
    if (const long pid = kx::fake::leave_orphan(orphan); pid > 0)
      std::ofstream(file_at(self + ".orphan.pid")) << pid << "\n";
  }
  if (const long tick = r.value("tick_ms", 0L); tick > 0) {
    for (long n = 1;; ++n) {
      write_all(1, "tick " + std::to_string(n) + "\n");
      sleep_ms(tick);
    }
  }
  if (r.value("chatty_child", false)) {
    if (const long pid = kx::fake::leave_chatty_child(); pid > 0)
      std::ofstream(file_at(self + ".chatty.pid")) << pid << "\n";
  }
  if (r.value("wait", false)) kx::fake::wait_forever();
  return r.value("exit", 0);
}

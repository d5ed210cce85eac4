// kestrix-cli: the backend's commands from a terminal or a script.
//
//   kestrix-cli call NAME [JSON]   one command; its JSON answer on standard
//                                  output (exit 0), its error text on standard
//                                  error (exit 1), exit 2 when no such command
//   kestrix-cli serve              one JSON call per input line:
//                                  {"id":…,"cmd":"…","args":{…}}; one JSON line per
//                                  answer (as each call finishes; calls run
//                                  concurrently) and one per backend event
//
//   --lang zh|en (before or after call/serve) sets the language of the
//   program's own texts; without it, English only when the first of LC_ALL,
//   LC_MESSAGES and LANG that is set names an English locale. What adb and
//   scrcpy print is passed on as they print it.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/bridge/request_text.h"
#include "core/command_pool.h"
#include "core/events.h"
#include "core/json.h"
#include "core/sessions/adoption.h"
#include "platform/console.h"
#include "platform/limits.h"
#include "platform/texts.h"

namespace {

constexpr std::size_t kEventBatch = 1000;

int usage() {
  std::fputs(
      "usage: kestrix-cli [--lang zh|en] call NAME [JSON-ARGS]\n"
      "       kestrix-cli [--lang zh|en] serve\n",
      stderr);
  return 64;
}

int call(const std::string& name, const std::string& args_text) {
  const auto args = kx::parse_request(args_text, "invalid JSON arguments");
  if (!args) {
    std::fprintf(stderr, "%s: %s\n", args.error().error.c_str(), args_text.c_str());
    return 64;
  }
  kx::EventQueue events;
  kx::AppState state(events);
  const auto result = kx::command_table().dispatch(name, *args, state);
  if (!result) {
    std::fprintf(stderr, "command not handled: %s\n", name.c_str());
    return 2;
  }
  if (!*result) {
    // Written whole: an error text may hold a NUL (it quotes what it refuses).
    const std::string line = result->error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
  }
  std::printf("%s\n", kx::to_json_text(**result).c_str());
  return 0;
}

class LineWriter {
 public:
  void write(const std::string& line) { write_raw(line + "\n"); }

  // Whole lines, each ending in a line feed.
  void write_raw(const std::string& lines) {
    std::lock_guard lock(mutex_);
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// One answer line: the id as the call wrote it (its JSON text; "null" when it
// had none that can be read), then the rest of the answer.
std::string answer_line(const std::string& id_text, const kx::Json& rest) {
  const std::string body = kx::to_json_text(rest);  // "{...}", never empty
  return "{\"id\":" + id_text + (body.size() > 2 ? "," : "") + body.substr(1);
}

std::string failure(const std::string& id_text, const std::string& error) {
  kx::Json line = kx::Json::object();
  line["ok"] = false;
  line["error"] = error;
  return answer_line(id_text, line);
}

// The call's id exactly as written, so that a number beyond what a double or
// a 64-bit integer holds, or a string with a lone surrogate, comes back as
// the client sent it. An object or array id is written as read.
std::string id_text_of(const std::string& line, const nlohmann::json& message) {
  if (!message.is_object() || !message.contains("id")) return "null";
  if (auto raw = kx::call_id_text(line)) return *raw;
  return kx::to_json_text(kx::Json(message["id"]));
}

int serve() {
  kx::EventQueue events;
  kx::AppState state(events);
  kx::resume_session_record(state.sessions);
  LineWriter out;
  // Asked to end: every adb still running is ended first (batches answer as
  // cancelled), so nothing we started is left behind.
  kx::platform::on_stop_request([&state] {
    state.jobs.end_all();
    (void)state.jobs.wait_until_idle(std::chrono::seconds(5));
  });

  // Events wait in a bounded queue: a session printing faster than our reader
  // takes the lines is slowed down to its pace, and no line is lost.
  std::thread event_writer([&] {
    const std::string log_event =
        R"({"event":)" + kx::to_json_text(kx::Json(std::string(kx::kLogEvent))) + R"(,"payload":)";
    std::string lines;
    while (true) {
      auto batch = events.wait_take(kEventBatch);
      if (batch.empty()) return;  // closed and drained
      // One write for the whole batch: a flood of console lines costs one
      // system call per batch, not one per line.
      lines.clear();
      for (const kx::EventView event : batch) {
        if (event.is_log())
          lines += log_event;
        else
          lines += R"({"event":)" + kx::to_json_text(kx::Json(std::string(event.name))) + R"(,"payload":)";
        lines += event.payload_json;
        lines += "}\n";
      }
      out.write_raw(lines);
    }
  });

  {
    // The input's end is no reason to end the calls: their answers are awaited.
    kx::CommandPool commands(kx::command_table(), state, kx::CommandPool::kWorkers,
                             kx::CommandPool::Ending::finish_calls);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      auto parsed = kx::parse_request(line, "invalid request");
      if (!parsed) {
        // Answered under its own id whenever that could still be read.
        out.write(failure(id_text_of(line, parsed.error().message), parsed.error().error));
        continue;
      }
      const auto& message = *parsed;
      if (!message.is_object()) {
        out.write(failure("null", "invalid request: not a JSON object"));
        continue;
      }
      const std::string id = id_text_of(line, message);
      const auto cmd = message.find("cmd");
      if (cmd == message.end() || !cmd->is_string()) {
        out.write(failure(id, "invalid request: \"cmd\" must be a string"));
        continue;
      }
      const auto args_it = message.find("args");
      nlohmann::json args = args_it == message.end() ? nlohmann::json::object() : *args_it;
      const std::string name = cmd->get<std::string>();
      commands.submit(name, std::move(args), [&out, id, name](std::optional<kx::CommandResult> result) {
        if (!result) {
          out.write(failure(id, "command not handled: " + name));
          return;
        }
        kx::Json answer = kx::Json::object();
        answer["ok"] = result->has_value();
        if (*result)
          answer["value"] = std::move(**result);
        else
          answer["error"] = result->error();
        out.write(answer_line(id, answer));
      });
    }
  }  // the pool finishes every submitted call here
  events.close();
  event_writer.join();
  return 0;
}

// Takes "--lang X" or "--lang=X" out of the arguments where it may stand: first,
// or right after the subcommand. False for a missing or unknown language.
bool take_lang_option(std::vector<std::string>& args) {
  for (std::size_t at : {std::size_t{0}, std::size_t{1}}) {
    if (at >= args.size()) break;
    std::string value;
    std::size_t taken = 0;
    if (args[at] == "--lang" && at + 1 < args.size()) {
      value = args[at + 1];
      taken = 2;
    } else if (args[at].starts_with("--lang=")) {
      value = args[at].substr(7);
      taken = 1;
    } else if (args[at] == "--lang") {
      return false;
    } else {
      continue;
    }
    const auto lang = kx::platform::parse_lang(value);
    if (!lang) return false;
    kx::platform::set_lang(*lang);
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(at), args.begin() + static_cast<std::ptrdiff_t>(at + taken));
    return true;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kx::platform::use_binary_standard_streams();
  kx::platform::raise_open_file_limit();
  auto args = kx::platform::program_arguments(argc, argv);
  kx::platform::set_lang(kx::platform::lang_from_environment());
  if (!take_lang_option(args)) return usage();
  if (args.size() >= 2 && args[0] == "call" && args.size() <= 3)
    return call(args[1], args.size() == 3 ? args[2] : "{}");
  if (args.size() == 1 && args[0] == "serve") return serve();
  return usage();
}

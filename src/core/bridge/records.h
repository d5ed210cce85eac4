#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace kx {

using OptText = std::optional<std::string>;

struct ToolPaths {
  OptText dir, scrcpy, adb, version;
  // Where a recording goes unless the user names another place.
  OptText videos;
};

struct Device {
  std::string serial, state, model, product, device, transport_id;
  bool is_tcpip = false;
  // The adb server that holds the device: "" for the local one, else its
  // "HOST:PORT" (in the record only then).
  std::string server;
};

struct DeviceInfo {
  OptText model, brand, android, sdk, resolution, density, battery, ip, abi;
};

struct Session {
  std::uint32_t id = 0;
  std::string serial;
  std::string title;
  std::vector<std::string> args;
  std::uint32_t pid = 0;
  bool running = true;
  // Started by an earlier run of Kestrix and found still running: it can be
  // stopped, but its output went to that run and is not shown.
  bool adopted = false;
  // Started without a mirror window (--no-window): it records or plays sound
  // out of sight.
  bool background = false;
  // The adb server that holds the device, as in Device (in the record only
  // when it is not the local one).
  std::string server;
};

struct BatchResult {
  std::string serial;
  bool ok = false;
  std::string output;
  // Why it failed, in one line (adb's meaningful line of `output`, such as
  // "error: device unauthorized."); empty when ok.
  std::string reason;
};

struct LogLine {
  std::uint32_t session_id = 0;
  std::string stream;
  std::string text;
};

// Why a session ended, as the core knows it: it asked for the stop, the
// process exited by itself (its code says how), or a signal that Kestrix did
// not send killed it.
inline constexpr const char* kEndStopped = "stopped";
inline constexpr const char* kEndExited = "exited";
inline constexpr const char* kEndKilled = "killed";

struct ExitNotice {
  std::int32_t code = 0;
  std::uint32_t session_id = 0;
  // After the two keys above: kEndStopped, kEndExited or kEndKilled, and the
  // signal that ended the process (null when none did, and on Windows).
  std::string reason = kEndExited;
  std::optional<int> signal;
};

// Each record becomes an object with exactly its keys, in the order above
// (ExitNotice: "code" first), absent values as null.
Json to_json(const ToolPaths& r);
Json to_json(const Device& r);
Json to_json(const DeviceInfo& r);
Json to_json(const Session& r);
Json to_json(const BatchResult& r);
Json to_json(const LogLine& r);
Json to_json(const ExitNotice& r);

// The same text as to_json_text(to_json(line)), written directly: console
// lines are by far the most frequent record, one per line scrcpy prints.
std::string log_line_json_text(const LogLine& line);

// Appends text (valid UTF-8) as a JSON string, as the JSON writer does: quote,
// backslash and control characters escaped (short forms where JSON has
// them), everything else raw.
void append_json_string(std::string& out, std::string_view text);

template <typename T>
Json to_json_array(const std::vector<T>& items) {
  Json array = Json::array();
  for (const auto& item : items) array.push_back(to_json(item));
  return array;
}

}  // namespace kx

#include "core/bridge/records.h"

#include <cstdint>
#include <cstring>

namespace kx {
namespace {

Json text_or_null(const OptText& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Whether any of eight bytes needs escaping in a JSON string: a control
// character, a quote or a backslash. (The classic tests for "some byte is
// zero" and "some byte is below n": each answers exactly whether there is
// one, though not which.)
bool needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  const auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  const bool below_space = ((word - kOnes * 0x20) & ~word & kHighs) != 0;
  return below_space || has_zero(word ^ (kOnes * '"')) || has_zero(word ^ (kOnes * '\\'));
}

}  // namespace

Json to_json(const ToolPaths& r) {
  Json j = Json::object();
  j["dir"] = text_or_null(r.dir);
  j["scrcpy"] = text_or_null(r.scrcpy);
  j["adb"] = text_or_null(r.adb);
  j["version"] = text_or_null(r.version);
  j["videos"] = text_or_null(r.videos);
  return j;
}

Json to_json(const Device& r) {
  Json j = Json::object();
  j["serial"] = r.serial;
  j["state"] = r.state;
  j["model"] = r.model;
  j["product"] = r.product;
  j["device"] = r.device;
  j["transport_id"] = r.transport_id;
  j["is_tcpip"] = r.is_tcpip;
  if (!r.server.empty()) j["server"] = r.server;
  return j;
}

Json to_json(const DeviceInfo& r) {
  Json j = Json::object();
  j["model"] = text_or_null(r.model);
  j["brand"] = text_or_null(r.brand);
  j["android"] = text_or_null(r.android);
  j["sdk"] = text_or_null(r.sdk);
  j["resolution"] = text_or_null(r.resolution);
  j["density"] = text_or_null(r.density);
  j["battery"] = text_or_null(r.battery);
  j["ip"] = text_or_null(r.ip);
  j["abi"] = text_or_null(r.abi);
  return j;
}

Json to_json(const Session& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["serial"] = r.serial;
  j["title"] = r.title;
  j["args"] = r.args;
  j["pid"] = r.pid;
  j["running"] = r.running;
  j["adopted"] = r.adopted;
  j["background"] = r.background;
  if (!r.server.empty()) j["server"] = r.server;
  return j;
}

Json to_json(const BatchResult& r) {
  Json j = Json::object();
  j["serial"] = r.serial;
  j["ok"] = r.ok;
  j["output"] = r.output;
  j["reason"] = r.reason;
  return j;
}

Json to_json(const LogLine& r) {
  Json j = Json::object();
  j["session_id"] = r.session_id;
  j["stream"] = r.stream;
  j["text"] = r.text;
  return j;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the stretch that needs no escaping
  // Console lines rarely need escaping: step over eight plain bytes at a time.
  std::size_t plain_until = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i >= plain_until) {
      for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        if (needs_escape(word)) break;
      }
      if (i == text.size()) break;
      plain_until = i + 8;  // these eight (or fewer) go byte by byte
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

std::string log_line_json_text(const LogLine& line) {
  std::string out;
  out.reserve(line.text.size() + line.stream.size() + 48);
  out += "{\"session_id\":";
  out += std::to_string(line.session_id);
  out += ",\"stream\":";
  append_json_string(out, line.stream);
  out += ",\"text\":";
  append_json_string(out, line.text);
  out += '}';
  return out;
}

Json to_json(const ExitNotice& r) {
  Json j = Json::object();
  j["code"] = r.code;
  j["session_id"] = r.session_id;
  j["reason"] = r.reason;
  j["signal"] = r.signal ? Json(*r.signal) : Json(nullptr);
  return j;
}

}  // namespace kx

#include "core/adb/device_parse.h"

#include <algorithm>

#include "platform/text.h"

namespace kx {
namespace {

constexpr std::string_view kHeader = "List of devices attached";

// The key:value words of a device line; the first key a word begins with
// (byte for byte) decides, and a later word for the same key wins.
struct Field {
  std::string_view key;
  std::string Device::*member;
};
constexpr Field kFields[] = {{"model:", &Device::model},
                             {"product:", &Device::product},
                             {"device:", &Device::device},
                             {"transport_id:", &Device::transport_id}};

Device parse_device_line(std::string_view line) {
  const auto tokens = platform::split_whitespace(line);
  Device device;
  device.serial = std::string(tokens[0]);
  device.state = tokens.size() > 1 ? std::string(tokens[1]) : "unknown";
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    for (const auto& field : kFields) {
      if (tokens[i].starts_with(field.key)) {
        device.*field.member = std::string(tokens[i].substr(field.key.size()));
        break;
      }
    }
  }
  // adb writes spaces in model names as underscores.
  std::ranges::replace(device.model, '_', ' ');
  device.is_tcpip = device.serial.find(':') != std::string::npos;
  return device;
}

}  // namespace

std::vector<Device> parse_device_list(std::string_view text) {
  std::vector<Device> devices;
  const auto lines = platform::split_lines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto line = platform::trim(lines[i]);
    if (line.empty() || line.starts_with('*')) continue;
    // Older adb clients print daemon notices before the header, so the first
    // line is not always the header; a header is never a device.
    if (line == kHeader) continue;
    devices.push_back(parse_device_line(line));
  }
  return devices;
}

std::string after_first_colon(std::string_view text) {
  const auto first = text.find(':');
  if (first == std::string_view::npos) return std::string(text);
  auto rest = text.substr(first + 1);
  const auto second = rest.find(':');
  if (second != std::string_view::npos) rest = rest.substr(0, second);
  return std::string(platform::trim(rest));
}

std::optional<std::string> property_value(std::string_view text) {
  const auto value = platform::trim(text);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> wm_value(std::string_view text) {
  // The first line that says anything holds the physical (or only) value; an
  // "Override ..." line anywhere replaces it. An override line without a
  // value overrides nothing.
  std::optional<std::string> physical;
  std::string override_value;
  for (const auto line : platform::split_lines(text)) {
    const auto trimmed = platform::trim(line);
    if (trimmed.empty()) continue;
    if (trimmed.starts_with("Override ")) {
      if (auto value = after_first_colon(trimmed); !value.empty()) override_value = std::move(value);
    } else if (!physical) {
      physical = after_first_colon(trimmed);
    }
  }
  if (!override_value.empty()) return override_value;
  if (!physical || physical->empty()) return std::nullopt;
  return physical;
}

std::optional<std::string> battery_level(std::string_view text) {
  for (const auto line : platform::split_lines(text)) {
    // Only the leading white space matters here; "level:" is matched byte for byte.
    if (!platform::trim(line).starts_with("level:")) continue;
    auto value = after_first_colon(line);
    if (value.empty()) return std::nullopt;
    return value + "%";
  }
  return std::nullopt;
}

std::optional<std::string> route_source_address(std::string_view text) {
  const auto tokens = platform::split_whitespace(text);
  const auto src = std::ranges::find(tokens, std::string_view("src"));
  if (src == tokens.end() || std::next(src) == tokens.end()) return std::nullopt;
  return std::string(*std::next(src));
}

}  // namespace kx

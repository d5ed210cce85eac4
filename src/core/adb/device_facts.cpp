#include "core/adb/device_facts.h"

#include <array>
#include <optional>
#include <vector>

#include "core/adb/device_parse.h"
#include "platform/text.h"

namespace kx {
namespace {

struct Fact {
  std::string_view command;
  std::optional<std::string> (*parse)(std::string_view);
  OptText DeviceInfo::*member;
  bool slow;
};

std::optional<std::string> getprop(std::string_view text) {
  return property_value(text);
}

// In the order they are asked for: the battery, the slow one, last.
constexpr std::array<Fact, 9> kFacts = {{
    {"getprop ro.product.model", getprop, &DeviceInfo::model, false},
    {"getprop ro.product.brand", getprop, &DeviceInfo::brand, false},
    {"getprop ro.build.version.release", getprop, &DeviceInfo::android, false},
    {"getprop ro.build.version.sdk", getprop, &DeviceInfo::sdk, false},
    {"getprop ro.product.cpu.abi", getprop, &DeviceInfo::abi, false},
    {"wm size", wm_value, &DeviceInfo::resolution, false},
    {"wm density", wm_value, &DeviceInfo::density, false},
    {"ip route", route_source_address, &DeviceInfo::ip, false},
    {"dumpsys battery", battery_level, &DeviceInfo::battery, true},
}};

// A line no fact's answer holds: property values, window-manager and battery
// dumps and routing tables never print it.
constexpr std::string_view kBoundary = "--kestrix-fact-";

bool in_part(const Fact& fact, FactPart part) {
  return part == FactPart::all || (part == FactPart::slow) == fact.slow;
}

std::string boundary(std::size_t index) {
  return std::string(kBoundary) + std::to_string(index) + "--";
}

}  // namespace

std::string fact_script(FactPart part) {
  std::string script;
  for (std::size_t i = 0; i < kFacts.size(); ++i) {
    if (!in_part(kFacts[i], part)) continue;
    // The empty echo ends an answer that lacks its last line feed, so the
    // boundary always stands on a line of its own.
    script += "echo;echo " + boundary(i) + ";" + std::string(kFacts[i].command) + " 2>/dev/null;";
  }
  script += "echo;echo " + std::string(kBoundary) + "end--";
  return script;
}

DeviceInfo parse_fact_sections(std::string_view out, FactPart part) {
  std::array<std::optional<std::string>, kFacts.size()> sections;
  std::string* current = nullptr;
  for (const auto line : platform::split_lines(out)) {
    const auto trimmed = platform::trim(line);
    if (trimmed.starts_with(kBoundary)) {
      current = nullptr;
      for (std::size_t i = 0; i < kFacts.size(); ++i)
        if (trimmed == boundary(i)) current = &sections[i].emplace();
      continue;
    }
    if (current == nullptr) continue;
    *current += line;
    *current += '\n';
  }
  DeviceInfo info;
  for (std::size_t i = 0; i < kFacts.size(); ++i)
    if (in_part(kFacts[i], part) && sections[i]) info.*kFacts[i].member = kFacts[i].parse(*sections[i]);
  return info;
}

void merge_facts(DeviceInfo& into, const DeviceInfo& from, FactPart part) {
  for (const auto& fact : kFacts)
    if (in_part(fact, part)) into.*fact.member = from.*fact.member;
}

}  // namespace kx

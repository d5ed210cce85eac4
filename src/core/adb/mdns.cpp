#include "core/adb/mdns.h"

#include <array>
#include <utility>

#include "core/adb/runner.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx {
namespace {

// adb browses exactly these types; anything else in its answer is not ours.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kServiceKinds{{
    {"_adb-tls-pairing._tcp", "pairing"},
    {"_adb-tls-connect._tcp", "connect"},
    {"_adb._tcp", "connect"},  // adb over plain TCP, announced by older phones and emulators
}};

// adb before version 30 answers "adb: unknown command mdns"; older ones print
// their whole usage text, which starts with the version line.
bool is_unknown_command(std::string_view text) {
  const std::string_view trimmed = platform::trim(text);
  return trimmed.find("unknown command") != std::string_view::npos ||
         trimmed.starts_with("Android Debug Bridge version");
}

// "_adb-tls-connect._tcp." (adb 30's resolver keeps the DNS root dot, later
// releases drop it) and a ".local" domain, should it be named, come off.
std::string_view bare_type(std::string_view type) {
  while (type.ends_with('.')) type.remove_suffix(1);
  if (type.ends_with(".local")) type.remove_suffix(6);
  while (type.ends_with('.')) type.remove_suffix(1);
  return type;
}

std::string_view kind_of(std::string_view type) {
  for (const auto& [known, kind] : kServiceKinds)
    if (type == known) return kind;
  return {};
}

}  // namespace

std::vector<MdnsService> parse_mdns_services(std::string_view text) {
  std::vector<MdnsService> services;
  for (const std::string_view raw : platform::split_lines(text)) {
    const std::string_view line = platform::trim(raw);
    if (line.empty() || line.starts_with('*') || line.starts_with("List of discovered")) continue;
    // NAME <white space> TYPE <white space> ADDRESS: adb separates them with a
    // tab; the name is whatever stands before the last two words, so a name
    // holding a space survives too.
    const auto words = platform::split_whitespace(line);
    if (words.size() < 3) continue;
    const std::string_view address = words[words.size() - 1];
    const std::string_view type = bare_type(words[words.size() - 2]);
    const std::string_view kind = kind_of(type);
    if (kind.empty() || address.find(':') == std::string_view::npos) continue;
    const auto name_end = static_cast<std::size_t>(words[words.size() - 2].data() - line.data());
    services.push_back({std::string(platform::trim(line.substr(0, name_end))), std::string(type), std::string(kind),
                        std::string(address)});
  }
  return services;
}

std::expected<MdnsDiscovery, std::string> read_mdns_answer(const platform::Captured& captured) {
  const std::string out = platform::utf8_lossy(captured.out);
  const std::string err = platform::utf8_lossy(captured.err);
  if (captured.exit_code != 0) {
    if (is_unknown_command(err) || is_unknown_command(out)) return MdnsDiscovery{.supported = false, .services = {}};
    // Anything else adb refused with (no server, discovery switched off) is
    // its own words for the user.
    std::string said(platform::trim(adb_output_text(out, err)));
    if (said.empty()) said = platform::text(platform::Text::MdnsFailed, {{"code", std::to_string(captured.exit_code)}});
    return std::unexpected(std::move(said));
  }
  return MdnsDiscovery{.supported = true, .services = parse_mdns_services(out)};
}

std::expected<MdnsDiscovery, std::string> mdns_services(AppState& state, const AdbServer& server) {
  auto captured = run_adb_captured(state, with_server(server, {"mdns", "services"}), AdbRun::discovery);
  if (!captured) return std::unexpected(std::move(captured.error()));
  return read_mdns_answer(*captured);
}

Json to_json(const MdnsService& service) {
  Json record = Json::object();
  record["name"] = service.name;
  record["service"] = service.service;
  record["kind"] = service.kind;
  record["address"] = service.address;
  return record;
}

Json to_json(const MdnsDiscovery& discovery) {
  Json record = Json::object();
  record["supported"] = discovery.supported;
  Json list = Json::array();
  for (const auto& service : discovery.services) list.push_back(to_json(service));
  record["services"] = std::move(list);
  return record;
}

}  // namespace kx

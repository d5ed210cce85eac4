#pragma once
// Phones that offer wireless debugging on the local network, as adb's own
// discovery (`adb mdns services`, adb 30 and later) reports them.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/adb/servers.h"
#include "core/json.h"
#include "platform/process.h"

namespace kx {

struct AppState;

// One service a phone announces: its instance name, the service type without
// a trailing dot (such as "_adb-tls-pairing._tcp"), what it offers ("pairing"
// or "connect") and the address adb resolved for it ("192.168.1.5:37011").
struct MdnsService {
  std::string name, service, kind, address;
};

// What discovery found. `supported` is false when the folder's adb predates
// discovery; the list is then empty.
struct MdnsDiscovery {
  bool supported = true;
  std::vector<MdnsService> services;
};

// The services listed in adb's answer, in its order. The header, notices and
// lines that are not one service are skipped; so are service types other than
// adb's own three.
std::vector<MdnsService> parse_mdns_services(std::string_view text);

// Reads a finished `adb mdns services` run: the list, "too old" when adb does
// not know the command, or adb's complaint as the error.
std::expected<MdnsDiscovery, std::string> read_mdns_answer(const platform::Captured& captured);

// Runs `adb mdns services` with the short discovery time limit. The server
// browses its own network: a remote one lists the phones next to its machine.
std::expected<MdnsDiscovery, std::string> mdns_services(AppState& state, const AdbServer& server = {});

// {"supported":…,"services":[{"name","service","kind","address"},…]}
Json to_json(const MdnsService& service);
Json to_json(const MdnsDiscovery& discovery);

}  // namespace kx

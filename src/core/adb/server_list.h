#pragma once
// The adb servers the user added, kept in the config file, and what the
// device list follows: the local server first, then those.
#include <expected>
#include <string>
#include <vector>

#include "core/adb/servers.h"

namespace kx {

struct AppState;

// The saved servers, in the order added; texts that are no server (a hand-
// edited file) are passed over.
std::vector<AdbServer> saved_servers();

// The local server, then every saved one.
std::vector<AdbServer> all_servers();

// Checks and saves a server (one already saved is left where it is), then
// follows it. The error is parse_server's text or the config file's.
std::expected<std::vector<AdbServer>, std::string> add_server(AppState& state, const std::string& text);

// Forgets a saved server and stops following it; its devices leave the list.
std::expected<std::vector<AdbServer>, std::string> remove_server(AppState& state, const std::string& text);

}  // namespace kx
